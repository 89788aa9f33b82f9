#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# How scaledemo read ends: its exit status and what it says on stderr for a
# bad command line, a port that cannot be opened or is taken, no reading in
# time; a signal that never cuts a record; a reader that closes the pipe.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sim_lib.sh"
. "$(dirname "$0")/net_lib.sh"
. "$(dirname "$0")/read_lib.sh"
program=$1
scalesim=${2:?scalesim path}
command -v jq >/dev/null || e2e_skip "jq is not installed"

expect_end() { # STATUS STDERR WHAT
  e2e_expect_eq "$READ_STATUS" "$1" "status: $3"
  e2e_expect_eq "$READ_ERR" "$2" "stderr: $3"
}

# Usage errors: 2, one line, nothing on stdout.
read_run "$program"
expect_end 2 "scaledemo read: give the PORT to read, or --simulate (try --help)" "no PORT"
read_run "$program" /dev/null --format xml
expect_end 2 "scaledemo read: --format xml: the format is json or csv" "a bad format"
read_run "$program" --simulate --instrument indicator --stable
expect_end 2 "scaledemo read: --stable: a printout tells no motion; it goes with continuous and host" \
  "--stable on a printout"
read_run "$program" tcp://127.0.0.1 --count 1
e2e_expect_eq "$READ_STATUS" 2 "status: a network port without its port number"
e2e_expect_eq "$READ_OUT" "" "stdout of usage errors"

# A port that cannot be opened: 3, with the device and the system's reason.
read_run "$program" "$SIM_DIR/no-such-port" --count 1
expect_end 3 "scaledemo read: COM1 ($SIM_DIR/no-such-port): cannot open (No such file or directory)" \
  "a missing port"
read_run "$program" "tcp://127.0.0.1:$(net_free_port)" --count 1
e2e_expect_eq "$READ_STATUS" 3 "status: a network port that refuses"
[[ "$READ_ERR" == *"Connection refused"* ]] || fail "stderr of a refused connection: $READ_ERR"

# No reading in time: 1, with what was heard.
peer_start silent
read_run "$program" "$PEER_PTY" --timeout 0.5
expect_end 1 "scaledemo read: $PEER_PTY: no reading in 0.5 s: nothing received" "a silent line"
read_run "$program" "$PEER_PTY" --instrument host --timeout 0.5
expect_end 1 "scaledemo read: $PEER_PTY: no reading in 0.5 s: no answer from address 2" \
  "a host port that does not answer"
peer_start noise
read_run "$program" "$PEER_PTY" --timeout 0.5
expect_end 1 "scaledemo read: $PEER_PTY: no reading in 0.5 s: bytes but no frame" "bytes without STX"

# The port in use by another reader: 3, and the first goes on unharmed.
peer_start frames
read_start "$program" "$PEER_PTY"
e2e_until '[ -s "$SIM_DIR/read.out" ]' || fail "no record from the first reader"
timeout -s KILL 20 "$program" read "$PEER_PTY" --count 1 >"$SIM_DIR/second.out" 2>"$SIM_DIR/second.err"
e2e_expect_eq "$?" 3 "status of a second reader"
grep -q "^scaledemo read: COM1 ($PEER_PTY): " "$SIM_DIR/second.err" || fail "second reader: $(cat "$SIM_DIR/second.err")"

# SIGTERM and SIGINT end a run that reads until a signal: status 0, every
# record whole. The frames come every 50 ms, so each signal meets a stream.
for signal in TERM INT; do
  [ -n "$READ_PID" ] || read_start "$program" "$PEER_PTY"
  e2e_until '[ "$(wc -l <"$SIM_DIR/read.out")" -ge 3 ]' || fail "fewer than 3 records before SIG$signal"
  kill -s "$signal" "$READ_PID"
  read_wait
  expect_end 0 "" "SIG$signal while streaming"
  read_expect_json_lines
done
# With a count of its own, a signal cuts the run short: 128 + the signal.
read_start "$program" "$PEER_PTY" --count 100000
e2e_until '[ -s "$SIM_DIR/read.out" ]' || fail "no record before SIGTERM"
kill -s TERM "$READ_PID"
read_wait
expect_end 143 "" "SIGTERM before the count"
read_expect_json_lines

# A reader that has gone: the command ends at the next record, quietly, and
# leaves nothing behind.
start=$SECONDS
status=$(
  set -o pipefail
  timeout -s KILL 20 "$program" read "$PEER_PTY" 2>"$SIM_DIR/pipe.err" | head -n 1 >"$SIM_DIR/pipe.out"
  echo "${PIPESTATUS[0]}"
)
e2e_expect_eq "$status" 0 "status after head -1"
e2e_expect_eq "$(cat "$SIM_DIR/pipe.err")" "" "stderr after head -1"
jq -e .weight "$SIM_DIR/pipe.out" >/dev/null || fail "head -1 got no record"
((SECONDS - start < 10)) || fail "the command went on after its reader had gone"

# The instrument's end goes away (a USB adapter pulled): 3, with the device
# and what happened, the records before it whole.
read_start "$program" "$PEER_PTY"
e2e_until '[ -s "$SIM_DIR/read.out" ]' || fail "no record before the hang-up"
peer_stop
read_wait
e2e_expect_eq "$READ_STATUS" 3 "status after a hang-up"
e2e_expect_eq "$READ_ERR" "scaledemo read: COM1 ($PEER_PTY): hang-up" "stderr after a hang-up"
read_expect_json_lines
echo PASS
