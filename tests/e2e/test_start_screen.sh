#!/usr/bin/env bash
# Right after start: the title on row 1 and the status line on row 25, each in
# reverse colours over its own characters only, the main menu with its first
# item highlighted, the cursor hidden; frames in their glyphs, or in ASCII
# stand-ins where the locale is not UTF-8.
. "$(dirname "$0")/lib.sh"
program=$1

title=" BALVOR SCALE COMMUNICATION DEMO PROGRAM "
status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "

# locale | the menu frame's top left corner, row 2 column 30 | the menu's title row
cases=(
  "C.UTF-8|╔════════════════════╗|║     MAIN MENU      ║"
  "C|+====================+||     MAIN MENU      |"
)
for case in "${cases[@]}"; do
  IFS="|" read -r locale frame _ <<<"$case"
  # The title row holds the separator character itself: everything after the second one.
  titleRow=${case#*|*|}
  E2E_LANG=$locale
  e2e_start "$program"
  e2e_wait_text 25 15 "$status"

  e2e_expect_eq "$(e2e_row 1)" "$(printf '%20s%s%19s' '' "$title" '')" "$locale: row 1"
  e2e_expect_eq "$(e2e_colours 1)" "$(e2e_repeat n 20)$(e2e_repeat r 41)$(e2e_repeat n 19)" \
    "$locale: row 1 colours"
  e2e_expect_eq "$(e2e_row 25)" "$(printf '%14s%s%11s' '' "$status" '')" "$locale: row 25"
  e2e_expect_eq "$(e2e_colours 25)" "$(e2e_repeat n 14)$(e2e_repeat r 55)$(e2e_repeat n 11)" \
    "$locale: row 25 colours"

  e2e_expect_eq "$(e2e_row 2 30 22)" "$frame" "$locale: menu frame"
  e2e_expect_eq "$(e2e_row 3 30 22)" "$titleRow" "$locale: menu title"
  e2e_expect_eq "$(e2e_row 5 32 18)" "  Terminal Mode   " "$locale: first item"
  e2e_expect_eq "$(e2e_colours 5 30 22)" "nn$(e2e_repeat r 18)nn" "$locale: first item highlighted"
  e2e_expect_eq "$(e2e_colours 6 30 22)" "$(e2e_repeat n 22)" "$locale: second item plain"
  e2e_expect_eq "$(e2e_tmux display -p '#{cursor_flag}')" 0 "$locale: cursor hidden"
done
echo PASS
