#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# scalesim on a serial port of its own (here the slave of another scalesim's
# pseudo-terminal): when the far end goes away the port hangs up, and scalesim
# ends with status 1 and the device's reason; its refusals name the device by
# its path (scalesim has no COM ports), a refused number with its range, and
# for a port the user may not open, who may.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
scalesim=${2:?scalesim path}
DEVICE_PID=""
trap '[ -n "$DEVICE_PID" ] && kill "$DEVICE_PID" 2>/dev/null; sim_cleanup' EXIT
user=$(id -un)

# Refusals on the command line: the status and the one line on stderr.
while IFS='|' read -r args status message; do
  # shellcheck disable=SC2086  # the arguments are words
  "$scalesim" $args >/dev/null 2>"$SIM_DIR/err"
  e2e_expect_eq "$?" "$status" "status of scalesim $args"
  e2e_expect_eq "$(cat "$SIM_DIR/err")" "$message" "stderr of scalesim $args"
done <<'CASES'
--pty --frame-rate 0|2|scalesim: --frame-rate 0: from 0.1 to 1000
--pty --address 1|2|scalesim: --address 1: from 2 to 9
--pty --decimal-code 8|2|scalesim: --decimal-code 8: from 0 to 7
--device /dev/scaledemo-none|1|scalesim: /dev/scaledemo-none: cannot open (No such file or directory)
CASES

# A port that nobody but root may open, tried as a user who is not root.
sim_start "$scalesim" echo
chmod 000 "$SIM_PTY"
[ "$user" = root ] && runner=nobody || runner=$user
as_user "$runner" "$scalesim" --device "$SIM_PTY" 2>"$SIM_DIR/err"
e2e_expect_eq "$?" 1 "status for a port the user may not open"
e2e_expect_eq "$(cat "$SIM_DIR/err")" \
  "scalesim: $SIM_PTY: cannot open (Permission denied): only root may open it" \
  "stderr for a port the user may not open"
chmod 600 "$SIM_PTY"

# Served on the port until its far end goes: then status 1 and the reason.
"$scalesim" --device "$SIM_PTY" --instrument echo 2>"$SIM_DIR/device.err" &
DEVICE_PID=$!
# Its descriptors show when it has the port (looking does not touch the port).
holds_port() {
  local fd
  for fd in /proc/"$DEVICE_PID"/fd/*; do
    [ "$(readlink "$fd")" = "$SIM_PTY" ] && return 0
  done
  return 1
}
e2e_until holds_port || fail "scalesim --device never took the port"
kill -0 "$DEVICE_PID" 2>/dev/null || fail "scalesim --device ended early: $(cat "$SIM_DIR/device.err")"
sim_stop # the far end goes away: the port hangs up
e2e_until '! kill -0 "$DEVICE_PID" 2>/dev/null' || fail "scalesim --device still runs after the hang-up"
wait "$DEVICE_PID"
status=$?
DEVICE_PID=""
e2e_expect_eq "$status" 1 "status after the hang-up"
err=$(cat "$SIM_DIR/device.err")
case $err in
  "scalesim: $SIM_PTY: hang-up" | "scalesim: $SIM_PTY: read failed (Input/output error)") ;;
  *) fail "stderr after the hang-up: '$err'" ;;
esac
echo PASS
