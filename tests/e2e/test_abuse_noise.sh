#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# Garbage on the line never reaches the terminal as it came: with scalesim
# pouring random bytes and escape sequences (window titles, screen clears,
# colours, cursor moves) into COM1, the terminal mode, the remote display and
# the host print grid show them only as cells. The pane keeps its title, the
# screen keeps the program's layout and its two colours, and "PWNED" (a
# title the noise tries to set) shows only where received bytes are shown.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
program=$1
sim=$2

title=" BALVOR SCALE COMMUNICATION DEMO PROGRAM "
status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
pane_title="scaledemo-noise-check"
blank=$(printf '%80s' '')

rep() { # rep TEXT N
  local s="" i
  for ((i = 0; i < $2; i++)); do s="$s$1"; done
  printf '%s' "$s"
}

# The rows every mode keeps, the title, the colours and no stray PWNED
# outside the columns that show received bytes ("row:first:last" ranges).
check_common() {
  local where=$1 shown=$2
  e2e_expect_eq "$(e2e_tmux display -p '#{pane_title}')" "$pane_title" "$where: pane title"
  e2e_expect_eq "$(e2e_row 1)" "$(printf '%20s%s%19s' '' "$title" '')" "$where: row 1"
  e2e_expect_eq "$(e2e_row 25)" "$(printf '%14s%s%11s' '' "$status" '')" "$where: row 25"
  local r line range keep
  for ((r = 1; r <= 25; r++)); do
    line=$(e2e_row "$r")
    keep=$line
    for range in $shown; do
      IFS=: read -r rr first last <<<"$range"
      [ "$rr" = "$r" ] || continue
      keep="${keep:0:$((first - 1))}$(printf '%*s' $((last - first + 1)) '')${keep:$last}"
    done
    case $keep in *PWNED* | *title*) fail "$where: row $r shows noise outside its cells: '$line'" ;; esac
  done
  local colours
  colours=$(e2e_tmux capture-pane -p -e -N)
  case $colours in *$'\e['[34][1-6]* | *$'\e['9[0-7]* | *$'\e['10[0-7]*) fail "$where: a colour the program never uses" ;; esac
}

sim_start "$sim" noise --seed 7
e2e_start "$program" --com1 "$SIM_PTY"
e2e_wait_text 25 15 "$status"
e2e_tmux select-pane -T "$pane_title"

# ---- the terminal mode: only hex digits left of the divider
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
e2e_until '[ "$(e2e_row 10 4 2)" != "  " ]' || fail "terminal: no byte shown"
sleep 3 # let the noise flow
e2e_expect_eq "$(e2e_row 9)" "╔$(rep ═ 57)╤$(rep ═ 20)╗" "terminal: top border"
e2e_expect_eq "$(e2e_row 23)" "╚$(rep ═ 57)╧$(rep ═ 20)╝" "terminal: bottom border"
e2e_expect_eq "$(e2e_row 8)" "$(printf '%22s' '')ASCII HEX VALUE$(printf '%25s' '')ACSII CHARACTER   " \
  "terminal: headings"
for r in 2 7 24; do e2e_expect_eq "$(e2e_row $r)" "$blank" "terminal: row $r"; done
for ((r = 10; r <= 22; r++)); do
  line=$(e2e_row $r)
  [[ ${line:0:58} =~ ^║\ \ (([0-9A-F]{2}|\ \ )\ ){18}\ $ ]] || fail "terminal: row $r hex part '$line'"
  [ "${line:58:2}${line:78:2}" = "│  ║" ] || fail "terminal: row $r frame '$line'"
done
check_common terminal "$(for r in $(seq 10 22); do printf '%s:61:78 ' "$r"; done)"

# ---- the remote display: the panel stays, the weight row shows what came
e2e_keys Escape
e2e_wait_text 3 30 "║     MAIN MENU      ║"
e2e_keys Down Enter
e2e_wait_text 4 23 "BALVOR SCALE CONTINUOUS FORMAT DEMO"
sleep 3
panel_inner=$(printf '%55s' '')
expect_panel() { # row, the 57 columns from 12
  e2e_expect_eq "$(e2e_row "$1" 12 57)" "$2" "remote display: row $1"
}
expect_panel 9 "╔$(rep ═ 55)╗"
expect_panel 10 "║$(printf '%9s' '')DISPLAYED WEIGHT         TARE WEIGHT$(printf '%10s' '')║"
expect_panel 11 "║$(printf '%9s' '')$(rep ─ 16)$(printf '%9s' '')$(rep ─ 11)$(printf '%10s' '')║"
expect_panel 13 "╟$(rep ─ 55)╢"
expect_panel 14 "║$panel_inner║"
expect_panel 15 "╟$(rep ─ 55)╢"
expect_panel 16 "║  LB      KG    GROSS    NET     OVER   MOTION  PRINT  ║"
expect_panel 18 "╚$(rep ═ 55)╝"
[[ $(e2e_row 17 12 57) =~ ^║\ \ ([\ ^]\ {7}){6}[\ ^]\ {4}║$ ]] || fail "remote display: markers"
e2e_expect_eq "$(e2e_row 12 12 1)$(e2e_row 12 68 1)" "║║" "remote display: weight row frame"
e2e_expect_eq "$(e2e_row 12 13 9)$(e2e_row 12 62 6)" "$(printf '%15s' '')" "remote display: weight row margins"
for r in 2 3 8 19 20 21 22 23 24; do e2e_expect_eq "$(e2e_row $r)" "$blank" "remote display: row $r"; done
check_common "remote display" "12:22:61"

# ---- the host print grid of the parts counter: every byte a cell
e2e_keys Escape
e2e_wait_text 3 30 "║     MAIN MENU      ║"
e2e_keys Down Down Enter
e2e_wait_text 3 18 "║  PART COUNT DEMAND ║"
e2e_keys Down Down Down Down Down Down Enter
e2e_wait_text 15 20 "║            POLLING FOR DATA            ║"
e2e_until '[ "$(e2e_row 17 21 3)" != "   " ]' || fail "host print: no byte shown"
sleep 3
e2e_expect_eq "$(e2e_row 14 20 42)" "╔$(rep ═ 40)╗" "host print: top"
e2e_expect_eq "$(e2e_row 16 20 42)" "╟$(rep ─ 40)╢" "host print: separator"
e2e_expect_eq "$(e2e_row 24 20 42)" "╚$(rep ═ 40)╝" "host print: bottom"
for ((r = 17; r <= 23; r++)); do
  e2e_expect_eq "$(e2e_row $r 1 20)" "$(printf '%19s' '')║" "host print: row $r left"
  e2e_expect_eq "$(e2e_row $r 61 20)" "║$(printf '%19s' '')" "host print: row $r right"
done
grid="$(for r in $(seq 17 23); do printf '%s:21:60 ' "$r"; done)"
check_common "host print" "$grid"
# Esc leaves the grid as it is, under the menu.
e2e_keys Escape
e2e_wait_text 3 18 "║  PART COUNT DEMAND ║"
check_common "parts menu" "$grid"
echo PASS
