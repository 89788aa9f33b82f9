#!/usr/bin/env bash
# Every figure of the program's running costs, each goal as a ratio to a peer
# measured in the same run, as a table that can be pasted into docs/figures.md:
# CPU while idle in three modes; the terminal mode and the remote display at
# full speed beside cat (the floor), picocom and tio in their hexadecimal
# modes; the terminal mode at the 115200-baud line rate beside cat; the timing
# of the host exchanges at the instrument's side; resident memory; start-up
# (bench/first_screen.py, and again in tmux);
# the terminal mode over tcp:// beside a pseudo-terminal (bench/net_figure.sh).
# Builds the release preset first. With FIGURES_QUICK=1 every stream and
# interval is short.
#
# Fair to every reader: each is fed by bench/pty_peer.py from the other end
# of its own pseudo-terminal, as fast as it takes the bytes but never more than
# 2 KiB written beyond what it has read (rchar), the same stream for each; the
# program, picocom and tio run in a private tmux at 80x25, whose server's CPU
# is counted beside theirs; cat reads the pseudo-terminal into /dev/null.
# Every figure is the median of three runs. Nothing here opens a serial port
# of the machine.
# Usage: bench/figures.sh
# shellcheck disable=SC2016,SC2153  # conditions go to e2e_until unexpanded; PEER_PID comes from coproc
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=../tests/e2e/lib.sh
. "$root/tests/e2e/lib.sh"
set -o pipefail

if [ "${FIGURES_QUICK:-0}" = 1 ]; then
  idle_s=3 feed_bytes=400000 paced_s=3 silent_n=8 answered_n=20 start_runs=3
else
  idle_s=10 feed_bytes=4000000 paced_s=20 silent_n=60 answered_n=100 start_runs=5
fi
runs=3
baud_rate=11520 # bytes a second at 115200 baud, 8N1

cd "$root" || exit 1
echo "building the release preset..." >&2
{ cmake --preset release && cmake --build --preset release -j4; } >/dev/null ||
  {
    echo "figures: the release build failed" >&2
    exit 1
  }
program=$root/build/release/scaledemo

for peer_program in tio picocom; do
  if ! command -v "$peer_program" >/dev/null; then
    echo "installing $peer_program..." >&2
    { apt-get install -y "$peer_program" ||
      { apt-get update && apt-get install -y "$peer_program"; }; } >/dev/null 2>&1
  fi
done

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
row() { rows+=("$(printf '| %-58s | %-32s | %s |' "$1" "$2" "$3")"); }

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

# The median over the answers given of one figure of a feed (awk expression
# over bytes, seconds, cpu_ns, tmux_cpu_ns, wakeups, written).
median() {
  local expr=$1
  shift
  local a
  for a in "$@"; do
    awk -v b="$(field "$a" bytes)" -v s="$(field "$a" seconds)" -v c="$(field "$a" cpu_ns)" \
      -v t="$(field "$a" tmux_cpu_ns)" -v w="$(field "$a" wakeups)" \
      -v o="$(field "$a" written)" "BEGIN { printf \"%.6f\\n\", $expr }"
  done | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
reader_mb='c / 1e9 / (b / 1e6)'
tmux_mb='t / 1e9 / (b / 1e6)'
both_mb='(c + t) / 1e9 / (b / 1e6)'
rate='b / s'
share='c / 1e9 / s * 100'
wakes='w / s'
written_mb='o / (b / 1e6)'
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
f2() { printf '%.3f' "$1"; }

# Feeds `runs` times; the answers go to the array `answers`.
answers=()
feed_runs() {
  answers=()
  local i
  for ((i = 0; i < runs; i++)); do
    peer feed "$@"
    answers+=("$answer")
  done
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
tmux_pid() { e2e_tmux display-message -p '#{pid}'; }

# --- the program, on one held pseudo-terminal --------------------------------
echo "idle CPU, host timing, memory, terminal mode, remote display..." >&2
peer_start
e2e_start "$program" --com1 "$peer_path"
e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD"
pid=$(e2e_pid)
server=$(tmux_pid)
measured+=("$pid")
sleep 0.5
idle_row "CPU idle, main menu" "< 0.1% of one core" "$pid" "$idle_s"
memory_menu=$(memory "$pid")

choose 2 # remote display, nothing connected: a time-out and a reopen every second
e2e_until 'e2e_tmux capture-pane -p | grep -q "NO SCALE COMMUNICATION"' || fail "no remote display"
idle_row "CPU idle, remote display, nothing connected" "< 0.5% of one core" "$pid" "$idle_s"
feed_runs "$pid" "$feed_bytes" fair "$server" frames
display_fast=("${answers[@]}")
sleep 0.3
[ "$(e2e_row 12 27 8)" = " 0012.34" ] || fail "the remote display does not show the frames"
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
  row "$1" "p99 within 2 ms of the nominal" \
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
feed_runs "$pid" "$feed_bytes" fair "$server"
terminal_fast=("${answers[@]}")
# The last bytes of the stream must be on the screen: shown, not only taken.
sleep 0.1
ascii=""
for ((r = 10; r <= 22; r++)); do ascii+=$(e2e_row "$r" 61 18); done
case $ascii in *"<FIGURES-END>"*) ;; *) fail "the end of the stream is not on the screen" ;; esac
feed_runs "$pid" $((baud_rate * paced_s)) paced "$baud_rate" "$server"
terminal_paced=("${answers[@]}")
memory_traffic=$(memory "$pid")
e2e_keys Escape
main_menu
end_measured
peer_stop

# --- cat: the floor ------------------------------------------------------------
echo "cat..." >&2
peer_start
cat "$peer_path" >/dev/null &
cat_pid=$!
measured+=("$cat_pid")
sleep 0.3
feed_runs "$cat_pid" "$feed_bytes" fair
cat_fast=("${answers[@]}")
feed_runs "$cat_pid" "$feed_bytes" fair 0 frames
cat_frames=("${answers[@]}")
feed_runs "$cat_pid" $((baud_rate * paced_s)) paced "$baud_rate"
cat_paced=("${answers[@]}")
end_measured
peer_stop

# --- picocom and tio, in their hexadecimal modes, in tmux -----------------------
echo "picocom..." >&2
peer_start
e2e_start "$(command -v picocom)" --imap spchex,tabhex,crhex,lfhex,8bithex,nrmhex "$peer_path"
picocom_pid=$(e2e_pid)
measured+=("$picocom_pid")
e2e_until '[ -n "$(e2e_tmux capture-pane -p | grep "Terminal ready")" ]' ||
  fail "picocom did not connect"
feed_runs "$picocom_pid" "$feed_bytes" fair "$(tmux_pid)"
picocom_fast=("${answers[@]}")
end_measured
peer_stop

echo "tio..." >&2
peer_start
e2e_start "$(command -v tio)" --hexadecimal "$peer_path"
tio_pid=$(e2e_pid)
measured+=("$tio_pid")
e2e_until '[ -n "$(e2e_tmux capture-pane -p | grep -i connected)" ]' || fail "tio did not connect"
feed_runs "$tio_pid" "$feed_bytes" fair "$(tmux_pid)"
tio_fast=("${answers[@]}")
end_measured
peer_stop

# --- the table rows ---------------------------------------------------------------
megabytes=$(awk -v b="$feed_bytes" 'BEGIN { printf "%g", b / 1e6 }')
# One reader at full speed: its CPU per MB, its tmux server's, both, its rate.
fast_figures() {
  local with_tmux=$1
  shift
  local text
  text="$(f2 "$(median "$reader_mb" "$@")") s/MB"
  if [ "$with_tmux" = 1 ]; then
    text+=", tmux $(f2 "$(median "$tmux_mb" "$@")") s/MB, both $(f2 "$(median "$both_mb" "$@")") s/MB"
  fi
  printf '%s; %.0f bytes/s' "$text" "$(median "$rate" "$@")"
}
p_mb=$(median "$reader_mb" "${terminal_fast[@]}")
p_both=$(median "$both_mb" "${terminal_fast[@]}")
c_mb=$(median "$reader_mb" "${cat_fast[@]}")
pc_both=$(median "$both_mb" "${picocom_fast[@]}")
p_out=$(median "$written_mb" "${terminal_fast[@]}")
pc_out=$(median "$written_mb" "${picocom_fast[@]}")
d_mb=$(median "$reader_mb" "${display_fast[@]}")
cf_mb=$(median "$reader_mb" "${cat_frames[@]}")
p_share=$(median "$share" "${terminal_paced[@]}")
c_share=$(median "$share" "${cat_paced[@]}")
p_wakes=$(median "$wakes" "${terminal_paced[@]}")
c_wakes=$(median "$wakes" "${cat_paced[@]}")

row "Terminal mode, full speed ($megabytes MB): CPU/MB" "<= 6 x cat's" \
  "$(ratio "$p_mb" "$c_mb") x ($(f2 "$p_mb") s/MB; cat $(f2 "$c_mb") s/MB)"
row "... the program and its tmux, CPU/MB" "<= 0.35 x picocom and its tmux" \
  "$(ratio "$p_both" "$pc_both") x ($(f2 "$p_both") s/MB; picocom $(f2 "$pc_both") s/MB)"
row "... bytes written to the terminal per MB" "far fewer than picocom" \
  "$(ratio "$pc_out" "$p_out") x fewer ($(printf '%.0f' "$p_out"); picocom $(printf '%.0f' "$pc_out"))"
row "Terminal mode at 115200 baud: CPU" "<= 1 x cat's on the same feed" \
  "$(ratio "$p_share" "$c_share") x ($(f2 "$p_share")% of a core; cat $(f2 "$c_share")%)"
row "... wake-ups" "<= 120 a second" \
  "$(printf '%.0f' "$p_wakes")/s (cat $(printf '%.0f' "$c_wakes")/s)"
row "Remote display, full speed ($megabytes MB of frames): CPU/MB" "<= 4 x cat's" \
  "$(ratio "$d_mb" "$cf_mb") x ($(f2 "$d_mb") s/MB; cat $(f2 "$cf_mb") s/MB)"
row "Terminal mode, full speed (figures)" "(reference)" "$(fast_figures 1 "${terminal_fast[@]}")"
row "cat, full speed, same stream" "(reference)" "$(fast_figures 0 "${cat_fast[@]}")"
row "picocom hex map, full speed, same stream" "(reference)" "$(fast_figures 1 "${picocom_fast[@]}")"
row "tio --hexadecimal, full speed, same stream" "(reference)" "$(fast_figures 1 "${tio_fast[@]}")"
row "Remote display, full speed (figures)" "(reference)" "$(fast_figures 1 "${display_fast[@]}")"
timing_row "Host request to request, nothing answers" "$silent"
timing_row "Host request to request, answered at once" "$answered"
row "Memory at the main menu" "flat" "$memory_menu"
row "Memory after the streams" "flat" "$memory_traffic"

# --- 5: start-up -------------------------------------------------------------
echo "start-up..." >&2
first=$(python3 "$here/first_screen.py" "$program" $((start_runs * 2 - 1))) || fail "first-screen figure failed"
row "Start to the first full screen" "< 50 ms" "${first#*: }"
startup=$("$here/startup_time.sh" "$program" "$start_runs") || fail "start-up figure failed"
row "... the same, with starting a tmux pane" "(reference)" "${startup#*: }"

# --- 6: a network port ---------------------------------------------------------
echo "network port..." >&2
while IFS= read -r line; do
  [[ "$line" == "|"* ]] && rows+=("$line")
done < <(bash "$here/net_figure.sh") || fail "network figure failed"

# --- the table ---------------------------------------------------------------
cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo
echo "Figures of scaledemo $("$program" --version | cut -d' ' -f2) (release build), $(nproc) x ${cpu:-unknown CPU}$([ "${FIGURES_QUICK:-0}" = 1 ] && echo ", quick run"):"
echo
printf '| %-58s | %-32s | %s |\n' "Figure" "Goal" "Measured"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..34})" "---"
printf '%s\n' "${rows[@]}"
echo
echo "CPU: utime+stime from /proc/PID/stat (idle rows, in parentheses: clock ticks and the"
echo "scheduler's run time), the scheduler's run time of every thread (streams); wake-ups:"
echo "voluntary context switches; each stream figure the median of $runs runs. Timing: intervals"
echo "between the arrivals of the program's requests at the instrument's end of the"
echo "pseudo-terminal, less the nominal 1.2 s (nothing answers: the 1.0 s time-out and the"
echo "0.2 s host pause) or 0.2 s pause (answered at once); p99 and max are absolute."
