#!/usr/bin/env bash
# shellcheck disable=SC2016,SC2034  # e2e_until takes its condition unexpanded
# The setup mode through the real keyboard: Down five times and Enter open the
# setup menu with "    Baud Rate     " highlighted; Enter, Up to 1200 baud and
# Enter put the new rate on the status line.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

e2e_start "$program"
e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD"

# The highlighted main menu item, row by row, as Down moves it (rows 5 to 10).
for row in 6 7 8 9 10; do
  e2e_keys Down
  e2e_wait_colours "$row" 32 "$(e2e_repeat r 18)"
  e2e_expect_eq "$(e2e_colours $((row - 1)) 32 18)" "$(e2e_repeat n 18)" "row $((row - 1)) left plain"
done
e2e_expect_eq "$(e2e_row 10 32 18)" "    Setup Mode    " "last main menu item"

e2e_keys Enter
# The setup menu's frame is at row 8, column 25; the baud menu's at row 13, column 41.
e2e_wait_text 9 27 "    SETUP MENU    "
# The text of the highlighted item of the menu whose items start at row R, column C.
highlighted_item() {
  local row
  for ((row = $1; row < $1 + 10 && row < 25; row++)); do
    if [ "$(e2e_colours "$row" "$2" 18)" = "$(e2e_repeat r 18)" ]; then
      e2e_row "$row" "$2" 18
      return
    fi
  done
}
e2e_expect_eq "$(highlighted_item 11 27)" "    Baud Rate     " "first setup menu highlight"

e2e_keys Enter
e2e_wait_text 14 43 "    BAUD RATE     "
e2e_expect_eq "$(highlighted_item 16 43)" "    9600 Baud     " "baud menu opens on the current rate"
for expected in "    4800 Baud     " "    2400 Baud     " "    1200 Baud     "; do
  e2e_keys Up
  e2e_until '[ "$(highlighted_item 16 43)" = "$expected" ]' || fail "Up never highlighted '$expected'"
done

e2e_keys Enter
status="COM1:1200,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
e2e_wait_text 25 15 "$status"
e2e_expect_eq "$(e2e_colours 25)" "$(e2e_repeat n 14)$(e2e_repeat r 55)$(e2e_repeat n 11)" \
  "status line colours"
echo PASS
