# shellcheck shell=bash disable=SC2016  # conditions are passed to e2e_until unexpanded, on purpose
# Helpers for the end-to-end tests of `scaledemo read --mqtt`: a mosquitto of
# the test's own on 127.0.0.1 and a free port, with its own configuration;
# a subscriber standing for the plant's software; and a broker that takes
# the connection and never answers. Source lib.sh, sim_lib.sh, net_lib.sh
# and read_lib.sh first.

MQTT_BROKER_PID=""
MQTT_SUB_PID=""
MQTT_SILENT_PID=""
MQTT_PORT=""
MQTT_TOPIC=""
# Debian puts the broker in /usr/sbin, which is not on a user's PATH.
MQTT_BROKER=""
for candidate in /usr/sbin/mosquitto /usr/local/sbin/mosquitto "$(command -v mosquitto)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then
    MQTT_BROKER=$candidate
    break
  fi
done

mqtt_cleanup() {
  [ "$BASHPID" = "$$" ] || return 0
  mqtt_sub_stop
  mqtt_broker_stop
  [ -n "$MQTT_SILENT_PID" ] && kill "$MQTT_SILENT_PID" 2>/dev/null
  read_cleanup
}
trap mqtt_cleanup EXIT

mqtt_require() {
  [ -n "$MQTT_BROKER" ] || e2e_skip "mosquitto is not installed"
  command -v mosquitto_sub >/dev/null || e2e_skip "mosquitto_sub is not installed"
  command -v jq >/dev/null || e2e_skip "jq is not installed"
}

# mqtt_broker_start [PORT [USER PASSWORD]]: mosquitto on PORT (a free one when
# empty); with USER, only that user with PASSWORD is let in.
mqtt_broker_start() {
  mqtt_broker_stop
  MQTT_PORT=${1:-$(net_free_port)}
  {
    echo "listener $MQTT_PORT 127.0.0.1"
    if [ "${MQTT_PERSIST:-0}" = 1 ]; then # sessions and their messages kept over a restart
      printf '%s\n' "persistence true" "persistence_location $SIM_DIR/" "max_queued_messages 0"
    else
      echo "persistence false"
    fi
    [ "$(id -u)" = 0 ] && echo "user root" # else it changes to a user of its own
    if [ -n "${2:-}" ]; then
      echo "allow_anonymous false"
      echo "password_file $SIM_DIR/passwords"
    else
      echo "allow_anonymous true"
    fi
  } >"$SIM_DIR/mosquitto.conf"
  if [ -n "${2:-}" ]; then
    rm -f "$SIM_DIR/passwords"
    mosquitto_passwd -c -b "$SIM_DIR/passwords" "$2" "$3" >/dev/null 2>&1 ||
      fail "mosquitto_passwd could not make the password file"
  fi
  "$MQTT_BROKER" -c "$SIM_DIR/mosquitto.conf" >>"$SIM_DIR/mosquitto.log" 2>&1 &
  MQTT_BROKER_PID=$!
  e2e_until "net_listening $MQTT_PORT" || fail "mosquitto does not listen: $(cat "$SIM_DIR/mosquitto.log")"
}

mqtt_broker_stop() { e2e_end_process MQTT_BROKER_PID; }

# mqtt_sub_start TOPIC [USER PASSWORD]: a subscriber to TOPIC and
# TOPIC/status, each message as "TOPIC PAYLOAD" in $SIM_DIR/sub.out; ready
# once the broker has sent it the retained marker put on TOPIC/status first.
# With MQTT_SUB_ID, its session (and what comes while it is away) is kept
# by the broker under that id.
mqtt_sub_start() {
  mqtt_sub_stop
  local auth=() session=()
  [ -n "${2:-}" ] && auth=(-u "$2" -P "$3")
  [ -n "${MQTT_SUB_ID:-}" ] && session=(-c -i "$MQTT_SUB_ID")
  mosquitto_pub -h 127.0.0.1 -p "$MQTT_PORT" "${auth[@]}" -q 1 -r -t "$1/status" -m ready ||
    fail "the marker could not be published"
  rm -f "$SIM_DIR/sub.out"
  mosquitto_sub -h 127.0.0.1 -p "$MQTT_PORT" "${auth[@]}" "${session[@]}" -q 1 -v -t "$1" \
    -t "$1/status" >>"$SIM_DIR/sub.out" 2>"$SIM_DIR/sub.err" &
  MQTT_SUB_PID=$!
  MQTT_TOPIC=$1
  e2e_until 'grep -qx "$MQTT_TOPIC/status ready" "$SIM_DIR/sub.out" 2>/dev/null' ||
    fail "the subscriber is not subscribed"
}

mqtt_sub_stop() { e2e_end_process MQTT_SUB_PID; }

# mqtt_lines PATTERN: how many lines the subscriber got that match PATTERN.
mqtt_lines() {
  grep -c -- "$1" "$SIM_DIR/sub.out" 2>/dev/null
}

# mqtt_silent_start: a TCP listener on a free port (MQTT_PORT) that takes
# every connection and never says a word.
mqtt_silent_start() {
  MQTT_PORT=$(net_free_port)
  python3 - "$MQTT_PORT" <<'PY' &
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(8)
held = []
while True:
    held.append(server.accept()[0])
PY
  MQTT_SILENT_PID=$!
  e2e_until "net_listening $MQTT_PORT" || fail "the silent broker does not listen"
}
