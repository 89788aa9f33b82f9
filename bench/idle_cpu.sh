#!/usr/bin/env bash
# CPU the program uses while the main menu waits for a key (goal: under 0.1%
# of one core), and how often it wakes meanwhile. Runs it in a private tmux
# at 80x25. Usage: bench/idle_cpu.sh [path/to/scaledemo] [seconds]
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../tests/e2e/lib.sh
. "$here/../tests/e2e/lib.sh"
program=${1:-$here/../build/dev/scaledemo}
seconds=${2:-10}

e2e_start "$program"
e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD"
pid=$(e2e_pid)

# CPU time in nanoseconds (scheduler's own count) and wake-ups (context switches).
cpu_ns() { cut -d' ' -f1 "/proc/$pid/schedstat"; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
wakeups() {
  awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ {n += $2} END {print n}' \
    "/proc/$pid/status"
}

cpu0=$(cpu_ns) ticks0=$(ticks) wake0=$(wakeups)
sleep "$seconds"
cpu1=$(cpu_ns) ticks1=$(ticks) wake1=$(wakeups)

hz=$(getconf CLK_TCK)
awk -v ns=$((cpu1 - cpu0)) -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$seconds" \
  -v w=$((wake1 - wake0)) 'BEGIN {
    printf "idle main menu, %d s: CPU %.3f ms (%.4f%% of one core); utime+stime %d ticks (%.2f%%); %d wake-ups\n",
      s, ns / 1e6, ns / 1e9 / s * 100, t, t / hz / s * 100, w
  }'
