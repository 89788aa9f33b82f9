# shellcheck shell=bash disable=SC2016  # conditions are passed on unexpanded, on purpose
# Helpers for the end-to-end tests of network ports: a free TCP port on the
# loopback, ser2net as an RFC 2217 server in front of a pseudo-terminal, and
# scalesim serving on a TCP port. Source lib.sh and sim_lib.sh first.

NET_S2N_PID=""
NET_LISTEN_PID=""
NET_URL=""

net_cleanup() {
  [ -n "$NET_S2N_PID" ] && kill -KILL "$NET_S2N_PID" 2>/dev/null
  [ -n "$NET_LISTEN_PID" ] && kill "$NET_LISTEN_PID" 2>/dev/null
  sim_cleanup
}
trap net_cleanup EXIT

# A TCP port of 127.0.0.1 that nothing listens on.
net_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Succeeds once something listens on 127.0.0.1:PORT (read from /proc, so the
# check itself is no client).
net_listening() {
  grep -q "0100007F:$(printf '%04X' "$1") 00000000:0000 0A" /proc/net/tcp
}

# net_ser2net_start DEVICE: ser2net serving DEVICE as RFC 2217 on a free
# port; its URL in NET_URL, the process in NET_S2N_PID.
net_ser2net_start() {
  local ser2net
  ser2net=$(e2e_peer ser2net) || fail "ser2net is not installed (scripts/deps.sh installs it)"
  net_ser2net_stop
  local port
  port=$(net_free_port)
  printf '%s\n' "connection: &com1" \
    "  accepter: telnet(rfc2217),tcp,127.0.0.1,$port" \
    "  connector: serialdev,$1,9600n81,local" >"$SIM_DIR/ser2net.yaml"
  "$ser2net" -n -c "$SIM_DIR/ser2net.yaml" -P "$SIM_DIR/ser2net.pid" >"$SIM_DIR/ser2net.log" 2>&1 &
  NET_S2N_PID=$!
  e2e_until "net_listening $port" || fail "ser2net does not listen on $port"
  NET_URL="rfc2217://127.0.0.1:$port"
}

net_ser2net_stop() {
  if [ -n "$NET_S2N_PID" ]; then
    kill -KILL "$NET_S2N_PID" 2>/dev/null
    wait "$NET_S2N_PID" 2>/dev/null
  fi
  NET_S2N_PID=""
}

# net_listen_start SCALESIM INSTRUMENT [ARGS...]: scalesim serving INSTRUMENT
# raw on a free port; its URL in NET_URL.
net_listen_start() {
  local sim=$1
  shift
  [ -n "$NET_LISTEN_PID" ] && kill "$NET_LISTEN_PID" 2>/dev/null
  rm -f "$SIM_DIR/listen.out"
  "$sim" --listen 127.0.0.1:0 --instrument "$@" >"$SIM_DIR/listen.out" 2>&1 &
  NET_LISTEN_PID=$!
  e2e_until '[ -s "$SIM_DIR/listen.out" ]' || fail "scalesim printed no address"
  NET_URL="tcp://$(head -n 1 "$SIM_DIR/listen.out")"
}
