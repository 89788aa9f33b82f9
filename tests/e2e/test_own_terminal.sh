#!/usr/bin/env bash
# The program's own terminal is no COM port: /dev/tty, the device on its
# standard input (/dev/stdin) and a pseudo-terminal master (/dev/ptmx) are
# refused as "CAN'T OPEN COM PORT" without a byte or a setting reaching the
# screen, the reason is in the traffic log, and when the program ends each
# refusal is told once on stderr, after the terminal is given back.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$(realpath "$1")

status_line="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
out=$(mktemp -d)
trap 'rm -rf "$out"; e2e_cleanup' EXIT

# device | reason
cases=(
  "/dev/tty|the program's own terminal, not a serial port"
  "/dev/stdin|the program's own terminal, not a serial port"
  "/dev/ptmx|a pseudo-terminal master, not a serial port"
)
for case in "${cases[@]}"; do
  IFS='|' read -r device reason <<<"$case"
  rm -f "$out/log" "$out/err"
  e2e_start /bin/sh -c "exec '$program' --com1 '$device' --log '$out/log' 2>'$out/err'"
  e2e_wait_text 25 15 "$status_line"
  before=$(e2e_stty_before)
  # Twice: the terminal mode, then the remote display.
  for keys in "Enter" "Down Enter"; do
    # shellcheck disable=SC2086
    e2e_keys $keys
    e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
    e2e_wait_text 3 30 "║     MAIN MENU      ║"
  done
  grep -q "FAULT 68 COM1 ($device): $reason\$" "$out/log" ||
    fail "$device: no FAULT line with the reason in the log: $(cat "$out/log")"
  e2e_keys Escape
  e2e_wait_text 9 43 "  EXIT PROGRAM?   "
  e2e_keys Down Enter
  e2e_expect_eq "$(e2e_status)" 0 "$device: exit status"
  e2e_expect_eq "$(e2e_stty_after)" "$before" "$device: terminal settings"
  e2e_expect_eq "$(cat "$out/err")" "COM1 ($device): $reason" "$device: stderr at the end"
done
echo PASS
