#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# COM1 over RFC 2217 to a server of the test's own that never confirms the
# settings and streams telnet commands at full speed while the open is set
# up: the open still gives up 3 s after the connect with "CAN'T OPEN COM
# PORT" and its reason, Esc goes back to the main menu, and SIGTERM ends the
# program with 143 and the terminal's settings as before. A server that turns
# every connection away is tried a few times, not hammered, and named as a
# port in use.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
# shellcheck source=net_lib.sh
. "$(dirname "$0")/net_lib.sh"
program=$1
E2E_TIMEOUT=15
status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
log="$SIM_DIR/traffic.log"

# net_server_start MODE: a server on a free port that, for each connection,
# streams IAC NOP without end ("stream") or closes it at once ("away"),
# counting the connections in $SIM_DIR/connections; it ends by itself after
# 60 s, and the test's end kills it before that.
net_server_start() {
  [ -n "$NET_LISTEN_PID" ] && kill "$NET_LISTEN_PID" 2>/dev/null
  rm -f "$SIM_DIR/server.out" "$SIM_DIR/connections"
  python3 -c '
import socket, sys, threading, time
mode, count = sys.argv[1], sys.argv[2]
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
end = time.monotonic() + 60
n = 0
def stream(c):
    block = b"\xff\xf1" * 32768
    try:
        while time.monotonic() < end: c.sendall(block)
    except OSError: pass
    c.close()
s.settimeout(1)
while time.monotonic() < end:
    try: c, _ = s.accept()
    except socket.timeout: continue
    n += 1
    open(count, "w").write(str(n))
    if mode == "away": c.close()
    else: threading.Thread(target=stream, args=(c,), daemon=True).start()
' "$1" "$SIM_DIR/connections" >"$SIM_DIR/server.out" 2>&1 &
  NET_LISTEN_PID=$!
  e2e_until '[ -s "$SIM_DIR/server.out" ]' || fail "the test's server did not start"
  NET_URL="rfc2217://127.0.0.1:$(head -n 1 "$SIM_DIR/server.out")"
}

net_server_start stream
e2e_start "$program" --com1 "$NET_URL" --log "$log"
e2e_wait_text 25 15 "$status"
e2e_keys Enter
e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
e2e_wait_text 25 15 "$status"
grep -q "FAULT 68 COM1 ($NET_URL): the server did not confirm the line settings within 3 s" "$log" ||
  fail "no reason in the log: $(tail -n 3 "$log")"

# Esc while the server streams: back to the main menu.
e2e_wait_text 3 30 "║     MAIN MENU      ║"
e2e_keys Enter
e2e_until '[ "$(cat "$SIM_DIR/connections" 2>/dev/null)" = 2 ]' || fail "no second connection"
e2e_keys Escape
e2e_wait_text 3 30 "║     MAIN MENU      ║"
e2e_until 'grep -q "open given up (Esc)" "$log"' || fail "no give-up in the log"

# SIGTERM while the server streams: the program ends, the terminal as before.
e2e_keys Enter
e2e_until '[ "$(cat "$SIM_DIR/connections" 2>/dev/null)" = 3 ]' || fail "no third connection"
kill -s TERM "$(e2e_pid)"
e2e_expect_eq "$(e2e_status)" 143 "SIGTERM while the server streams: exit status"
e2e_expect_eq "$(e2e_stty_after)" "$(e2e_stty_before)" "SIGTERM while the server streams: terminal settings"

# A port held by another client: every connection closed at once.
net_server_start away
e2e_start "$program" --com1 "$NET_URL" --log "$log"
e2e_wait_text 25 15 "$status"
e2e_keys Enter
e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
grep -q "FAULT 68 COM1 ($NET_URL): the server closed the connection at once: the port may be in use by another client" "$log" ||
  fail "no reason in the log: $(tail -n 3 "$log")"
tries=$(cat "$SIM_DIR/connections")
[ "$tries" -le 5 ] || fail "$tries connections to a port in use"
echo PASS
