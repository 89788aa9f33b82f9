#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# COM1 as a raw TCP stream to scalesim --listen: the remote display decodes
# the continuous indicator's frames, the terminal mode echoes through it; a
# closed port is "CAN'T OPEN COM PORT" with the system's reason in the log; a
# connect that never completes keeps the keyboard live and gives up after
# 3 s; a malformed port is refused at start.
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

net_listen_start "$sim" continuous
e2e_start "$program" --com1 "$NET_URL" --log "$log"
e2e_wait_text 25 15 "$status"
e2e_keys Down Enter
e2e_wait_text 4 23 "BALVOR SCALE CONTINUOUS FORMAT DEMO"
e2e_until '[[ "$(e2e_row 12 27 8)" =~ ^\ [0-9]{4}\.[0-9]{2}$ ]]' || fail "no weight shown"
first=$(e2e_row 12 27 8)
e2e_until '[ "$(e2e_row 12 27 8)" != "$first" ]' || fail "the weight never changed from $first"
e2e_keys Escape
e2e_wait_colours 6 32 "$(e2e_repeat r 18)"
grep -q "NET COM1 ($NET_URL) connected to 127.0.0.1 port " "$log" || fail "no network open in the log"
if grep -q "RFC2217" "$log"; then fail "settings sent over a raw stream"; fi

net_listen_start "$sim" echo
e2e_start "$program" --com1 "$NET_URL"
e2e_wait_text 25 15 "$status"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
e2e_keys Q
e2e_wait_text 10 4 "51"
e2e_wait_text 10 61 "Q"
e2e_keys Escape
e2e_wait_colours 5 32 "$(e2e_repeat r 18)"

# A closed port: refused by the system, shown as the open failure.
closed=$(net_free_port)
e2e_start "$program" --com1 "tcp://127.0.0.1:$closed" --log "$log"
e2e_wait_text 25 15 "$status"
e2e_keys Enter
e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
e2e_wait_text 25 15 "$status"
grep -q "FAULT 68 COM1 (tcp://127.0.0.1:$closed): cannot connect to 127.0.0.1 port $closed (Connection refused)" "$log" ||
  fail "no reason in the log: $(tail -n 3 "$log")"
# A connect that never completes (a listener whose queue is full): the
# screen and the keyboard stay live, Esc goes back to the main menu at once,
# and left alone the connect gives up after 3 s, without spinning meanwhile.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(0)
port = s.getsockname()[1]
fill = [socket.socket() for _ in range(2)]
for f in fill:
    f.setblocking(False)
    try: f.connect(("127.0.0.1", port))
    except BlockingIOError: pass
print(port, flush=True)
time.sleep(60)' >"$SIM_DIR/full.out" &
full_pid=$!
e2e_until '[ -s "$SIM_DIR/full.out" ]' || fail "no full listener"
full=$(head -n 1 "$SIM_DIR/full.out")
e2e_start "$program" --com1 "tcp://127.0.0.1:$full" --log "$log"
e2e_wait_text 25 15 "$status"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
e2e_keys Escape
e2e_wait_colours 5 32 "$(e2e_repeat r 18)"
e2e_wait_text 3 30 "║     MAIN MENU      ║"
grep -q "open given up (Esc)" "$log" || fail "no give-up in the log"
pid=$(e2e_pid)
ticks=$(cpu_ticks "$pid")
e2e_keys Enter
e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
used=$(($(cpu_ticks "$pid") - ticks))
[ "$used" -le 10 ] || fail "$used ticks of CPU while connecting"
grep -q "cannot connect to 127.0.0.1 port $full (timed out after 3 s)" "$log" ||
  fail "no time-out in the log: $(tail -n 2 "$log")"
kill "$full_pid" 2>/dev/null

# A network port without its port number is refused at start, as a bad option is.
message=$("$program" --com1 tcp://scale-box 2>&1)
code=$?
[ $code = 2 ] || fail "a malformed network port: exit status $code"
[ "$message" = "scaledemo: tcp://scale-box: the port number is missing (HOST:PORT)" ] ||
  fail "a malformed network port: '$message'"
echo PASS
