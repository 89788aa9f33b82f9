#!/usr/bin/env bash
# shellcheck disable=SC2016,SC2034  # e2e_until takes its condition unexpanded
# A terminal smaller than 80x25 shows only a centred request to enlarge it;
# once it is large enough again the whole screen comes back as it was.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

title=" BALVOR SCALE COMMUNICATION DEMO PROGRAM "
status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "

e2e_start "$program"
e2e_wait_text 25 15 "$status"
e2e_keys Down # some state to come back to: the second item highlighted
e2e_wait_colours 6 32 "$(e2e_repeat r 18)"

# width | height | the request's row | its column
cases=(
  "60|20|10|2"
  "79|25|13|12"
  "80|24|12|12"
)
for case in "${cases[@]}"; do
  IFS='|' read -r width height row column <<<"$case"
  e2e_tmux resize-window -x "$width" -y "$height"
  request="Please enlarge the terminal to at least 80x25 (now ${width}x${height})"
  e2e_until '[ "$(e2e_row "$row" "$column" "${#request}")" = "$request" ]' ||
    fail "${width}x${height}: no request on row $row column $column"
  for ((r = 1; r <= height; r++)); do
    [ "$r" = "$row" ] && continue
    line=$(e2e_row "$r" 1 "$width")
    [ -z "${line// /}" ] || fail "${width}x${height}: row $r not blank: '$line'"
  done

  e2e_tmux resize-window -x 80 -y 25
  e2e_wait_text 25 15 "$status"
  e2e_expect_eq "$(e2e_row 1 21 41)" "$title" "${width}x${height}: title back"
  e2e_expect_eq "$(e2e_colours 1)" "$(e2e_repeat n 20)$(e2e_repeat r 41)$(e2e_repeat n 19)" \
    "${width}x${height}: title colours back"
  e2e_expect_eq "$(e2e_colours 6 32 18)" "$(e2e_repeat r 18)" "${width}x${height}: highlight back"
  e2e_expect_eq "$(e2e_row 6 32 18)" "  Remote Display  " "${width}x${height}: item back"
done

# A larger terminal keeps the screen in its top left corner, the rest blank.
e2e_tmux resize-window -x 100 -y 30
e2e_until '[ "$(e2e_tmux display -p "#{window_width}x#{window_height}")" = 100x30 ]' ||
  fail "no resize to 100x30"
e2e_wait_text 25 15 "$status"
e2e_expect_eq "$(e2e_row 1 21 41)" "$title" "100x30: title"
for ((r = 1; r <= 30; r++)); do
  if [ $r -le 25 ]; then from=81; else from=1; fi
  line=$(e2e_tmux capture-pane -p -N -S $((r - 1)) -E $((r - 1)))
  line=$(printf '%-100s' "$line")
  rest=${line:$((from - 1))}
  [ -z "${rest// /}" ] || fail "100x30: row $r not blank from column $from: '$rest'"
done
echo PASS
