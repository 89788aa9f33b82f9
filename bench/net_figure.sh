#!/usr/bin/env bash
# The cost of a network port: the terminal mode at full speed over tcp:// to
# a peer on 127.0.0.1, beside the same stream over a local pseudo-terminal,
# in CPU seconds per MB; the goal is at most 1.5 times the pseudo-terminal's.
# Also the CPU at the main menu and in the terminal mode with the network
# port open and nothing arriving. Each stream figure is the median of five
# feeds of the same program. Builds the release preset first; with
# FIGURES_QUICK=1 the stream is short. Prints table rows for docs/figures.md.
# Usage: bench/net_figure.sh
# shellcheck disable=SC2016,SC2153  # conditions go to e2e_until unexpanded; PEER_PID comes from coproc
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=../tests/e2e/lib.sh
. "$root/tests/e2e/lib.sh"
set -o pipefail

if [ "${FIGURES_QUICK:-0}" = 1 ]; then
  feed_bytes=400000 idle_s=3
else
  feed_bytes=4000000 idle_s=10
fi

cd "$root" || exit 1
echo "building the release preset..." >&2
{ cmake --preset release && cmake --build --preset release -j4; } >/dev/null ||
  {
    echo "net_figure: the release build failed" >&2
    exit 1
  }
program=$root/build/release/scaledemo

peer_pid=""
peer_start() {
  coproc PEER { exec python3 "$here/$1"; }
  peer_pid=$PEER_PID
  read -r peer_at <&"${PEER[0]}" || fail "the peer $1 did not start"
}
answer=""
peer() {
  echo "$*" >&"${PEER[1]}"
  read -r answer <&"${PEER[0]}" || answer="error=peer-ended"
  case $answer in error=*) fail "$* -> $answer" ;; esac
}
peer_stop() {
  [ -n "$peer_pid" ] || return 0
  { echo quit >&"${PEER[1]}"; } 2>/dev/null
  sleep 0.2
  kill "$peer_pid" 2>/dev/null
  wait "$peer_pid" 2>/dev/null
  peer_pid=""
}
trap 'peer_stop; e2e_cleanup' EXIT
trap 'exit 130' INT TERM HUP

field() {
  local word
  for word in $1; do
    case $word in "$2="*) printf '%s' "${word#*=}" && return ;; esac
  done
}
ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
idle() {
  local t0
  t0=$(ticks "$1")
  sleep "$idle_s"
  awk -v t=$(($(ticks "$1") - t0)) -v hz="$hz" -v s="$idle_s" \
    'BEGIN { printf "%.3f%% (%d ticks in %d s)", t / hz / s * 100, t, s }'
}

runs=5
# Of the answers of the feeds, the one of median CPU per MB.
median_answer() {
  local a
  for a in "$@"; do
    awk -v b="$(field "$a" bytes)" -v ns="$(field "$a" cpu_ns)" \
      'BEGIN { printf "%.9f", ns / 1e9 / (b / 1e6) }'
    printf ' %s\n' "$a"
  done | sort -g | awk -v n=$# 'NR == int((n + 1) / 2) { sub(/^[^ ]* /, ""); print }'
}

# The terminal mode on COM1 at `peer_at`, fed `feed_bytes` fairly; its
# answer in `answer`. With a second argument, the idle CPU before and during.
terminal_feed() {
  e2e_start "$program" --com1 "$peer_at" --line 9600,N,8,1
  e2e_wait_text 25 15 "COM1:9600,N,8,1,CS,DS,CD"
  pid=$(e2e_pid)
  sleep 0.5
  [ -n "${2:-}" ] && idle_menu=$(idle "$pid")
  e2e_keys Enter
  e2e_until '[ "$(e2e_row 8 23 15)" = "ASCII HEX VALUE" ]' || fail "no terminal mode"
  sleep 0.3
  [ -n "${2:-}" ] && idle_open=$(idle "$pid")
  local answers=() i
  for ((i = 0; i < runs; i++)); do
    peer feed "$pid" "$feed_bytes" fair
    answers+=("$answer")
  done
  answer=$(median_answer "${answers[@]}")
  sleep 0.1
  local ascii="" r
  for ((r = 10; r <= 22; r++)); do ascii+=$(e2e_row "$r" 61 18); done
  case $ascii in *"<FIGURES-END>"*) ;; *) fail "$1: the end of the stream is not on the screen" ;; esac
}

echo "terminal mode over a pseudo-terminal..." >&2
peer_start pty_peer.py
terminal_feed pty
pty=$answer
peer_stop

echo "terminal mode over tcp://..." >&2
peer_start tcp_peer.py
terminal_feed tcp idle
tcp=$answer
peer_stop

per_mb() {
  awk -v b="$(field "$1" bytes)" -v ns="$(field "$1" cpu_ns)" -v s="$(field "$1" seconds)" \
    'BEGIN { printf "%.3f", ns / 1e9 / (b / 1e6) }'
}
pty_mb=$(per_mb "$pty")
tcp_mb=$(per_mb "$tcp")
rate() { awk -v b="$(field "$1" bytes)" -v s="$(field "$1" seconds)" 'BEGIN { printf "%.0f", b / s }'; }
ratio=$(awk -v a="$tcp_mb" -v b="$pty_mb" 'BEGIN { printf "%.2f", a / b }')
megabytes=$(awk -v b="$feed_bytes" 'BEGIN { printf "%g", b / 1e6 }')

printf '| %-58s | %-32s | %s |\n' \
  "Terminal mode over tcp://, full speed ($megabytes MB)" "CPU/MB <= 1.5 x the pty's" \
  "$(rate "$tcp") bytes/s; $tcp_mb s CPU per MB = ${ratio} x the pty's ($pty_mb s, $(rate "$pty") bytes/s)" \
  "CPU idle, main menu, COM1 on tcp://" "< 0.1% of one core" "$idle_menu" \
  "CPU idle, terminal mode, tcp:// open, silent" "< 0.1% of one core" "$idle_open"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || echo "net_figure: above the goal of 1.5 x" >&2
