#!/usr/bin/env bash
# scaledemo --list-ports on a machine with no serial port, and on one whose
# only port is the system console: it says so and ends with status 0. The
# machine is this one with its tty class in sysfs replaced, in a private mount
# namespace of the test's own (nothing outside it sees the change).
if [ -z "${LIST_PORTS_INSIDE:-}" ]; then
  for as in "" "--map-root-user"; do
    # shellcheck disable=SC2086  # no option is no word
    if unshare $as --mount true 2>/dev/null; then
      LIST_PORTS_INSIDE=1 exec unshare $as --mount bash "$0" "$@"
    fi
  done
  echo "SKIP: no private mount namespace here"
  exit 77
fi
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$(realpath "$1")

mount -t tmpfs none /sys/class/tty || e2e_skip "cannot mount over /sys/class/tty"
out=$("$program" --list-ports)
e2e_expect_eq "$?" 0 "status with no port"
e2e_expect_eq "$out" "no serial ports found" "output with no port"

# A UART that is the console, and a virtual terminal, which is no serial port.
mkdir -p /sys/class/tty/ttyS0/uart /sys/class/tty/tty1 /sys/class/tty/console
ln -s uart /sys/class/tty/ttyS0/device
echo 4 >/sys/class/tty/ttyS0/type
echo "tty0 ttyS0" >/sys/class/tty/console/active
out=$("$program" --list-ports)
e2e_expect_eq "$?" 0 "status with only the console"
e2e_expect_eq "$(sed -n '$=' <<<"$out")" 2 "lines with only the console"
e2e_expect_eq "$(head -n 1 <<<"$out" | cut -d, -f1)" \
  "/dev/ttyS0: the system console: not for an instrument" "the console's line"
e2e_expect_eq "$(tail -n 1 <<<"$out")" "no serial ports found besides the system console" \
  "the last line with only the console"
echo PASS
