#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# Keys that come faster than a person types them. Esc followed at once by
# another key is two keys: Esc then Enter in the exit menu goes back to the
# main menu and opens the terminal mode; "1", Esc, "5" in the parts counter's
# tare entry ends the entry. A paste of 3,000 characters into the terminal
# mode reaches the instrument whole (the traffic log counts what was sent).
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

status_line="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
logs=$(mktemp -d)
trap 'rm -rf "$logs"; e2e_cleanup' EXIT

# Esc and Enter in one burst.
e2e_start "$program" --simulate
e2e_wait_text 25 15 "$status_line"
e2e_keys Escape
e2e_wait_text 9 43 "  EXIT PROGRAM?   "
e2e_keys Down
e2e_wait_colours 12 43 "$(e2e_repeat r 18)"
e2e_keys Escape Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"

# "1", Esc, "5" in one burst into the tare entry.
e2e_start "$program" --simulate
e2e_wait_text 25 15 "$status_line"
e2e_keys Down Down Down Enter
e2e_wait_text 3 20 " PART COUNT DEMAND"
e2e_keys Down Down Enter
e2e_wait_text 17 29 "Enter Manual Tare Weight"
e2e_keys 1 Escape 5
e2e_until '[ "$(e2e_row 17 29 24)" != "Enter Manual Tare Weight" ]' ||
  fail "the tare entry stayed open after 1, Esc, 5"
e2e_until '[ "$(e2e_tmux display -p "#{cursor_flag}")" = 0 ]' || fail "cursor still shown"
e2e_expect_eq "$(e2e_row 19 38 2)" "  " "nothing of the entry left"

# A paste of 3,000 characters into the terminal mode.
e2e_start "$program" --simulate --log "$logs/traffic.log"
e2e_wait_text 25 15 "$status_line"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
pasted=$(for _ in $(seq 300); do printf '0123456789'; done)
e2e_tmux set-buffer "$pasted"
e2e_tmux paste-buffer
# A log line: wall-clock time, monotonic seconds, TX, the count, | hex | text.
sent() { awk '$3 == "TX" { n += $4 } END { print n + 0 }' "$logs/traffic.log"; }
e2e_until '[ "$(sent)" -ge 3000 ]' || fail "the instrument got $(sent) of 3000 pasted bytes"
e2e_expect_eq "$(sent)" 3000 "bytes sent for the paste"
e2e_expect_eq "$(awk '$3 == "TX" { printf "%s", $NF }' "$logs/traffic.log")" "$pasted" "the paste as sent"
echo PASS
