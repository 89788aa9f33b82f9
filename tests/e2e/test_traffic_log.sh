#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# The traffic log (--log FILE) from outside:
# - a FIFO with no reader and a file with a second hard link are refused at
#   once, with one line on stderr and status 1, and nothing is written;
# - a session's lines start with ISO 8601 local time and the monotonic
#   seconds, and its RX lines hold the instrument's frames, none lost;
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
# The received bytes of a log, whatever bursts they came in (that grouping
# depends on when the program ran, and is held on the virtual-time bench):
# the number of whole frames (STX, 15 bytes, CR) they hold back to back, after
# the end of one that was under way at the open and before the one still
# coming; "broken" at a byte lost, added or out of place.
whole_frames() {
  grep -E "^${stamp}RX " "$1" | sed -E 's/^.* RX [0-9]+ \| (([0-9A-F]{2} )*[0-9A-F]{2}) \| .*$/\1/' |
    python3 -c '
import sys
data = bytes.fromhex(sys.stdin.read())
*whole, rest = data.split(b"\r")
if whole and not (len(whole[0]) == 16 and whole[0][0] == 2) and len(whole[0]) < 16:
    whole = whole[1:]
good = all(len(f) == 16 and f[0] == 2 for f in whole) and rest[:1] in (b"", b"\x02")
print(len(whole) if good and len(rest) <= 16 else "broken")'
}
e2e_start "$program" --simulate --log "$out/session.log"
e2e_wait_text 25 15 "$status_line"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
log=$out/session.log
e2e_until '[ "$(whole_frames "$log")" != broken ] && [ "$(whole_frames "$log")" -ge 10 ]' ||
  fail "session: the log holds $(whole_frames "$log") whole frames"
e2e_keys Escape
e2e_wait_text 3 30 "║     MAIN MENU      ║"
e2e_keys Escape
e2e_wait_text 9 43 "  EXIT PROGRAM?   "
e2e_keys Down Enter
e2e_expect_eq "$(e2e_status)" 0 "session: exit status"
bad=$(grep -Evc "^$stamp(OPEN|CLOSE|TX|RX|FAULT|NOTE)( |$)" "$log")
e2e_expect_eq "$bad" 0 "session: lines without both stamps: $(grep -Ev "^$stamp" "$log" | head -3)"
grep -Eq "^${stamp}OPEN COM1:9600,E,7,1,CS,DS,CD$" "$log" || fail "session: no OPEN line"
# Every RX line: its count, as many bytes in hex (1 to 32) and as text.
rx=$(grep -Ec "^${stamp}RX " "$log")
fitting=$(grep -E "^${stamp}RX " "$log" | awk -F ' [|] ' '{
  n = $1; sub(/^.* RX /, "", n); n += 0
  if (n >= 1 && n <= 32 && split($2, hex, " ") == n && length($3) == n) good++
} END { print good + 0 }')
e2e_expect_eq "$fitting" "$rx" "session: RX lines of 1 to 32 bytes, each as hex and as text"
frames=$(whole_frames "$log")
[ "$frames" != broken ] && [ "$frames" -ge 10 ] || fail "session: $frames whole frames in $rx RX lines"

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
