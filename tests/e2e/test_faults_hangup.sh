#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# The instrument side hangs up (scalesim killed) in each mode: the program
# says "CHECK SCALE, DEVICE I/O OR BAUD RATE ERROR" at row 13, column 1, on
# a blank screen, shows the start screen again about 2 s later, and neither
# hangs nor spins meanwhile. A mode that only waits in its menu reads nothing,
# so there the message comes with the next command it sends. With scalesim
# gone its pseudo-terminal is gone too: a mode entered after the restart
# cannot open COM1.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
program=$1
sim=$2

status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
io_error="CHECK SCALE, DEVICE I/O OR BAUD RATE ERROR"
blank=$(printf '%80s' '')
ticks_per_second=$(getconf CLK_TCK)

# mode | instrument | keys into the mode | row | column | text shown once it runs | keys after the hang-up
cases=(
  "terminal mode|echo|Enter|3|30|TERMINAL EMULATOR MODE|"
  "remote display|continuous|Down Enter|16|15|LB      KG    GROSS|"
  "indicator print capture|indicator|Down Down Enter Down Down Enter|15|20|║            POLLING FOR DATA            ║|"
  "parts counter menu|parts-counter|Down Down Down Enter|3|18|║  PART COUNT DEMAND ║|Enter"
  "host weight and status monitor|host|Down Down Down Down Enter Down Down Down Down Down Down Enter|17|25|║  Displayed Weight:|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r mode instrument keys row column text after <<<"$case"
  sim_start "$sim" "$instrument"
  # COM1 is a link of this test's own to the pty: a pty number freed by the
  # hang-up may be handed at once to another test's pty, a removed link not.
  ln -sfn "$SIM_PTY" "$SIM_DIR/com1"
  e2e_start "$program" --com1 "$SIM_DIR/com1"
  e2e_wait_text 25 15 "$status"
  for key in $keys; do e2e_keys "$key"; done
  e2e_wait_text "$row" "$column" "$text"
  pid=$(e2e_pid)

  sim_stop
  for key in $after; do e2e_keys "$key"; done
  e2e_wait_text 13 1 "$io_error"
  shown=$SECONDS
  ticks=$(cpu_ticks "$pid")
  for ((r = 1; r <= 25; r++)); do
    [ $r = 13 ] && continue
    e2e_expect_eq "$(e2e_row $r)" "$blank" "$mode: row $r during the message"
  done
  e2e_wait_text 25 15 "$status"
  e2e_wait_text 3 30 "║     MAIN MENU      ║"
  elapsed=$((SECONDS - shown))
  [ $elapsed -le 4 ] || fail "$mode: the start screen came $elapsed s after the message"
  [ "$(e2e_row 13 1 42)" != "$io_error" ] || fail "$mode: the message stayed"
  # The rest of 3 s after the message: the pause and the idle main menu.
  sleep 3
  used=$(($(cpu_ticks "$pid") - ticks))
  [ $((used * 100)) -le $((ticks_per_second * 3 * 5)) ] ||
    fail "$mode: $used ticks of CPU in 3 s after the hang-up"

  if [ "$mode" = "terminal mode" ]; then
    # The pseudo-terminal went with scalesim: COM1 cannot be opened now.
    rm -f "$SIM_DIR/com1"
    e2e_keys Enter
    e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
    e2e_wait_text 25 15 "$status"
  fi
done
echo PASS
