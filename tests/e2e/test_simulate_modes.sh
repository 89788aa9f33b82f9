#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# Every mode against the simulated instruments of --simulate: live data with
# no hardware attached, and Esc back to the main menu.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1
E2E_TIMEOUT=15

start() {
  e2e_start "$program" --simulate
  e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD"
}

# Chooses main menu item N (1 to 6) from a fresh start.
choose() {
  local i
  for ((i = 1; i < $1; i++)); do e2e_keys Down; done
  e2e_wait_colours $((4 + $1)) 32 "$(e2e_repeat r 18)"
  e2e_keys Enter
}

# Terminal mode: the continuous indicator's bytes fill the grid as hex.
start
choose 1
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
e2e_until '[[ "$(e2e_row 10 4 2)" =~ ^[0-9A-F]{2}$ ]]' || fail "no byte in the grid"
e2e_keys Escape
e2e_wait_colours 5 32 "$(e2e_repeat r 18)"

# Remote display: the weight row changes while a load is put on and settles.
start
choose 2
e2e_wait_text 4 23 "BALVOR SCALE CONTINUOUS FORMAT DEMO"
e2e_until '[[ "$(e2e_row 12 27 8)" =~ ^\ [0-9]{4}\.[0-9]{2}$ ]]' || fail "no weight shown"
first=$(e2e_row 12 27 8)
e2e_until '[ "$(e2e_row 12 27 8)" != "$first" ]' || fail "the weight never changed from $first"
e2e_keys Escape
e2e_wait_colours 6 32 "$(e2e_repeat r 18)"
e2e_expect_eq "$(e2e_row 12)" "$(printf '%80s' '')" "row 12 after Esc"

# Indicator demand: Request Print shows the indicator's printout.
start
choose 3
e2e_wait_text 4 20 " INDICATOR DEMAND "
e2e_keys Down Down
e2e_wait_colours 8 20 "$(e2e_repeat r 18)"
e2e_keys Enter
e2e_wait_text 15 21 "            POLLING FOR DATA            "
e2e_wait_text 17 21 "GROSS"
e2e_wait_text 18 21 "TARE"
e2e_wait_text 19 21 "NET"

# Part count demand: Request Print shows the parts counter's printout.
start
choose 4
e2e_wait_text 3 20 " PART COUNT DEMAND"
e2e_keys Down Down Down Down Down
e2e_wait_colours 10 20 "$(e2e_repeat r 18)"
e2e_keys Enter
e2e_wait_text 17 21 "GROSS"
e2e_wait_text 20 21 "APW"
e2e_wait_text 21 21 "COUNT"

# Host demo: Read Weight/Status shows a weight, the activity mark and the
# status sentences, all following the indicator; Esc ends it.
start
choose 5
e2e_wait_text 4 24 "  3160 HOST DEMO  "
e2e_keys Down Down Down Down Down Down
e2e_wait_colours 12 24 "$(e2e_repeat r 18)"
e2e_keys Enter
e2e_wait_text 17 28 "Displayed Weight:"
e2e_until '[[ "$(e2e_row 19 41 1)" =~ ^[░▒▓]$ ]]' || fail "no activity mark"
mark=$(e2e_row 19 41 1)
e2e_until '[ "$(e2e_row 19 41 1)" != "$mark" ]' || fail "the activity mark never moved on"
e2e_until '[[ "$(e2e_row 21)" == *"] condition, displaying ["* ]]' || fail "no status sentences"
weight=$(e2e_row 17 46 8)
e2e_until '[ "$(e2e_row 17 46 8)" != "$weight" ]' || fail "the weight never changed from $weight"
e2e_keys Escape
e2e_until '[ "$(e2e_row 17)" = "$(printf "%80s" "")" ]' || fail "the monitor did not end"
e2e_wait_colours 12 24 "$(e2e_repeat r 18)"

# COM 2 does not exist: the error trap's message, then the start screen.
start
choose 6
e2e_wait_text 9 27 "    SETUP MENU    "
e2e_keys Up
e2e_wait_colours 11 27 "$(e2e_repeat r 18)"
e2e_keys Enter
e2e_wait_text 14 43 "     COM PORT     "
e2e_keys Down
e2e_wait_colours 17 43 "$(e2e_repeat r 18)"
e2e_keys Enter
e2e_wait_text 25 15 "COM2:9600,E,7,1,CS,DS,CD"
e2e_keys Escape
e2e_wait_colours 10 32 "$(e2e_repeat r 18)"
e2e_keys Up Up Up Up Up
e2e_wait_colours 5 32 "$(e2e_repeat r 18)"
e2e_keys Enter
e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
e2e_expect_eq "$(e2e_row 1)" "$(printf '%80s' '')" "row 1 during the pause"
e2e_expect_eq "$(e2e_row 25)" "$(printf '%80s' '')" "row 25 during the pause"
e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
e2e_wait_colours 5 32 "$(e2e_repeat r 18)"
echo PASS
