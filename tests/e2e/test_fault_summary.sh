#!/usr/bin/env bash
# A fault's reason reaches the user: the screen says only "CAN'T OPEN COM
# PORT", and when the program ends, after the terminal is given back, stderr
# holds each distinct fault of the run once, with its device and the
# system's reason; for a port the user may not open, who may (joining the
# node's group helps only where its group may open it). Run as a user
# who is not root (root opens any device): as root, the program runs as the
# user nobody.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
program=$(realpath "$1")
sim=$2

status_line="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
out=$(mktemp -d)
chmod 777 "$out"
trap 'rm -rf "$out"; sim_cleanup' EXIT

sim_start "$sim" echo
chmod 000 "$SIM_PTY" # not even its owner may open it
as_user=""
if [ "$(id -u)" = 0 ]; then
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
e2e_start /bin/sh -c "exec $as_user '$program' --com1 '$SIM_PTY' --com2 /dev/scaledemo-none 2>'$out/err'"
e2e_wait_text 25 15 "$status_line"
before=$(e2e_stty_before)
# COM1 twice (the terminal mode, the remote display): one line for both.
for keys in "Enter" "Down Enter"; do
  # shellcheck disable=SC2086
  e2e_keys $keys
  e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
  e2e_wait_text 3 30 "║     MAIN MENU      ║"
done
[ -s "$out/err" ] && fail "stderr while the program runs: $(cat "$out/err")"
e2e_keys Escape
e2e_wait_text 9 43 "  EXIT PROGRAM?   "
e2e_keys Down Enter
e2e_expect_eq "$(e2e_status)" 0 "exit status"
e2e_expect_eq "$(e2e_stty_after)" "$before" "terminal settings"
e2e_expect_eq "$(cat "$out/err")" \
  "COM1 ($SIM_PTY): Permission denied: only root may open it" \
  "stderr at the end"
echo PASS
