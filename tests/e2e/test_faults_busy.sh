#!/usr/bin/env bash
# A port another program holds (an exclusive flock on it) cannot be opened:
# every mode that opens COM1 ends in "CAN'T OPEN COM PORT" at row 13,
# column 1, and the start screen after the pause. Once the other program
# lets go, the same port opens.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
program=$1
sim=$2

status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
blank=$(printf '%80s' '')

sim_start "$sim" echo
port_hold "$SIM_PTY"
e2e_start "$program" --com1 "$SIM_PTY"
e2e_wait_text 25 15 "$status"

# mode | keys from the main menu to the first open of COM1
cases=(
  "terminal mode|Enter"
  "remote display|Down Enter"
  "indicator demand|Down Down Enter"
  "part count demand|Down Down Down Enter"
  "host demo, read weight|Down Down Down Down Enter Enter"
)
for case in "${cases[@]}"; do
  IFS='|' read -r mode keys <<<"$case"
  # shellcheck disable=SC2086
  e2e_keys $keys
  e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
  e2e_expect_eq "$(e2e_row 13 20 61)" "$(printf '%61s' '')" "$mode: the rest of row 13"
  e2e_expect_eq "$(e2e_row 1)" "$blank" "$mode: row 1 during the message"
  e2e_wait_text 25 15 "$status"
  e2e_wait_text 3 30 "║     MAIN MENU      ║"
done

port_release
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
echo PASS
