#!/usr/bin/env bash
# The bash completion of a port, as bash-completion runs it, on a machine of
# the test's own (a sysfs and /dev laid out as the kernel lays them out, in a
# scratch folder): after --com1, --com2 (also as --com2=) and --device it
# offers the serial ports the port list shows but the console, the stable
# by-id names and the pseudo-terminals; never /dev/tty, the virtual terminals
# or a registered node with no UART behind it.
# Usage: test_completion.sh COMPLETION_FILE
set -u
export LC_ALL=C # the order the expected lists are written in
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
completions=/usr/share/bash-completion/bash_completion
[ -r "$completions" ] || { echo "SKIP: bash-completion is not installed"; exit 77; }

sys=$work/sys dev=$work/dev
tty() {  # NAME [UART_TYPE]: a tty with a device behind it, and its node
  mkdir -p "$sys/class/tty/$1" "$sys/devices/$1"
  ln -s "$sys/devices/$1" "$sys/class/tty/$1/device"
  [ -n "${2:-}" ] && echo "$2" >"$sys/class/tty/$1/type"
  : >"$dev/$1"
}
mkdir -p "$sys/class/tty/console" "$dev/pts" "$dev/serial/by-id"
tty ttyS0 4 # the console
tty ttyS1 0 # registered, no UART
tty ttyS2 4
tty ttyUSB0
tty ttyACM0
for virtual in tty tty0 tty1 tty63 console ptmx; do
  mkdir -p "$sys/class/tty/$virtual"
  : >"$dev/$virtual"
done
echo "tty0 ttyS0" >"$sys/class/tty/console/active"
: >"$dev/pts/0"
: >"$dev/pts/3"
: >"$dev/pts/ptmx"
ln -s ../../ttyUSB0 "$dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A123-if00-port0"
ln -s ../../ttyUSB9 "$dev/serial/by-id/usb-gone-if00-port0"

complete_line() {  # LINE: the completions, sorted, blank-separated
  bash -c '
    . "$1" 2>/dev/null
    _scaledemo_sys=$3 _scaledemo_dev=$4
    . "$2"
    read -r -a COMP_WORDS <<<"$5"
    [ "${5: -1}" = " " ] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$5 COMP_POINT=${#5}
    _scaledemo "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -gt 0 ] && printf "%s\n" "${COMPREPLY[@]}"' _ "$completions" \
    "$completion" "$sys" "$dev" "$1" | sort | paste -sd ' '
}

by_id=$dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A123-if00-port0
# line | the completions, sorted
while IFS='|' read -r line expected; do
  got=$(complete_line "$line")
  [ "$got" = "$expected" ] || fail "completing '$line': got '$got', expected '$expected'"
done <<CASES
scaledemo --com1 |$dev/pts/0 $dev/pts/3 $by_id $dev/ttyACM0 $dev/ttyS2 $dev/ttyUSB0
scaledemo --com1 $dev/tty|$dev/ttyACM0 $dev/ttyS2 $dev/ttyUSB0
scaledemo --com2=$dev/ttyS|$dev/ttyS2
scaledemo --com2 $dev/p|$dev/pts/0 $dev/pts/3
scalesim --device $dev/serial/|$by_id
scaledemo --com1 $dev/nul|
scaledemo --com1 rf|rfc2217://
scaledemo read |$dev/pts/0 $dev/pts/3 $by_id $dev/ttyACM0 $dev/ttyS2 $dev/ttyUSB0
scaledemo read --count 2 $dev/tty|$dev/ttyACM0 $dev/ttyS2 $dev/ttyUSB0
scaledemo read --instrument |continuous host indicator parts-counter
CASES

# With no console named, the UART that was it is a port like the others.
: >"$sys/class/tty/console/active"
got=$(complete_line "scaledemo --com1 $dev/ttyS")
[ "$got" = "$dev/ttyS0 $dev/ttyS2" ] || fail "with no console: got '$got'"
echo PASS
