#!/usr/bin/env bash
# Every signal whose default would end the process ends the program in order,
# as SIGTERM does: exit status 128 + the signal, the terminal's settings as
# before (stty -g), the alternate screen left and the cursor shown again.
# SIGPIPE is ignored: the program goes on running.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

status_line="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
E2E_ALTERNATE_SCREEN=on

pane() { e2e_tmux display -p "#{$1}"; }

started() {
  e2e_start "$program"
  e2e_wait_text 25 15 "$status_line"
  e2e_expect_eq "$(pane alternate_on)" 1 "$1: alternate screen while running"
  e2e_expect_eq "$(pane cursor_flag)" 0 "$1: cursor hidden while running"
}

signals=(HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 ALRM TERM STKFLT XCPU
  VTALRM PROF IO PWR SYS RTMIN RTMIN+1 RTMAX-1 RTMAX)
for signal in "${signals[@]}"; do
  started "SIG$signal"
  kill -s "$signal" "$(e2e_pid)"
  expected=$((128 + $(kill -l "$signal")))
  e2e_expect_eq "$(e2e_status)" "$expected" "SIG$signal: exit status"
  e2e_expect_eq "$(e2e_stty_after)" "$(e2e_stty_before)" "SIG$signal: terminal settings"
  e2e_expect_eq "$(pane alternate_on)" 0 "SIG$signal: alternate screen left"
  e2e_expect_eq "$(pane cursor_flag)" 1 "SIG$signal: cursor visible"
done

# SIGPIPE and SIGXFSZ are ignored: the write that raised them fails and is
# handled where it was made.
for signal in PIPE XFSZ; do
  started "SIG$signal"
  kill -s "$signal" "$(e2e_pid)"
  e2e_keys Escape
  e2e_wait_text 9 43 "  EXIT PROGRAM?   "
  [ -s "$E2E_DIR/status" ] && fail "SIG$signal: the program ended"
  kill -s TERM "$(e2e_pid)"
  e2e_expect_eq "$(e2e_status)" 143 "SIGTERM after SIG$signal: exit status"
done
echo PASS
