#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# SIGTERM or SIGHUP in any mode, with COM1 open: the program ends with
# 128 + the signal, the terminal's settings are as before, and the port is
# free again: a program of a user who is not root (who, unlike root, is held
# off by an exclusive flag left behind) can open and lock it at once. While
# the program runs, that same check is refused.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
program=$1
sim=$2

status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
# Root is never held off by the flag, so root runs the checks as nobody; any
# other user, whom the flag does hold off, runs them as itself.
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  id "$user" >/dev/null 2>&1 || e2e_skip "no user '$user' to take the port as"
else
  user=$(id -un)
fi

# The pseudo-terminal belongs to the user, who may then open it.
SIM_USER=$user sim_start "$sim" host
port_free_for "$user" "$SIM_PTY" || fail "the user cannot use the port even before the program"

# mode | keys into it | row | column | text shown once COM1 is open
modes=(
  "terminal mode|Enter|3|30|TERMINAL EMULATOR MODE"
  "remote display|Down Enter|12|29|NO SCALE COMMUNICATION"
  "indicator demand|Down Down Enter|4|18|║  INDICATOR DEMAND  ║"
  "part count demand|Down Down Down Enter|3|18|║  PART COUNT DEMAND ║"
  "host monitor|Down Down Down Down Enter Down Down Down Down Down Down Enter|17|25|║  Displayed Weight:"
)
for signal in TERM HUP; do
  for case in "${modes[@]}"; do
    IFS='|' read -r mode keys row column text <<<"$case"
    e2e_start "$program" --com1 "$SIM_PTY"
    e2e_wait_text 25 15 "$status"
    # shellcheck disable=SC2086
    e2e_keys $keys
    e2e_wait_text "$row" "$column" "$text"
    port_free_for "$user" "$SIM_PTY" && fail "$mode: another program got the port while it was open"
    kill -s "$signal" "$(e2e_pid)"
    expected=$((128 + $(kill -l "$signal")))
    e2e_expect_eq "$(e2e_status)" "$expected" "$mode, SIG$signal: exit status"
    e2e_expect_eq "$(e2e_stty_after)" "$(e2e_stty_before)" "$mode, SIG$signal: terminal settings"
    port_free_for "$user" "$SIM_PTY" || fail "$mode, SIG$signal: the port was not released"
  done
done
echo PASS
