#!/usr/bin/env bash
# SIGTSTP from outside (Ctrl+Z is a key the program takes as data): the shell
# gets its terminal back as it gave it (settings, main screen, cursor) while
# the program is stopped; fg brings the program back on the same screen,
# drawn whole, with its keys live. Where no shell can take the terminal back
# the stop does not happen and the program goes on as before. SIGCONT alone
# redraws whatever the terminal holds.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

status_line="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
E2E_ALTERNATE_SCREEN=on

pane() { e2e_tmux display -p "#{$1}"; }
state() { awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$1/stat"; }
pane_stty() { stty -F "$(pane pane_tty)" -g; }

# The main menu with its highlight on the second item, as it was left.
expect_menu_at_second() {
  e2e_wait_text 25 15 "$status_line"
  e2e_wait_colours 6 32 "$(e2e_repeat r 18)"
  e2e_expect_eq "$(e2e_row 6 32 18)" "  Remote Display  " "$1: second item"
  e2e_expect_eq "$(e2e_colours 5 32 18)" "$(e2e_repeat n 18)" "$1: first item plain"
  e2e_expect_eq "$(e2e_colours 1)" "$(e2e_repeat n 20)$(e2e_repeat r 41)$(e2e_repeat n 19)" \
    "$1: title bar"
  e2e_expect_eq "$(pane alternate_on)" 1 "$1: alternate screen"
  e2e_expect_eq "$(pane cursor_flag)" 0 "$1: cursor hidden"
}

# Starts the program and moves the highlight to the second item; `pid` and
# the terminal's settings while it runs, `running_stty`, are kept.
start_at_second() {
  e2e_start "$program"
  e2e_wait_text 25 15 "$status_line"
  e2e_keys Down
  e2e_wait_colours 6 32 "$(e2e_repeat r 18)"
  pid=$(e2e_pid)
  running_stty=$(pane_stty)
}

# --- under a shell with job control ------------------------------------------
E2E_JOB_CONTROL=1
start_at_second

kill -s TSTP "$pid"
e2e_until '[ -s "$E2E_DIR/stty.stopped" ]' || fail "the shell did not get the terminal back"
e2e_expect_eq "$(state "$pid")" T "stopped: the program's state"
e2e_expect_eq "$(cat "$E2E_DIR/stty.stopped")" "$(e2e_stty_before)" "stopped: terminal settings"
e2e_expect_eq "$(pane alternate_on)" 0 "stopped: alternate screen left"
e2e_expect_eq "$(pane cursor_flag)" 1 "stopped: cursor visible"

e2e_keys Enter # the shell's fg
e2e_until '[ ! -e "$E2E_DIR/stty.stopped" ]' || fail "the shell did not bring the program back"
expect_menu_at_second "after fg"
e2e_expect_eq "$(pane_stty)" "$running_stty" "after fg: terminal settings"
e2e_keys Down
e2e_wait_colours 7 32 "$(e2e_repeat r 18)"
kill -s TERM "$pid"
e2e_expect_eq "$(e2e_status)" 143 "SIGTERM after fg: exit status"
e2e_expect_eq "$(e2e_stty_after)" "$(e2e_stty_before)" "SIGTERM after fg: terminal settings"

# --- with no shell to come back to (the pane's shell has no job control) -----
E2E_JOB_CONTROL=0
start_at_second
scribble() {
  printf '\033[2J\033[5;1Hsomething else was here' >"$(pane pane_tty)"
  e2e_until '[ "$(e2e_row 5 1 23)" = "something else was here" ]' || fail "the pane was not written"
}
# Drawn whole again once the signal is taken: what was written over the
# screen meanwhile is gone.
scribble
kill -s TSTP "$pid"
expect_menu_at_second "not stopped"
e2e_until '[ "$(e2e_row 5 1 23)" = "$(printf "%23s" "")" ]' || fail "not stopped: not drawn again"
e2e_until '[ "$(state "$pid")" = S ]' || fail "not stopped: the program is $(state "$pid")"
e2e_expect_eq "$(pane_stty)" "$running_stty" "not stopped: terminal settings"
e2e_keys Down
e2e_wait_colours 7 32 "$(e2e_repeat r 18)"
e2e_keys Up

# --- SIGCONT: the whole screen again over whatever the terminal shows --------
scribble
kill -s CONT "$pid"
expect_menu_at_second "SIGCONT"
e2e_until '[ "$(e2e_row 5 1 23)" = "$(printf "%23s" "")" ]' || fail "SIGCONT: not drawn again"
kill -s TERM "$pid"
e2e_expect_eq "$(e2e_status)" 143 "SIGTERM after SIGCONT: exit status"
echo PASS
