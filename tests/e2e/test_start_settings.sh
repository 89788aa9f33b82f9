#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# --line, --address and --crlf on the real command line: the status line
# shows them from the start, the terminal mode opens the port with them (as
# the traffic log records; the port itself is held exclusively, so no other
# program may look), and Enter sends CR LF to the instrument (an echo, so the
# screen shows it).
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
program=$1
sim=$2

sim_start "$sim" echo
log=$SIM_DIR/traffic.log
e2e_start "$program" --com1 "$SIM_PTY" --line 19200,N,8,2 --address 7 --crlf --log "$log"
status="COM1:19200,N,8,2,CS,DS,CD   Host Port Address:7 <CR><LF>"
e2e_wait_text 25 15 "$status"
e2e_expect_eq "$(e2e_colours 25)" "$(e2e_repeat n 14)$(e2e_repeat r 56)$(e2e_repeat n 10)" \
  "status line colours"

e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
e2e_keys Enter
e2e_wait_text 10 4 "0D 0A"
grep -q "OPEN COM1:19200,N,8,2,CS,DS,CD$" "$log" || fail "no open at 19200,N,8,2: $(cat "$log")"
echo PASS
