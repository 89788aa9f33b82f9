#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# scaledemo detect over RFC 2217 through a real ser2net in front of
# scalesim's pseudo-terminal: each candidate is set on the far port through
# the COM-PORT option (ser2net sets the pty, scalesim reads it there), and
# the instrument's own settings are found.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=sim_lib.sh
. "$(dirname "$0")/sim_lib.sh"
# shellcheck source=net_lib.sh
. "$(dirname "$0")/net_lib.sh"
program=$1
sim=${2:?scalesim path}
# Debian puts ser2net where a user's PATH does not look.
PATH=$PATH:/usr/sbin
command -v ser2net >/dev/null || e2e_skip "ser2net is not installed"

for line in 4800,O,7,1 19200,N,8,1 9600,E,7,1; do
  sim_start "$sim" continuous --line "$line"
  net_ser2net_start "$SIM_PTY"
  rc=0
  found=$("$program" detect "$NET_URL" 2>"$E2E_DIR/table") || rc=$?
  e2e_expect_eq "$rc" 0 "detect over RFC 2217 at $line ($(cat "$E2E_DIR/table"; cat "$SIM_DIR/ser2net.log"; cat "$SIM_DIR/ser2net.yaml"))"
  e2e_expect_eq "$found" "$line" "the settings found over RFC 2217"
  # More than one candidate was set on the far port, none by a reopen.
  [ "$(grep -c " 8N1 " "$E2E_DIR/table")" -ge 1 ] || fail "no listens: $(cat "$E2E_DIR/table")"
done
echo PASS
