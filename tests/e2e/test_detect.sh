#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# scaledemo detect against scalesim at settings of its own (--line) on a real
# pseudo-terminal: the settings found alone on stdout's last line and the
# table on stderr; a host port found by its status answer, as JSON; nothing
# sent; a raw TCP port refused; the instrument gone in the middle.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
program=$1
scalesim=${2:?scalesim path}

for line in 4800,O,7,1 19200,N,8,1 1200,E,7,2 2400,N,7,1; do
  sim_start "$scalesim" continuous --line "$line"
  rc=0
  found=$("$program" detect "$SIM_PTY" 2>"$E2E_DIR/table") || rc=$?
  want=${line%,*},1 # one stop bit reads two
  e2e_expect_eq "$rc" 0 "detect's status at $line ($(cat "$E2E_DIR/table"))"
  e2e_expect_eq "$found" "$want" "what stdout holds at $line"
  grep -q "^found $want in .* s: .*continuous frame" "$E2E_DIR/table" ||
    fail "no table row for $want: $(cat "$E2E_DIR/table")"
  grep -q "1 and 2 stop bits read alike" "$E2E_DIR/table" || fail "the stop bits are not named"
done

sim_start "$scalesim" host --line 9600,O,7,1 --address 3
json=$("$program" detect "$SIM_PTY" --probe host --address 3 --format json) ||
  fail "detect --probe host: status $?"
e2e_expect_eq "$(jq -r .found <<<"$json")" "9600,O,7,1" "the JSON's settings"
e2e_expect_eq "$(jq -r '.candidate.evidence.host_responses > 0' <<<"$json")" "true" "the answer"
e2e_expect_eq "$(jq -r '.listens | length > 0' <<<"$json")" "true" "the listens"

sim_start "$scalesim" indicator --line 9600,E,7,1
rc=0
"$program" detect "$SIM_PTY" --seconds 2 >"$E2E_DIR/out" 2>"$E2E_DIR/err" || rc=$?
e2e_expect_eq "$rc" 1 "nothing sent"
grep -qF "scaledemo detect: nothing received in 2 s: is the instrument sending? (continuous output off? press Print)" \
  "$E2E_DIR/err" || fail "nothing sent: $(cat "$E2E_DIR/err")"
e2e_expect_eq "$(cat "$E2E_DIR/out")" "" "stdout when nothing was found"

rc=0
"$program" detect tcp://127.0.0.1:9 2>"$E2E_DIR/err" || rc=$?
e2e_expect_eq "$rc" 2 "a raw TCP port"
grep -q "line settings of a raw TCP port cannot be set from here" "$E2E_DIR/err" ||
  fail "raw TCP: $(cat "$E2E_DIR/err")"

# The instrument goes away in the middle of the search: its pseudo-terminal
# hangs up, and detect ends with the port's fault.
sim_start "$scalesim" indicator --line 9600,E,7,1
"$program" detect "$SIM_PTY" --seconds 30 2>"$E2E_DIR/err" &
detect=$!
trap 'kill $detect 2>/dev/null; sim_cleanup' EXIT
e2e_until '[ -d /proc/$detect ] && [ "$(ls -l /proc/$detect/fd 2>/dev/null | grep -c "$SIM_PTY")" -gt 0 ]' ||
  fail "detect never opened the port"
sim_stop
rc=0
wait "$detect" || rc=$?
e2e_expect_eq "$rc" 3 "the port gone ($(cat "$E2E_DIR/err"))"
grep -q "hang-up" "$E2E_DIR/err" || fail "no hang-up: $(cat "$E2E_DIR/err")"
echo PASS
