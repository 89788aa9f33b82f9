#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# Serial programs that look for UUCP lock files, not flock, keep out of a
# port the program holds, and the program keeps out of one they hold:
# - while the terminal mode has COM1 open, /var/lock/LCK..NAME holds the
#   program's PID, and minicom is told the device is locked; once the mode
#   is left the lock is gone and minicom opens the port;
# - while minicom holds the port, the program shows "CAN'T OPEN COM PORT"
#   and its traffic log names minicom's PID;
# - a signal that ends the program while it holds the port frees the lock.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
program=$(realpath "$1")
sim=$2

command -v minicom >/dev/null || {
  echo "SKIP: minicom is not installed"
  exit 0
}
[ -w /var/lock/ ] || {
  echo "SKIP: /var/lock is not writable for this user: the program opens without a lock file"
  exit 0
}
status_line="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
out=$(mktemp -d)
MC_SOCKET="sd-e2e-minicom-$$"
mc_stop() { tmux -L "$MC_SOCKET" kill-server 2>/dev/null; }
trap 'mc_stop; rm -rf "$out"; sim_cleanup' EXIT

# minicom on PATH in a tmux server of its own; it writes its exit status.
mc_start() {
  mc_stop
  rm -f "$out/mc.status"
  tmux -L "$MC_SOCKET" -f /dev/null new-session -d -x 80 -y 25 \
    "HOME='$out' minicom -D '$1'; echo \$? >'$out/mc.status'; sleep 3600"
}
mc_screen() { tmux -L "$MC_SOCKET" capture-pane -p; }

sim_start "$sim" echo
pty=$SIM_PTY
name=${pty#/dev/}
lock=/var/lock/LCK..${name//\//_}

e2e_start "$program" --com1 "$pty" --log "$out/log"
e2e_wait_text 25 15 "$status_line"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
e2e_until '[ -s "$lock" ]' || fail "no lock file $lock"
e2e_expect_eq "$(cat "$lock")" "$(printf '%10d' "$(e2e_pid)")" "the lock's PID"
mc_start "$pty"
e2e_until '[ -s "$out/mc.status" ]' || fail "minicom opened the held port: $(mc_screen)"
mc_screen | grep -q "Device $pty is locked" || fail "minicom: $(mc_screen)"

e2e_keys Escape
e2e_wait_text 3 30 "║     MAIN MENU      ║"
e2e_until '[ ! -e "$lock" ]' || fail "the lock stayed after the close"
mc_start "$pty"
e2e_until 'mc_screen | grep -q "Port $pty"' || fail "minicom did not open the free port: $(mc_screen)"
e2e_until '[ -s "$lock" ]' || fail "minicom took no lock"
holder=$(tr -dc 0-9 <"$lock")

e2e_keys Enter
e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
e2e_wait_text 3 30 "║     MAIN MENU      ║"
grep -q "FAULT 68 COM1 ($pty): in use by another program (lock $lock held by PID $holder)\$" "$out/log" ||
  fail "no FAULT line naming minicom's PID $holder: $(cat "$out/log")"
mc_stop

e2e_until '[ ! -s "$lock" ] || ! kill -0 "$holder" 2>/dev/null' || fail "minicom did not end"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
e2e_until '[ "$(tr -dc 0-9 <"$lock" 2>/dev/null)" = "$(e2e_pid)" ]' || fail "no lock of the program's own"
kill -TERM "$(e2e_pid)"
e2e_expect_eq "$(e2e_status)" 143 "exit status after SIGTERM"
[ ! -e "$lock" ] || fail "the lock outlived the program: $(cat "$lock")"
echo PASS
