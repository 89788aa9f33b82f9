#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# The traffic log (--log FILE) from outside:
# - a FIFO with no reader and a file with a second hard link are refused at
#   once, with one line on stderr and status 1, and nothing is written;
# - a session's lines start with ISO 8601 local time and the monotonic
#   seconds, and the instrument's frames arrive as one RX line a frame;
# - a hang-up's FAULT line names the device and the system's reason, and the
#   same reason is told on stderr when the program ends;
# - a log that can take no more (a file size limit, as a full disk) stops,
#   the session goes on, and the system's reason is told on stderr at the end.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
program=$(realpath "$1")
sim=$2

status_line="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
out=$(mktemp -d)
trap 'rm -rf "$out"; sim_cleanup' EXIT

# --- refused logs ---------------------------------------------------------
mkfifo "$out/fifo"
echo keep >"$out/original"
ln "$out/original" "$out/second.log"
# path | reason
cases=(
  "$out/fifo|not a regular file"
  "$out/second.log|it has another hard link"
)
for case in "${cases[@]}"; do
  IFS='|' read -r path reason <<<"$case"
  e2e_start "$program" --simulate --log "$path"
  e2e_expect_eq "$(e2e_status)" 1 "$path: exit status"
  said="scaledemo: cannot open log $path: $reason"
  # Told once the terminal is given back, where its cursor was left; the line
  # may take two rows of the pane (joined here).
  e2e_tmux capture-pane -p -J | grep -qxF "$said" ||
    fail "$path: stderr reads '$(e2e_tmux capture-pane -p -J | grep -v '^$')'"
done
e2e_expect_eq "$(cat "$out/original")" keep "the linked file"

# --- a session --------------------------------------------------------------
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}[+-][0-9]{2}:[0-9]{2} [0-9]+\.[0-9]{6} '
e2e_start "$program" --simulate --log "$out/session.log"
e2e_wait_text 25 15 "$status_line"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
sleep 2
e2e_keys Escape
e2e_wait_text 3 30 "║     MAIN MENU      ║"
e2e_keys Escape
e2e_wait_text 9 43 "  EXIT PROGRAM?   "
e2e_keys Down Enter
e2e_expect_eq "$(e2e_status)" 0 "session: exit status"
log=$out/session.log
bad=$(grep -Evc "^$stamp(OPEN|CLOSE|TX|RX|FAULT|NOTE)( |$)" "$log")
e2e_expect_eq "$bad" 0 "session: lines without both stamps: $(grep -Ev "^$stamp" "$log" | head -3)"
grep -Eq "^${stamp}OPEN COM1:9600,E,7,1,CS,DS,CD$" "$log" || fail "session: no OPEN line"
rx=$(grep -Ec "^${stamp}RX " "$log")
frames=$(grep -Ec "^${stamp}RX 17 \| 02 " "$log")
over=$(grep -E "^${stamp}RX " "$log" | grep -Evc "RX ([1-9]|[12][0-9]|3[0-2]) \|")
e2e_expect_eq "$over" 0 "session: RX lines of more than 32 bytes"
# Ten frames a second for about 2 s; a frame split by a busy machine may
# now and then take two lines.
[ "$frames" -ge 10 ] || fail "session: only $frames whole frames in $rx RX lines"
[ $((frames * 4)) -ge $((rx * 3)) ] || fail "session: $frames whole frames in $rx RX lines"

# --- a hang-up ----------------------------------------------------------------
sim_start "$sim" echo
ln -sfn "$SIM_PTY" "$SIM_DIR/com1"
e2e_start /bin/sh -c "exec '$program' --com1 '$SIM_DIR/com1' --log '$out/hangup.log' 2>'$out/err'"
e2e_wait_text 25 15 "$status_line"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
sim_stop
e2e_wait_text 13 1 "CHECK SCALE, DEVICE I/O OR BAUD RATE ERROR"
e2e_wait_text 3 30 "║     MAIN MENU      ║"
e2e_keys Escape
e2e_wait_text 9 43 "  EXIT PROGRAM?   "
e2e_keys Down Enter
e2e_expect_eq "$(e2e_status)" 0 "hang-up: exit status"
fault=$(grep -E "^${stamp}FAULT 57 " "$out/hangup.log" | head -1 | sed -E "s/^${stamp}FAULT 57 //")
case $fault in
  "COM1 ($SIM_DIR/com1): hang-up" | "COM1 ($SIM_DIR/com1): read failed ("*")") ;;
  *) fail "hang-up: FAULT line '$fault'" ;;
esac
grep -qxF "$fault" "$out/err" || fail "hang-up: stderr at the end: $(cat "$out/err")"

# --- a log that is full -------------------------------------------------------
# ulimit -f 1: the file may not grow past 1 KiB; with SIGXFSZ ignored the
# write that would pass it fails with EFBIG, as one on a full disk fails.
e2e_start /bin/bash -c "ulimit -f 1; trap '' XFSZ; exec '$program' --simulate --log '$out/full.log' 2>'$out/err'"
e2e_wait_text 25 15 "$status_line"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
e2e_until '[ "$(stat -c %s "$out/full.log")" -ge 1000 ]' || fail "full: the log did not fill"
# Still running: the frames keep coming to the screen.
# shellcheck disable=SC2034  # read by the condition below
first=$(e2e_row 10)
e2e_until '[ "$(e2e_row 10)" != "$first" ]' || fail "full: the screen stopped"
e2e_keys Escape
e2e_wait_text 3 30 "║     MAIN MENU      ║"
e2e_keys Escape
e2e_wait_text 9 43 "  EXIT PROGRAM?   "
e2e_keys Down Enter
e2e_expect_eq "$(e2e_status)" 0 "full: exit status"
grep -q "^scaledemo: cannot write the traffic log $out/full.log: File too large; nothing was logged from " "$out/err" ||
  fail "full: stderr at the end: $(cat "$out/err")"
echo PASS
