#!/usr/bin/env bash
# shellcheck disable=SC2016,SC2034  # e2e_until takes its condition unexpanded
# The cursor shows on the terminal while a numeric entry runs, at the field's
# next cell, and hides again when the entry ends: the parts counter's manual
# tare entry, whose field starts at row 19, column 38. Terminal types without a
# tall cursor (vt220, rxvt) show the normal one.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

# The pane's cursor: visible flag, column, row (0-based).
cursor() { e2e_tmux display -p '#{cursor_flag} #{cursor_x} #{cursor_y}'; }

for term in tmux-256color screen xterm-256color vt220 rxvt; do
  E2E_TERM=$term
  e2e_start "$program" --simulate
  e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD"
  e2e_expect_eq "$(cursor | cut -d' ' -f1)" 0 "$term: cursor hidden at the main menu"

  e2e_keys Down Down Down Enter
  e2e_wait_text 3 20 " PART COUNT DEMAND"
  e2e_keys Down Down Enter
  e2e_wait_text 17 29 "Enter Manual Tare Weight"
  e2e_until '[ "$(cursor)" = "1 37 18" ]' || fail "$term: cursor at the field: $(cursor)"

  e2e_keys 1 2
  e2e_wait_text 19 38 "12"
  e2e_until '[ "$(cursor)" = "1 39 18" ]' || fail "$term: cursor after two digits: $(cursor)"

  e2e_keys Escape
  e2e_until '[ "$(cursor | cut -d" " -f1)" = 0 ]' || fail "$term: cursor still shown after Esc"
done
echo PASS
