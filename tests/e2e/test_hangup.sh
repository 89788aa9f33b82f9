#!/usr/bin/env bash
# The terminal going away (its pane killed) ends the program as a hang-up,
# status 129, even where SIGHUP itself is ignored (as under nohup): the wait
# sees the terminal's end and does not spin on it.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

E2E_IGNORE_HUP=1
e2e_start "$program"
e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD"
pid=$(e2e_pid)
e2e_tmux kill-pane
e2e_expect_eq "$(e2e_status)" 129 "exit status"
kill -0 "$pid" 2>/dev/null && fail "the program is still running"
echo PASS
