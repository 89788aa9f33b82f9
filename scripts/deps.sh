#!/usr/bin/env bash
# Installs the Debian packages that are missing: with --build only what
# building and running the programs take (scripts/run.sh), otherwise also
# what the tests take (scripts/test.sh).
set -euo pipefail
build=(cmake g++ make libncurses-dev pkg-config)
tests=(googletest libgtest-dev libgmock-dev tmux clang libclang-rt-14-dev clang-format procps
       dpkg-dev man-db bash-completion socat minicom ser2net tio picocom)
wanted=("${build[@]}")
[ "${1:-}" = "--build" ] || wanted+=("${tests[@]}")
need=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "installing: ${need[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi
