#!/usr/bin/env bash
# shellcheck disable=SC2016,SC2034  # e2e_until takes its condition unexpanded
# With the simulated instruments, a command sent just before the mode's menu
# reopens the channel still reaches the instrument: each tare typed in the
# parts counter's manual entry comes back in the printout asked for next, and
# a cleared tare comes back as zero.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

e2e_start "$program" --simulate
e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD"
e2e_keys Down Down Down Enter
e2e_wait_text 3 20 " PART COUNT DEMAND"

# The menu opens on the item last acted on: from the tare entry (item 3) the
# print request is three rows down, and from it the tare entry three rows up.
# The capture throws keys away until its printout has been quiet for a
# second: Up is pressed until it moves the highlight off the print request
# (row 10) onto the sample size entry (row 9).
leave_capture() {
  e2e_until '{ e2e_keys Up; sleep 0.2; [ "$(e2e_colours 9 20 18)" = "$(e2e_repeat r 18)" ]; }' ||
    fail "the menu never came back after the capture"
}

e2e_keys Down Down Enter
for tare in 1.5 2.5 3.5; do
  e2e_wait_text 17 29 "Enter Manual Tare Weight"
  e2e_keys "$tare" Enter
  e2e_wait_text 21 21 "000$tare tare weight sent to Parts Counter"
  e2e_keys Down Down Down Enter
  e2e_wait_text 18 20 "║TARE       ${tare}0 lb"
  leave_capture
  e2e_keys Up Up Enter
done
e2e_wait_text 17 29 "Enter Manual Tare Weight"
e2e_keys Escape
e2e_wait_text 17 29 "                        "
# Clear To Home is item 1, two rows up; the print request five rows down from it.
e2e_keys Up Up Enter Down Down Down Down Down Enter
e2e_wait_text 18 20 "║TARE       0.00 lb"
leave_capture
echo PASS
