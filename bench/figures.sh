#!/usr/bin/env bash
# Every figure of the program's running costs, each with its goal, as a table
# that can be pasted into the README: CPU while idle in three modes, terminal
# mode throughput beside tio's hexadecimal mode, the timing of the host
# exchanges at the instrument's side, resident memory and start-up time.
# Builds the release preset first. Runs for about five minutes; with
# FIGURES_QUICK=1 every interval is short (under a minute in all).
#
# The program runs in a private tmux at 80x25, its COM1 on a pseudo-terminal
# whose other end bench/pty_peer.py holds (the instrument's side). Nothing here
# opens a serial port of the machine.
# Usage: bench/figures.sh
# shellcheck disable=SC2016,SC2153  # conditions go to e2e_until unexpanded; PEER_PID comes from coproc
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=../tests/e2e/lib.sh
. "$root/tests/e2e/lib.sh"
set -o pipefail

if [ "${FIGURES_QUICK:-0}" = 1 ]; then
  idle_s=3 feed_bytes=400000 paced_s=8 silent_n=8 answered_n=20 start_runs=3
else
  idle_s=10 feed_bytes=4000000 paced_s=60 silent_n=60 answered_n=100 start_runs=5
fi
baud_rate=11520 # bytes a second at 115200 baud, 8N1

cd "$root" || exit 1
echo "building the release preset..." >&2
{ cmake --preset release && cmake --build --preset release -j8; } >/dev/null ||
  {
    echo "figures: the release build failed" >&2
    exit 1
  }
program=$root/build/release/scaledemo

if ! command -v tio >/dev/null; then
  echo "installing tio..." >&2
  { apt-get install -y tio || { apt-get update && apt-get install -y tio; }; } >/dev/null 2>&1
fi

# --- the instrument's side, one pseudo-terminal at a time -------------------
peer_pid=""
peer_start() {
  coproc PEER { exec python3 "$here/pty_peer.py"; }
  peer_pid=$PEER_PID
  read -r peer_path <&"${PEER[0]}" || {
    echo "figures: the pty peer did not start" >&2
    exit 1
  }
}
# Sends one command; its answer goes to `answer`. Ends the script on an error.
answer=""
peer() {
  echo "$*" >&"${PEER[1]}"
  read -r answer <&"${PEER[0]}" || answer="error=peer-ended"
  case $answer in error=*) fail "$* -> $answer" ;; esac
}
peer_stop() {
  [ -n "$peer_pid" ] || return 0
  { echo quit >&"${PEER[1]}"; } 2>/dev/null
  local i
  for ((i = 0; i < 50; i++)); do
    kill -0 "$peer_pid" 2>/dev/null || break
    sleep 0.02
  done
  kill "$peer_pid" 2>/dev/null
  wait "$peer_pid" 2>/dev/null
  peer_pid=""
}
# The programs measured, ended at the end whatever happens: tio outlives its
# pane, waiting for its device to come back.
measured=()
end_measured() {
  local p
  for p in "${measured[@]}"; do kill "$p" 2>/dev/null; done
  measured=()
}
cleanup() {
  end_measured
  peer_stop
  e2e_cleanup
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The value of key=value in an answer of the peer.
field() {
  local word
  for word in $1; do
    case $word in "$2="*) printf '%s' "${word#*=}" && return ;; esac
  done
}

# --- the program's own figures from /proc ------------------------------------
ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
sched_ns() { cut -d' ' -f1 "/proc/$1/schedstat"; }
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
memory() { awk '/^VmRSS|^VmHWM/ { printf "%s %d kB  ", $1, $2 }' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)

rows=()
row() { rows+=("$(printf '| %-46s | %-33s | %s |' "$1" "$2" "$3")"); }

# CPU over `seconds` of the program `pid` left alone.
idle_row() {
  local what=$1 goal=$2 pid=$3 seconds=$4
  local t0 s0 w0
  t0=$(ticks "$pid") s0=$(sched_ns "$pid") w0=$(wakeups "$pid")
  sleep "$seconds"
  local t1 s1 w1
  t1=$(ticks "$pid") s1=$(sched_ns "$pid") w1=$(wakeups "$pid")
  row "$what" "$goal" "$(awk -v t=$((t1 - t0)) -v hz="$hz" -v s="$seconds" -v ns=$((s1 - s0)) \
    -v w=$((w1 - w0)) 'BEGIN {
      printf "%.3f%% (%d ticks in %d s; %.1f ms run), %.1f wake-ups/s", t / hz / s * 100, t, s,
        ns / 1e6, w / s }')"
}

# Moves the main menu's highlight from item `menu_at` to item $1 and chooses it.
menu_at=1
choose() {
  local downs=$((($1 - menu_at + 6) % 6))
  local i
  for ((i = 0; i < downs; i++)); do e2e_keys Down; done
  e2e_keys Enter
  menu_at=$1
}
main_menu() { e2e_wait_text 5 31 "   Terminal Mode    "; }

# --- 1, 3, 4: one program on one held pseudo-terminal ------------------------
echo "idle CPU, host timing, memory, terminal mode..." >&2
peer_start
e2e_start "$program" --com1 "$peer_path"
e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD"
pid=$(e2e_pid)
measured+=("$pid")
sleep 0.5
idle_row "CPU idle, main menu" "< 0.1% of one core" "$pid" "$idle_s"
memory_menu=$(memory "$pid")

choose 2 # remote display, nothing connected: a time-out and a reopen every second
e2e_until 'e2e_tmux capture-pane -p | grep -q "NO SCALE COMMUNICATION"' || fail "no remote display"
idle_row "CPU idle, remote display, nothing connected" "< 0.5% of one core" "$pid" "$idle_s"
e2e_keys Escape
main_menu

choose 5 # the 3160 host demo, then its monitor (item 7)
e2e_wait_text 12 23 " Read Weight/Status "
for ((i = 0; i < 6; i++)); do e2e_keys Down; done
e2e_keys Enter
peer host "$pid" "$silent_n" silent
silent=$answer
peer host "$pid" "$answered_n" answer
answered=$answer
row "CPU idle, host monitor, nothing connected" "< 0.5% of one core" \
  "$(awk -v t="$(field "$silent" ticks)" -v hz="$hz" -v s="$(field "$silent" seconds)" \
    -v ns="$(field "$silent" cpu_ns)" -v w="$(field "$silent" wakeups)" 'BEGIN {
      printf "%.3f%% (%d ticks in %.0f s; %.1f ms run), %.1f wake-ups/s", t / hz / s * 100, t, s,
        ns / 1e6, w / s }')"
timing_row() {
  row "$1" "< 2 ms at the 99th percentile" \
    "$(printf 'median %+.2f, p99 %.2f, max %.2f ms (n=%s)' "$(field "$2" median_ms)" \
      "$(field "$2" p99_abs_ms)" "$(field "$2" max_abs_ms)" "$(field "$2" intervals)")"
}
e2e_keys Escape
sleep 2.5 # read at the start of the next cycle, once the exchange under way has timed out
e2e_keys Escape
main_menu

choose 1 # terminal mode
e2e_until '[ "$(e2e_row 8 23 15)" = "ASCII HEX VALUE" ]' || fail "no terminal mode"
sleep 0.3
peer feed "$pid" "$feed_bytes" burst
full=$answer
# The last bytes of the stream must be on the screen: shown, not only taken.
sleep 0.1
ascii=""
for ((r = 10; r <= 22; r++)); do ascii+=$(e2e_row "$r" 61 18); done
case $ascii in *"<FIGURES-END>"*) ;; *) fail "the end of the stream is not on the screen" ;; esac
peer feed "$pid" $((baud_rate * paced_s)) paced "$baud_rate"
paced=$answer
memory_traffic=$(memory "$pid")
e2e_keys Escape
main_menu
peer_stop

# --- 2: tio in hexadecimal mode on the same stream ---------------------------
echo "tio..." >&2
peer_start
e2e_start "$(command -v tio)" --hexadecimal "$peer_path"
tio_pid=$(e2e_pid)
measured+=("$tio_pid")
e2e_until '[ -n "$(e2e_tmux capture-pane -p | grep -i connected)" ]' || fail "tio did not connect"
peer feed "$tio_pid" "$feed_bytes" stream
tio_full=$answer
peer feed "$tio_pid" $((baud_rate * (paced_s < 10 ? paced_s : 10))) paced "$baud_rate"
tio_paced=$answer
end_measured
peer_stop

rate_row() {
  local what=$1 goal=$2 answer=$3
  row "$what" "$goal" "$(awk -v b="$(field "$answer" bytes)" -v s="$(field "$answer" seconds)" \
    -v ns="$(field "$answer" cpu_ns)" 'BEGIN {
      printf "%.0f bytes/s; %.2f s CPU per MB (%.0f bytes per CPU second)", b / s,
        ns / 1e9 / (b / 1e6), b / (ns / 1e9) }')"
}
share_row() {
  local what=$1 goal=$2 answer=$3
  row "$what" "$goal" "$(awk -v b="$(field "$answer" bytes)" -v s="$(field "$answer" seconds)" \
    -v ns="$(field "$answer" cpu_ns)" -v w="$(field "$answer" wakeups)" 'BEGIN {
      printf "%.2f%% of one core over %.0f s (%.0f bytes/s), %.0f wake-ups/s",
        ns / 1e9 / s * 100, s, b / s, w / s }')"
}
megabytes=$(awk -v b="$feed_bytes" 'BEGIN { printf "%g", b / 1e6 }')
rate_row "Terminal mode, full speed ($megabytes MB)" \
  "> 11,520 bytes/s; CPU/MB < tio's" "$full"
rate_row "tio --hexadecimal, full speed, same stream" "(reference)" "$tio_full"
share_row "Terminal mode at 115200 baud (11,520 bytes/s)" "< 5% of one core" "$paced"
share_row "tio --hexadecimal at 115200 baud" "(reference)" "$tio_paced"
timing_row "Host request to request, nothing answers" "$silent"
timing_row "Host request to request, answered at once" "$answered"
row "Memory at the main menu" "(figure)" "$memory_menu"
row "Memory after ${paced_s} s+ of terminal traffic" "(figure)" "$memory_traffic"

# --- 5: start-up -------------------------------------------------------------
echo "start-up..." >&2
startup=$("$here/startup_time.sh" "$program" "$start_runs") || fail "start-up figure failed"
row "Start to the first full screen (in tmux)" "(figure)" "${startup#*: }"

# --- the table ---------------------------------------------------------------
cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo
echo "Figures of scaledemo $("$program" --version | cut -d' ' -f2) (release build), $(nproc) x ${cpu:-unknown CPU}$([ "${FIGURES_QUICK:-0}" = 1 ] && echo ", quick run"):"
echo
printf '| %-46s | %-33s | %s |\n' "Figure" "Goal" "Measured"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..48})" "$(printf -- '-%.0s' {1..35})" "---"
printf '%s\n' "${rows[@]}"
echo
echo "CPU: utime+stime from /proc/PID/stat (in parentheses: clock ticks, and the scheduler's run"
echo "time); wake-ups: voluntary context switches. Timing: intervals between the arrivals of the"
echo "program's requests at the instrument's end of the pseudo-terminal, less the nominal 1.0 s"
echo "time-out (nothing answers) or 0.2 s pause (answered at once); p99 and max are absolute."
