#!/usr/bin/env bash
# Installs the Debian packages that are missing: with --build what building,
# packaging and running the programs take (scripts/run.sh and the README's
# install steps), otherwise also what the tests take (scripts/test.sh).
# The servers among the test tools (ser2net, mosquitto) are installed with
# their services neither started nor enabled: the tests start their own on
# 127.0.0.1, and nothing of them may run at the next boot of the machine.
# Exit status: 0 when everything is there; 2 when packages are missing and
# cannot be installed here (no root, no sudo, or apt-get failed), with the
# apt-get line to run on stderr.
set -euo pipefail
build=(cmake g++ make libncurses-dev pkg-config dpkg-dev file nlohmann-json3-dev libmosquitto-dev)
tests=(googletest libgtest-dev libgmock-dev tmux clang libclang-rt-14-dev clang-format procps
       man-db bash-completion socat minicom ser2net tio picocom mosquitto mosquitto-clients
       lintian jq)
# Test peers whose Debian packages enable a service: PACKAGE:UNIT.
services=(ser2net:ser2net mosquitto:mosquitto)
wanted=("${build[@]}")
[ "${1:-}" = "--build" ] || wanted+=("${tests[@]}")

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

need=()
for pkg in "${wanted[@]}"; do
  installed "$pkg" || need+=("$pkg")
done
((${#need[@]})) || exit 0

cannot_install() {  # REASON
  echo "deps.sh: missing Debian packages: ${need[*]}" >&2
  echo "deps.sh: $1; install them as root with:" >&2
  echo "  apt-get update && apt-get install ${need[*]}" >&2
  exit 2
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || cannot_install "not root and no sudo"
  # Asks for the password once, if sudo wants one; refused, nothing is tried.
  sudo -v || cannot_install "sudo does not let $(id -un) install them"
  sudo=(sudo)
fi
command -v apt-get >/dev/null 2>&1 || cannot_install "no apt-get on this machine"

# No service is started during the install: invoke-rc.d asks policy-rc.d,
# and 101 means "not allowed". A policy the machine already has is kept.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ ! -e "$policy" ]; then
  "${sudo[@]}" sh -c "printf '#!/bin/sh\nexit 101\n' >$policy && chmod 755 $policy" ||
    cannot_install "cannot write $policy"
  own_policy=1
fi
remove_policy() {
  if ((own_policy)); then "${sudo[@]}" rm -f "$policy"; fi
}
trap remove_policy EXIT

echo "installing: ${need[*]}"
"${sudo[@]}" apt-get update -qq || cannot_install "apt-get update failed"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${need[@]}" ||
  cannot_install "apt-get install failed"

# The postinst scripts still enable the services for the next boot (policy-rc.d
# only stops the start): disable those that this run installed. Where
# systemd's tools are missing, its symbolic link and the SysV links go by hand.
for entry in "${services[@]}"; do
  pkg=${entry%%:*} unit=${entry#*:}
  [[ " ${need[*]} " == *" $pkg "* ]] || continue
  if command -v systemctl >/dev/null 2>&1; then
    "${sudo[@]}" systemctl disable --quiet "$unit.service" 2>/dev/null || true
  fi
  "${sudo[@]}" rm -f "/etc/systemd/system/multi-user.target.wants/$unit.service"
  if [ -e "/etc/init.d/$unit" ] && command -v update-rc.d >/dev/null 2>&1; then
    "${sudo[@]}" update-rc.d "$unit" disable >/dev/null 2>&1 || true
  fi
  echo "installed $pkg with its service $unit neither started nor enabled"
done
