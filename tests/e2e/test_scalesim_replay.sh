#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# scalesim --replay on a pseudo-terminal: the received bytes of a traffic
# log reach the host once it opens its port, in order (their times are the
# replay's unit test's), and what the host sends is printed as TX lines.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1
scalesim=${2:?scalesim path}
: "$program"

log=$E2E_DIR/site.log
printf '%s\n' \
  "2026-12-25T10:00:00.000000+00:00 5.000000 OPEN COM1:9600,E,7,1,CS,DS,CD" \
  "2026-12-25T10:00:00.100000+00:00 5.100000 RX 5 | 02 34 20 20 0D | .4  ." \
  "2026-12-25T10:00:00.200000+00:00 5.200000 TX 1 | 50 | P" \
  "2026-12-25T10:00:01.100000+00:00 6.100000 RX 3 | 7C FF 0D | |.." >"$log"

"$scalesim" --pty --replay "$log" --speed 2 >"$E2E_DIR/sim.out" &
sim=$!
trap 'kill $sim 2>/dev/null; e2e_cleanup' EXIT
e2e_until '[ -s "$E2E_DIR/sim.out" ]' || fail "scalesim printed no path"
pty=$(head -n1 "$E2E_DIR/sim.out")

# The host: opens the port raw at 9600, reads until both bursts came, then
# sends P CR.
python3 - "$pty" >"$E2E_DIR/host.out" <<'PY' || fail "the host side failed"
import os, sys, termios, time, select
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
a = termios.tcgetattr(fd)
a[0] = a[1] = a[3] = 0
a[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
a[4] = a[5] = termios.B9600
termios.tcsetattr(fd, termios.TCSANOW, a)
data = b""
end = time.monotonic() + 10
while len(data) < 8 and time.monotonic() < end:
    r, _, _ = select.select([fd], [], [], 0.1)
    if r:
        data += os.read(fd, 100)
os.write(fd, b"P\r")
print(data.hex())
PY
e2e_expect_eq "$(sed -n 1p "$E2E_DIR/host.out")" "023420200d7cff0d" "the bytes replayed"
e2e_until 'grep -q "TX 2 | 50 0D | P." "$E2E_DIR/sim.out"' || fail "no TX line: $(cat "$E2E_DIR/sim.out")"
echo PASS
