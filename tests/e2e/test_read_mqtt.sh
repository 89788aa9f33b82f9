#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# scaledemo read --mqtt against a real mosquitto of the test's own: every
# record arrives in order between "online" and "offline"; a killed command
# leaves "offline" as its last will; a broker that comes late gets the kept
# records; the user and password from a file or the environment, a refused
# one ending with status 3; a broker that never answers ends at --timeout
# with status 1 and what was not delivered; bad command lines are 2.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sim_lib.sh"
. "$(dirname "$0")/net_lib.sh"
. "$(dirname "$0")/read_lib.sh"
. "$(dirname "$0")/mqtt_lib.sh"
program=$1
mqtt_require

records_in_order() { # COUNT TOPIC: the subscriber's records are COUNT whole JSON objects, oldest first
  grep "^$2 " "$SIM_DIR/sub.out" | cut -d' ' -f2- >"$SIM_DIR/records"
  e2e_expect_eq "$(wc -l <"$SIM_DIR/records")" "$1" "records on $2"
  jq -e -s 'all(type == "object") and (map(.time) == (map(.time) | sort))' \
    "$SIM_DIR/records" >/dev/null || fail "records not whole or not in order: $(cat "$SIM_DIR/records")"
}

# Every record, in order, between online and offline; nothing on stdout.
mqtt_broker_start
mqtt_sub_start plant/scale1
# --timeout 30: the command must end when the last record is acknowledged,
# not when the time is up (read_run kills it at 20 s).
read_run "$program" --simulate --count 20 --timeout 30 --mqtt "mqtt://127.0.0.1:$MQTT_PORT/plant/scale1"
e2e_expect_eq "$READ_STATUS" 0 "status of a delivered count"
e2e_expect_eq "$READ_OUT" "" "stdout with --mqtt"
e2e_expect_eq "$READ_ERR" "scaledemo read: connected to 127.0.0.1:$MQTT_PORT, publishing to plant/scale1" \
  "stderr of a delivered count"
e2e_until '[ "$(mqtt_lines offline)" = 1 ]' || fail "no offline: $(cat "$SIM_DIR/sub.out")"
records_in_order 20 plant/scale1
e2e_expect_eq "$(grep -v '^plant/scale1 ' "$SIM_DIR/sub.out" | tr '\n' ' ')" \
  "plant/scale1/status ready plant/scale1/status online plant/scale1/status offline " "the status"

# A line at full speed, faster than the broker acknowledges, with a small
# queue: the line waits for the broker, and no record is dropped. The line
# starts once the command is connected: before that the queue keeps what the
# line brings and drops the oldest, as it does for a broker not there yet, and
# how much comes by then is the machine's scheduling.
python3 - "$SIM_DIR/flood.tty" "$SIM_DIR/flood.go" <<'PY' &
import os, sys, time, tty
master, slave = os.openpty()
tty.setraw(slave)
with open(sys.argv[1], "w") as out:
    out.write(os.ttyname(slave) + "\n")
for _ in range(2000):
    if os.path.exists(sys.argv[2]):
        break
    time.sleep(0.01)
n = 0
while True:
    frames = []
    for _ in range(64):
        n = n % 999999 + 1
        frames.append(b"\x024! %06d000050\r" % n)
    os.write(master, b"".join(frames))
PY
flood_pid=$!
e2e_until '[ -s "$SIM_DIR/flood.tty" ]' || fail "the flood's line printed no path"
mqtt_sub_start plant/flood
read_start "$program" "$(cat "$SIM_DIR/flood.tty")" --count 3000 --mqtt-queue 50 \
  --mqtt "mqtt://127.0.0.1:$MQTT_PORT/plant/flood"
e2e_until 'grep -q "connected to" "$SIM_DIR/read.err"' || fail "the flood's command did not connect"
: >"$SIM_DIR/flood.go"
read_wait
kill "$flood_pid"
e2e_expect_eq "$READ_STATUS" 0 "status of a flood: $READ_ERR"
e2e_until '[ "$(mqtt_lines "^plant/flood/status offline")" = 1 ]' || fail "no offline after the flood"
grep "^plant/flood " "$SIM_DIR/sub.out" | cut -d' ' -f2- >"$SIM_DIR/records"
e2e_expect_eq "$(wc -l <"$SIM_DIR/records")" 3000 "records of the flood"
jq -e -s 'map(.weight) as $w | [range(1; $w | length)] | all($w[.] > $w[. - 1])' \
  "$SIM_DIR/records" >/dev/null || fail "the flood's records are not in the line's order"

# A killed command: the broker gives its last will, retained.
mqtt_sub_start plant/scale2
read_start "$program" --simulate --mqtt "MQTT://127.0.0.1:$MQTT_PORT/plant/scale2"
e2e_until '[ "$(mqtt_lines "^plant/scale2 ")" -ge 3 ]' || fail "no records before the kill"
{
  kill -KILL "$READ_PID"
  wait "$READ_PID"
} 2>/dev/null # the shell's word of the killed job
READ_PID=""
e2e_until '[ "$(mqtt_lines "^plant/scale2/status offline")" = 1 ]' || fail "no last will: $(cat "$SIM_DIR/sub.out")"
e2e_expect_eq "$(mosquitto_sub -h 127.0.0.1 -p "$MQTT_PORT" -t plant/scale2/status -C 1 -W 5)" offline \
  "the retained status after the kill"

# A broker not there at the start: the command keeps trying, says so once,
# and sends the kept records when it comes.
# The plant's session is made first and kept by the broker over its
# restart, so that it gets what comes before it is back.
MQTT_PERSIST=1 mqtt_broker_start
port=$MQTT_PORT
MQTT_SUB_ID=plant mqtt_sub_start late
mqtt_sub_stop
mqtt_broker_stop
read_start "$program" --simulate --count 10 --timeout 20 --mqtt "mqtt://127.0.0.1:$port/late"
e2e_until 'grep -q "cannot reach" "$SIM_DIR/read.err"' || fail "no word of the missing broker"
MQTT_PERSIST=1 mqtt_broker_start "$port"
MQTT_SUB_ID=plant mqtt_sub_start late
read_wait
e2e_expect_eq "$READ_STATUS" 0 "status once the broker came"
# How many were kept depends on when the broker came: what was read by then.
[[ "$READ_ERR" =~ ^"scaledemo read: cannot reach the broker at 127.0.0.1:$port (Connection refused); trying again, records are kept (up to 10000)
scaledemo read: connected to 127.0.0.1:$port, publishing to late ("([0-9]+)" record"s?" kept to send)"$ ]] ||
  fail "stderr of a broker that came late: $READ_ERR"
e2e_until '[ "$(mqtt_lines "^late/status offline")" = 1 ]' || fail "no offline: $(cat "$SIM_DIR/sub.out")"
records_in_order 10 late

# The user and the password: from a file or the environment, never shown.
secret='weigh-4-real'
mqtt_broker_start "" plant "$secret"
mqtt_sub_start auth plant "$secret"
printf '%s\n' "$secret" >"$SIM_DIR/password"
printf 'wrong-one\n' >"$SIM_DIR/wrong"
url="mqtt://127.0.0.1:$MQTT_PORT/auth"
refused="scaledemo read: the broker refused the connection: Connection Refused: not authorised."
while IFS='|' read -r environment args status stderr what; do
  read -ra words <<<"$args"
  if [ -n "$environment" ]; then
    export SCALEDEMO_MQTT_PASSWORD=$environment
  else
    unset SCALEDEMO_MQTT_PASSWORD
  fi
  read_run "$program" --simulate --count 2 --timeout 5 --mqtt "$url" "${words[@]}"
  e2e_expect_eq "$READ_STATUS" "$status" "status: $what"
  [ "$status" = 0 ] || e2e_expect_eq "$READ_ERR" "$stderr" "stderr: $what"
  [[ "$READ_ERR" != *"$secret"* && "$READ_ERR" != *wrong-one* ]] || fail "a password shown: $what"
done <<EOF_CASES
|--mqtt-user plant --mqtt-password-file $SIM_DIR/password|0||the password from a file
$secret|--mqtt-user plant|0||the password from the environment
$secret|--mqtt-user plant --mqtt-password-file $SIM_DIR/wrong|3|$refused|a wrong password from a file
wrong-one|--mqtt-user plant|3|$refused|a wrong password from the environment
|--mqtt-user nobody|3|$refused|a user without a password
$secret||3|$refused|no user
EOF_CASES
unset SCALEDEMO_MQTT_PASSWORD
e2e_until '[ "$(mqtt_lines "^auth ")" = 4 ]' || fail "the accepted runs' records: $(cat "$SIM_DIR/sub.out")"
mqtt_sub_stop
mqtt_broker_stop

# A broker that takes the connection and never answers: the command keeps
# trying, says so, and gives up --timeout after the last record.
mqtt_silent_start
read_run "$program" --simulate --count 3 --timeout 7 --mqtt "mqtt://127.0.0.1:$MQTT_PORT/t"
e2e_expect_eq "$READ_STATUS" 1 "status with a silent broker"
e2e_expect_eq "$READ_ERR" "scaledemo read: cannot reach the broker at 127.0.0.1:$MQTT_PORT (the broker did not answer the connection in 5 s); trying again, records are kept (up to 10000)
scaledemo read: 3 records not acknowledged by the broker at 127.0.0.1:$MQTT_PORT (the broker did not answer the connection in 5 s)" \
  "stderr with a silent broker"

# A queue too small for a broker that is not there: the oldest records go,
# and the command ends with status 1 and how many did not reach the broker.
port=$(net_free_port)
read_run "$program" --simulate --count 8 --timeout 1 --mqtt-queue 3 --mqtt "mqtt://127.0.0.1:$port/t"
e2e_expect_eq "$READ_STATUS" 1 "status with a full queue"
e2e_expect_eq "$READ_ERR" "scaledemo read: cannot reach the broker at 127.0.0.1:$port (Connection refused); trying again, records are kept (up to 3)
scaledemo read: the queue is full (3 records): the oldest records are dropped
scaledemo read: 3 records not acknowledged by the broker at 127.0.0.1:$port (Connection refused); 5 records dropped while the queue was full" \
  "stderr with a full queue"

# Bad command lines: 2, one line, and a password given on it never repeated.
while IFS='|' read -r args stderr; do
  read -ra words <<<"$args"
  read_run "$program" --simulate --count 1 "${words[@]}"
  e2e_expect_eq "$READ_STATUS" 2 "status: $args"
  e2e_expect_eq "$READ_ERR" "scaledemo read: $stderr" "stderr: $args"
done <<'EOF_CASES'
--mqtt mqtt://broker|--mqtt mqtt://broker: the topic is missing (mqtt://HOST[:PORT]/TOPIC)
--mqtt mqtt://broker/plant/#|--mqtt mqtt://broker/plant/#: a topic to publish to has no wildcards (+ #): plant/#
--mqtt http://broker/t|--mqtt http://broker/t: not a broker's URL (mqtt://HOST[:PORT]/TOPIC or mqtts://HOST[:PORT]/TOPIC): http://broker/t
--mqtt mqtt://broker:70000/t|--mqtt mqtt://broker:70000/t: not a port number: 70000
--mqtt mqtt://u:hunter2@broker/t|--mqtt mqtt://u:hunter2@broker/t: no user name or password in the URL: give --mqtt-user and --mqtt-password-file
--mqtt mqtt://broker/t --mqtt-password hunter2|--mqtt-password: a password is never taken from the command line; give --mqtt-password-file FILE or set SCALEDEMO_MQTT_PASSWORD
--mqtt mqtt://broker/t --mqtt-passwd=hunter2|unknown option: --mqtt-passwd (try --help)
--mqtt-user plant|--mqtt-user goes with --mqtt URL
--mqtt mqtt://broker/t --mqtt-password-file f|--mqtt-password-file goes with --mqtt-user
--mqtt mqtt://broker/t --mqtt-ca ca.pem|--mqtt-ca goes with an mqtts:// URL
--mqtt mqtts://broker/t --mqtt-ca /nonexistent/ca.pem|--mqtt-ca: cannot read /nonexistent/ca.pem: No such file or directory
--mqtt mqtt://broker/t --mqtt-queue 0|--mqtt-queue 0: give a number of records, 1 to 1000000
--mqtt mqtt://broker/t --format csv|--format csv: the broker is sent each record as a JSON object
EOF_CASES
echo "PASS"
