#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# scaledemo read against real lines: a scripted instrument and scalesim on
# pseudo-terminals, scalesim on a raw TCP port, and --simulate, for every
# instrument; the records as a program reading them sees them.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sim_lib.sh"
. "$(dirname "$0")/net_lib.sh"
. "$(dirname "$0")/read_lib.sh"
program=$1
scalesim=${2:?scalesim path}
command -v jq >/dev/null || e2e_skip "jq is not installed"

# A scripted instrument: one record a frame, numbers with the frame's digits.
peer_start frames
read_run "$program" "$PEER_PTY" --count 3
e2e_expect_eq "$READ_STATUS" 0 "status of --count 3"
e2e_expect_eq "$READ_ERR" "" "stderr of --count 3"
read_expect_json_lines
e2e_expect_eq "$(wc -l <"$SIM_DIR/read.out")" 3 "records of --count 3"
first=$(head -n 1 "$SIM_DIR/read.out")
case "$first" in
*'"tare":0.50,"tare_text":"0000.50","unit":"lb","mode":"net"'*) ;;
*) fail "the tare is not written with the frame's digits: $first" ;;
esac
e2e_expect_eq "$(jq -r '.port + " " + .instrument' <<<"$first")" "$PEER_PTY continuous" "port and instrument"
[[ "$(jq -r .time <<<"$first")" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}[+-][0-9]{2}:[0-9]{2}$ ]] ||
  fail "time is no ISO 8601 local time to the microsecond: $first"
# The frames count up: three in a row, none lost or doubled, each weight the
# frame's own digits with the point of code 4.
mapfile -t counts < <(jq -r .raw "$SIM_DIR/read.out" | cut -c8-13)
mapfile -t weights < <(jq -r .weight_text "$SIM_DIR/read.out")
for i in 0 1 2; do
  e2e_expect_eq "${weights[i]}" " ${counts[i]:0:4}.${counts[i]:4:2}" "weight_text of record $i"
  ((i == 0 || 10#${counts[i]} == 10#${counts[i - 1]} + 1)) || fail "the records are not the frames in a row: ${counts[*]}"
done

read_run "$program" "$PEER_PTY" --count 2 --format csv
e2e_expect_eq "$READ_STATUS" 0 "status of --format csv"
e2e_expect_eq "$(head -n 1 "$SIM_DIR/read.out")" \
  "time,instrument,port,weight,weight_text,tare,tare_text,unit,mode,over,motion,print,decimal_code,raw" "CSV header"
e2e_expect_eq "$(wc -l <"$SIM_DIR/read.out")" 3 "CSV rows"
row=$(sed -n 2p "$SIM_DIR/read.out")
[[ "$row" =~ ^[^,]+,continuous,$PEER_PTY,[0-9.]+,\ [0-9]{4}\.[0-9]{2},0\.50,0000\.50,lb,net,false,false,false,4,\\x024!\ [0-9]{6}000050\\x0D$ ]] ||
  fail "CSV row: $row"
peer_stop

# scalesim's instruments on a pseudo-terminal.
sim_start "$scalesim" continuous
read_run "$program" "$SIM_PTY" --count 2 --stable
e2e_expect_eq "$READ_STATUS" 0 "status from scalesim's continuous output"
e2e_expect_eq "$(jq -r '[.instrument, .unit, .motion] | join(" ")' "$SIM_DIR/read.out" | sort -u)" \
  "continuous lb false" "--stable records"
sim_start "$scalesim" indicator
read_run "$program" "$SIM_PTY" --instrument indicator
e2e_expect_eq "$READ_STATUS" 0 "status of a print request"
e2e_expect_eq "$(jq -r '.lines | length' <<<"$READ_OUT")" 3 "printout lines"
e2e_expect_eq "$(jq -r '.lines[0]' <<<"$READ_OUT" | cut -c1-5)" "GROSS" "first printout line"
sim_start "$scalesim" host --address 5
read_run "$program" "$SIM_PTY" --instrument host --address 5 --count 2 --interval 0.5
e2e_expect_eq "$READ_STATUS" 0 "status of host polls"
e2e_expect_eq "$(jq -r '[.address, (.gross|type), (.status|length)] | join(" ")' "$SIM_DIR/read.out" | sort -u)" \
  "5 number 3" "host records"
sim_stop

# scalesim on a raw TCP port.
net_listen_start "$scalesim" continuous
read_run "$program" "$NET_URL" --count 2
e2e_expect_eq "$READ_STATUS" 0 "status over TCP"
e2e_expect_eq "$(jq -r .port "$SIM_DIR/read.out" | sort -u)" "$NET_URL" "port over TCP"
e2e_expect_eq "$(wc -l <"$SIM_DIR/read.out")" 2 "records over TCP"

# --simulate: no line at all, no terminal either (stdin from /dev/null).
for kind in continuous indicator parts-counter host; do
  read_run "$program" --simulate --instrument "$kind" --count 1 </dev/null
  e2e_expect_eq "$READ_STATUS" 0 "status of --simulate --instrument $kind"
  e2e_expect_eq "$(jq -r '.instrument + " " + .port' <<<"$READ_OUT")" "$kind simulated" "--simulate $kind"
done

# --log: the traffic log of the screen program.
read_run "$program" --simulate --count 1 --log "$SIM_DIR/traffic.log"
grep -q " OPEN COM1:9600,E,7,1" "$SIM_DIR/traffic.log" || fail "no OPEN in the traffic log"
grep -q " RX [0-9]* | 02 34 " "$SIM_DIR/traffic.log" || fail "no frame received in the traffic log"
grep -q " CLOSE" "$SIM_DIR/traffic.log" || fail "no CLOSE in the traffic log"
echo PASS
