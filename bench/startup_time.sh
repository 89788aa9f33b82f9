#!/usr/bin/env bash
# Time from starting the program to its first full screen (the status line on
# row 25), in a private tmux at 80x25, over a few runs.
# Usage: bench/startup_time.sh [path/to/scaledemo] [runs]
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../tests/e2e/lib.sh
. "$here/../tests/e2e/lib.sh"
program=${1:-$here/../build/dev/scaledemo}
runs=${2:-5}

status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
times=()
for ((run = 1; run <= runs; run++)); do
  start=$(date +%s%N)
  e2e_start "$program"
  until [ "$(e2e_row 25 15 ${#status})" = "$status" ]; do
    [ $(($(date +%s%N) - start)) -gt 10000000000 ] && fail "no full screen within 10 s"
  done
  end=$(date +%s%N)
  times+=($(((end - start) / 1000)))
done
# The figure includes starting the tmux pane and its shell, and the polling of the screen.
printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" '
  { t[NR] = $1 }
  END { printf "start to first full screen over %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n",
        n, t[1] / 1000, t[int((n + 1) / 2)] / 1000, t[n] / 1000 }'
