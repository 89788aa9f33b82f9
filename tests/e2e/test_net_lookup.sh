#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# COM1 named by a host name whose name server never answers (one of the
# test's own, in a private network and mount namespace): the screen and the
# keyboard stay live, Esc goes back to the main menu at once, and left alone
# the open gives up after 3 s with "CAN'T OPEN COM PORT" and the reason in
# the log, without spinning meanwhile and leaving no process behind.
program=$1
if [ -z "${NET_LOOKUP_INSIDE:-}" ]; then
  for as in "" "--map-root-user"; do
    # shellcheck disable=SC2086  # no option is no word
    if unshare $as --mount --net true 2>/dev/null; then
      NET_LOOKUP_INSIDE=1 exec unshare $as --mount --net bash "$0" "$@"
    fi
  done
  echo "SKIP: no private network and mount namespace here"
  exit 77
fi
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
E2E_TIMEOUT=15
status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
log="$SIM_DIR/traffic.log"
# Inside a user namespace of its own the test is root there, whose tmux
# directory in /tmp belongs to the real root: tmux keeps its socket here.
export TMUX_TMPDIR=$SIM_DIR
url="tcp://scale-box.test:4001"

ip link set lo up 2>/dev/null || e2e_skip "no loopback in the private network"
# A lookup the program waited for would hold it up well past every wait below.
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:1\n' >"$SIM_DIR/resolv.conf"
mount --bind "$SIM_DIR/resolv.conf" /etc/resolv.conf 2>/dev/null ||
  e2e_skip "cannot give the namespace a name server of its own"
python3 -c '
import socket
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
u.bind(("127.0.0.1", 53))
t = socket.socket()
t.bind(("127.0.0.1", 53))
t.listen(8)
print("ready", flush=True)
while True:
    u.recvfrom(4096)  # heard, never answered' >"$SIM_DIR/dns.out" 2>&1 &
dns_pid=$!
trap 'kill "$dns_pid" 2>/dev/null; sim_cleanup' EXIT
e2e_until '[ -s "$SIM_DIR/dns.out" ]' || fail "no name server: $(cat "$SIM_DIR/dns.out")"
grep -q ready "$SIM_DIR/dns.out" || e2e_skip "no name server: $(cat "$SIM_DIR/dns.out")"
timeout 2 getent hosts scale-box.test >/dev/null
[ $? = 124 ] || e2e_skip "this system does not ask the name server for scale-box.test"

# No child of the program is left: no lookup process, not even a zombie.
children() {
  cat /proc/"$1"/task/*/children 2>/dev/null
}

e2e_start "$program" --com1 "$url" --log "$log"
e2e_wait_text 25 15 "$status"
pid=$(e2e_pid)
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
[ -n "$(children "$pid")" ] || fail "no lookup under way"
e2e_keys Escape
e2e_wait_colours 5 32 "$(e2e_repeat r 18)"
e2e_wait_text 3 30 "║     MAIN MENU      ║"
grep -q "open given up (Esc)" "$log" || fail "no give-up in the log"
[ -z "$(children "$pid")" ] || fail "a lookup process was left: $(children "$pid")"

ticks=$(cpu_ticks "$pid")
e2e_keys Enter
e2e_wait_text 13 1 "CAN'T OPEN COM PORT"
used=$(($(cpu_ticks "$pid") - ticks))
[ "$used" -le 10 ] || fail "$used ticks of CPU while looking up"
grep -q "FAULT 68 COM1 ($url): cannot find scale-box.test (timed out after 3 s)" "$log" ||
  fail "no time-out in the log: $(tail -n 2 "$log")"
[ -z "$(children "$pid")" ] || fail "a lookup process was left: $(children "$pid")"
e2e_keys Escape
echo "PASS"
