#!/usr/bin/env bash
# Right after start: the title on row 1 and the status line on row 25, each in
# reverse colours over its own characters only, the main menu with its first
# item highlighted, the cursor hidden; frames in their glyphs, or in ASCII
# stand-ins where the locale is not UTF-8; reverse video on a monochrome terminal.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

title=" BALVOR SCALE COMMUNICATION DEMO PROGRAM "
status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "

# terminal type | locale | cursor (visible flag, column, row; 0-based) |
#   the menu frame's top row, row 2 column 30 | the menu's title row
# xterm-mono cannot hide its cursor: it is parked in the bottom right corner.
cases=(
  "tmux-256color|C.UTF-8|0|╔════════════════════╗|║     MAIN MENU      ║"
  "tmux-256color|C|0|+====================+||     MAIN MENU      |"
  "xterm-mono|C.UTF-8|1 79 24|╔════════════════════╗|║     MAIN MENU      ║"
)
for case in "${cases[@]}"; do
  IFS="|" read -r term locale cursor frame _ <<<"$case"
  # The title row holds the separator character itself: everything after the fourth one.
  titleRow=${case#*|*|*|*|}
  E2E_TERM=$term
  E2E_LANG=$locale
  e2e_start "$program"
  e2e_wait_text 25 15 "$status"

  e2e_expect_eq "$(e2e_row 1)" "$(printf '%20s%s%19s' '' "$title" '')" "$term $locale: row 1"
  e2e_expect_eq "$(e2e_colours 1)" "$(e2e_repeat n 20)$(e2e_repeat r 41)$(e2e_repeat n 19)" \
    "$term $locale: row 1 colours"
  e2e_expect_eq "$(e2e_row 25)" "$(printf '%14s%s%11s' '' "$status" '')" "$term $locale: row 25"
  e2e_expect_eq "$(e2e_colours 25)" "$(e2e_repeat n 14)$(e2e_repeat r 55)$(e2e_repeat n 11)" \
    "$term $locale: row 25 colours"

  e2e_expect_eq "$(e2e_row 2 30 22)" "$frame" "$term $locale: menu frame"
  e2e_expect_eq "$(e2e_row 3 30 22)" "$titleRow" "$term $locale: menu title"
  e2e_expect_eq "$(e2e_row 5 32 18)" "  Terminal Mode   " "$term $locale: first item"
  e2e_expect_eq "$(e2e_colours 5 30 22)" "nn$(e2e_repeat r 18)nn" "$term $locale: first item highlighted"
  e2e_expect_eq "$(e2e_colours 6 30 22)" "$(e2e_repeat n 22)" "$term $locale: second item plain"
  shown=$(e2e_tmux display -p '#{cursor_flag} #{cursor_x} #{cursor_y}')
  [ "$cursor" = 0 ] && shown=${shown%% *}
  e2e_expect_eq "$shown" "$cursor" "$term $locale: cursor"
done
echo PASS
