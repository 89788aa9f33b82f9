#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# COM1 over RFC 2217 through a real ser2net in front of scalesim's
# pseudo-terminal: the settings the setup mode chose are on the pty's line
# (speed, stop bits, PARODD: what a pty keeps), every mode works end to end,
# the traffic log records the network open and the settings exchanged, and
# ser2net stopped mid-stream is the line error message and the restart.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
# shellcheck source=net_lib.sh
. "$(dirname "$0")/net_lib.sh"
program=$1
sim=$2
E2E_TIMEOUT=15
status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
log="$SIM_DIR/traffic.log"

# Setup: 1200 baud, odd parity, 2 stop bits; then the terminal mode opens the
# channel, and ser2net has set the pty's line as chosen.
sim_start "$sim" echo
net_ser2net_start "$SIM_PTY"
e2e_start "$program" --com1 "$NET_URL" --log "$log"
e2e_wait_text 25 15 "$status"
e2e_keys Down Down Down Down Down Enter
e2e_wait_text 9 27 "    SETUP MENU    "
e2e_keys Enter Up Up Up Enter
e2e_wait_text 25 15 "COM1:1200,E,7,1,CS,DS,CD"
e2e_keys Down Enter Down Enter
e2e_wait_text 25 15 "COM1:1200,O,7,1,CS,DS,CD"
e2e_keys Down Down Enter Down Enter
e2e_wait_text 25 15 "COM1:1200,O,7,2,CS,DS,CD"
e2e_keys Escape Up Up Up Up Up
e2e_wait_colours 5 32 "$(e2e_repeat r 18)"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
e2e_until 'grep -q " OPEN COM1:1200,O,7,2" "$log"' || fail "no open in the log"
line=$(stty -F "$SIM_PTY" -a) || fail "cannot read the pty's settings"
[[ "$line" == *"speed 1200 baud"* ]] || fail "pty speed: $line"
[[ "$line" == *" parodd "* ]] || fail "pty parity not odd: $line"
[[ "$line" == *" cstopb "* ]] || fail "pty not at 2 stop bits: $line"
e2e_keys Z
e2e_wait_text 10 4 "5A"
e2e_wait_text 10 61 "Z"
grep -q "NET COM1 ($NET_URL) connected to 127.0.0.1 port " "$log" || fail "no network open in the log"
grep -q "RFC2217 sent: baud 1200, data bits 7, parity O, stop bits 2, flow control none, DTR on, RTS on" "$log" ||
  fail "no settings sent in the log"
grep -q "RFC2217 server set parity O" "$log" || fail "no settings answered in the log"
e2e_keys Escape
e2e_wait_colours 5 32 "$(e2e_repeat r 18)"

# Every mode through ser2net, each against the instrument it demonstrates.
# instrument | keys into the mode | row | column | text it then shows
cases=(
  "continuous|Enter|10|4|02"
  "continuous|Down Enter|16|15|LB      KG    GROSS"
  "indicator|Down Down Enter Down Down Enter|17|21|GROSS"
  "parts-counter|Down Down Down Enter Down Down Down Down Down Enter|21|21|COUNT"
  "host|Down Down Down Down Enter Down Down Down Down Down Down Enter|17|28|Displayed Weight:"
)
for case in "${cases[@]}"; do
  IFS='|' read -r instrument keys row column text <<<"$case"
  sim_start "$sim" "$instrument"
  net_ser2net_start "$SIM_PTY"
  e2e_start "$program" --com1 "$NET_URL"
  e2e_wait_text 25 15 "$status"
  for key in $keys; do e2e_keys "$key"; done
  e2e_wait_text "$row" "$column" "$text"
done
# The host monitor shows live weights through the network.
weight=$(e2e_row 17 46 8)
e2e_until '[ "$(e2e_row 17 46 8)" != "$weight" ]' || fail "the weight never changed from $weight"

# ser2net stopped mid-stream: the line error message, the restart, no spin.
pid=$(e2e_pid)
net_ser2net_stop
e2e_wait_text 13 1 "CHECK SCALE, DEVICE I/O OR BAUD RATE ERROR"
e2e_wait_text 25 15 "$status"
e2e_wait_text 3 30 "║     MAIN MENU      ║"
ticks=$(cpu_ticks "$pid")
sleep 2
used=$(($(cpu_ticks "$pid") - ticks))
[ "$used" -le 10 ] || fail "$used ticks of CPU in 2 s after ser2net stopped"
echo PASS
