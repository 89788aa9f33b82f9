#!/usr/bin/env bash
# Every way out gives the terminal back as it was: "Yes" in the exit menu
# (blank screen, status 0), and SIGTERM, SIGHUP or SIGINT sent from outside
# (status 128 + the signal), and a terminal type it cannot drive or that
# cannot place the cursor (status 1, one line on stderr and nothing else).
# The pane's settings after the program match those before it, and the cursor
# is visible again.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

status_line="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "

# way out | exit status
cases=(
  "yes|0"
  "TERM|143"
  "HUP|129"
  "INT|130"
  "unknown terminal type|1"
  "terminal that cannot place the cursor|1"
)
for case in "${cases[@]}"; do
  IFS='|' read -r way expected <<<"$case"
  if [ "$way" = "unknown terminal type" ] || [ "$way" = "terminal that cannot place the cursor" ]; then
    # The program cannot start its display: one line, status 1, settings as before.
    export E2E_TERM=no-such-terminal
    [ "$way" = "unknown terminal type" ] || E2E_TERM=dumb
    e2e_start "$program"
    e2e_expect_eq "$(e2e_status)" "$expected" "$way: exit status"
    e2e_expect_eq "$(e2e_stty_after)" "$(e2e_stty_before)" "$way: terminal settings"
    e2e_wait_text 1 1 "scaledemo: cannot drive the terminal type '$E2E_TERM' (see TERM)"
    for row in $(seq 2 25); do
      e2e_expect_eq "$(e2e_row "$row")" "$(printf '%80s' '')" "$way: row $row blank"
    done
    unset E2E_TERM
    continue
  fi
  e2e_start "$program"
  e2e_wait_text 25 15 "$status_line"
  e2e_expect_eq "$(e2e_tmux display -p '#{cursor_flag}')" 0 "$way: cursor hidden while running"
  if [ "$way" = yes ]; then
    # The signal and flow-control keys are data: the menu ignores them, and
    # the program neither ends nor stops drawing.
    e2e_keys C-c C-z 'C-\' C-s
    e2e_keys Escape
    e2e_wait_text 9 43 "  EXIT PROGRAM?   "
    e2e_keys Down
    e2e_wait_colours 12 43 "$(e2e_repeat r 18)"
    e2e_keys Enter
  else
    kill -s "$way" "$(e2e_pid)"
  fi
  e2e_expect_eq "$(e2e_status)" "$expected" "$way: exit status"
  e2e_expect_eq "$(e2e_stty_after)" "$(e2e_stty_before)" "$way: terminal settings"
  e2e_expect_eq "$(e2e_tmux display -p '#{cursor_flag}')" 1 "$way: cursor visible"
  if [ "$way" = yes ]; then
    for row in $(seq 1 25); do
      e2e_expect_eq "$(e2e_row "$row")" "$(printf '%80s' '')" "$way: row $row blank"
    done
  fi
done
echo PASS
