#!/usr/bin/env bash
# shellcheck disable=SC2016,SC2034  # e2e_until takes its condition unexpanded
# The terminal shrunk below 80x25 and enlarged again in every mode: the
# request to enlarge it shows while it is too small, and afterwards the
# screen is exactly as it was, text and colours. COM1 has an echo on it,
# which sends nothing unasked, so every mode's screen stands still.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
program=$1
sim=$2

status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
request="Please enlarge the terminal to at least 80x25 (now 60x20)"

screen_now() { e2e_tmux capture-pane -p -e -N; }

sim_start "$sim" echo

# mode | keys into it | row | column | text shown once it is there
cases=(
  "terminal mode|Enter|3|30|TERMINAL EMULATOR MODE"
  "remote display|Down Enter|12|29|NO SCALE COMMUNICATION"
  "indicator demand|Down Down Enter|4|18|║  INDICATOR DEMAND  ║"
  "part count demand, an entry|Down Down Down Enter Down Down Enter 4|19|38|4"
  "host demo, status bytes|Down Down Down Down Enter Down Down Down Enter|20|29|Invalid Status Response"
  "setup mode|Down Down Down Down Down Enter|9|25|║     SETUP MENU     ║"
)
for case in "${cases[@]}"; do
  IFS='|' read -r mode keys row column text <<<"$case"
  e2e_start "$program" --com1 "$SIM_PTY"
  e2e_wait_text 25 15 "$status"
  # shellcheck disable=SC2086
  e2e_keys $keys
  e2e_wait_text "$row" "$column" "$text"
  # Once the mode has drawn its last, however long a busy machine takes: the
  # screen reads the same twice running.
  before=$(screen_now)
  e2e_until 'sleep 0.3; now=$(screen_now); [ "$now" = "$before" ] || { before=$now; false; }' ||
    fail "$mode: the screen never stood still"

  e2e_tmux resize-window -x 60 -y 20
  e2e_until '[ "$(e2e_row 10 2 ${#request})" = "$request" ]' || fail "$mode: no request to enlarge"
  e2e_tmux resize-window -x 80 -y 25
  e2e_until '[ "$(screen_now)" = "$before" ]' ||
    fail "$mode: the screen did not come back: $(diff <(echo "$before") <(screen_now) | head -20)"
done
echo PASS
