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
# Every reader reads the line at 8 data bits without parity.
# The readers are all up at once and fed in turn (the program, cat, picocom,
# tio, then again), five turns; a ratio to a peer is the median of the ratios
# within a turn. The host timing is five runs, each with its own p99. The
# remote display is fed frames that each change the weight. The time from a
# host request to its answer on screen is taken on a pseudo-terminal that
# bench/screen_latency.py reads. Nothing here opens a serial port of the
# machine.
# Usage: bench/figures.sh
# shellcheck disable=SC2016,SC2034  # conditions go to e2e_until unexpanded; got_* are namerefs
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=../tests/e2e/lib.sh
. "$root/tests/e2e/lib.sh"
set -o pipefail

if [ "${FIGURES_QUICK:-0}" = 1 ]; then
  idle_s=3 feed_bytes=400000 paced_s=3 silent_n=6 answered_n=20 start_runs=3 latency_rounds=3
else
  idle_s=10 feed_bytes=4000000 paced_s=10 silent_n=30 answered_n=100 start_runs=5
  latency_rounds=20
fi
runs=5        # turns of the readers fed in turn
timing_runs=5 # runs of the host timing
slow_rate=960 # bytes a second at 9600 baud, 8N1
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

# --- the instruments' side: one pseudo-terminal for each reader ---------------
# Each peer (bench/pty_peer.py) is driven through two named pipes, so that all
# of them stay up and the readers are fed in turn.
declare -A peer_in peer_out peer_pids peer_paths
peer_start() {
  local name=$1 fd_in fd_out
  mkfifo "$E2E_DIR/$name.in" "$E2E_DIR/$name.out"
  python3 "$here/pty_peer.py" <"$E2E_DIR/$name.in" >"$E2E_DIR/$name.out" &
  peer_pids[$name]=$!
  exec {fd_in}>"$E2E_DIR/$name.in" {fd_out}<"$E2E_DIR/$name.out"
  peer_in[$name]=$fd_in
  peer_out[$name]=$fd_out
  read -r "peer_paths[$name]" <&"$fd_out" || {
    echo "figures: the pty peer did not start" >&2
    exit 1
  }
}
# Sends one command to the peer $1; its answer goes to `answer`. Ends the
# script on an error.
answer=""
peer() {
  local name=$1
  shift
  echo "$*" >&"${peer_in[$name]}"
  read -r answer <&"${peer_out[$name]}" || answer="error=peer-ended"
  case $answer in error=*) fail "$name: $* -> $answer" ;; esac
}
peers_stop() {
  local name i
  for name in "${!peer_pids[@]}"; do
    { echo quit >&"${peer_in[$name]}"; } 2>/dev/null
  done
  for name in "${!peer_pids[@]}"; do
    for ((i = 0; i < 50; i++)); do
      kill -0 "${peer_pids[$name]}" 2>/dev/null || break
      sleep 0.02
    done
    kill "${peer_pids[$name]}" 2>/dev/null
    wait "${peer_pids[$name]}" 2>/dev/null
    unset "peer_pids[$name]"
  done
}
# picocom and tio each in a private tmux server of their own at 80x25, beside
# the program's (tests/e2e/lib.sh keeps one server at a time).
side_servers=()
side_start() {
  local name=$1
  shift
  local socket="$E2E_SOCKET_BASE-side-$name"
  side_servers+=("$socket")
  printf 'set -g default-size 80x25\nset -g status off\nset -g remain-on-exit on\n' \
    >"$E2E_DIR/side.conf"
  tmux -L "$socket" -f "$E2E_DIR/side.conf" new-session -d -x 80 -y 25 "exec $*" ||
    fail "tmux did not start $name"
}
side_tmux() { tmux -L "$E2E_SOCKET_BASE-side-$1" "${@:2}"; }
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
  local socket
  for socket in "${side_servers[@]}"; do tmux -L "$socket" kill-server 2>/dev/null; done
  peers_stop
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

# One figure of each answer, one a line (awk expression over bytes, seconds,
# cpu_ns, tmux_cpu_ns, wakeups, written, writes).
values() {
  local expr=$1
  shift
  local a
  for a in "$@"; do
    awk -v b="$(field "$a" bytes)" -v s="$(field "$a" seconds)" -v c="$(field "$a" cpu_ns)" \
      -v t="$(field "$a" tmux_cpu_ns)" -v w="$(field "$a" wakeups)" \
      -v o="$(field "$a" written)" -v wr="$(field "$a" writes)" "BEGIN { printf \"%.9f\\n\", $expr }"
  done
}
# The median over the answers given of one figure of a feed (as for values).
median() {
  values "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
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

# The median over the turns of the ratio of one reader's figure to another's
# in the same turn (the arrays named $2 and $3).
paired_ratio() {
  local expr=$1
  local -n xs=$2 ys=$3
  paste <(values "$expr" "${xs[@]}") <(values "$expr" "${ys[@]}") |
    awk '{ print ($2 > 0 ? $1 / $2 : 0) }' | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'
}

# Feeds the readers in turn, `runs` turns: each argument is NAME:PID:TMUX (TMUX
# 0: none), the peer and the reader; the feed's words follow "--": BYTES x
# fair [frames], or BYTES x paced RATE [frames]. The answers of reader NAME go
# to the array got_NAME.
in_turn() {
  local readers=() entry
  while [ "$1" != "--" ]; do
    readers+=("$1")
    shift
  done
  shift
  for entry in "${readers[@]}"; do
    local -n list="got_${entry%%:*}"
    list=()
  done
  local i name pid tmux
  for ((i = 0; i < runs; i++)); do
    for entry in "${readers[@]}"; do
      IFS=: read -r name pid tmux <<<"$entry"
      local words=("$@")
      # The rate of a paced feed comes before the tmux server.
      if [ "${words[2]}" = paced ]; then
        peer "$name" feed "$pid" "${words[0]}" paced "${words[3]}" "$tmux" "${words[@]:4}"
      else
        peer "$name" feed "$pid" "${words[0]}" fair "$tmux" "${words[@]:3}"
      fi
      local -n into="got_$name"
      into+=("$answer")
    done
  done
}

# --- the readers, each on its own pseudo-terminal, all up together ------------
echo "starting the program, cat, picocom and tio..." >&2
for name in prog cat picocom tio; do peer_start "$name"; done
cat "${peer_paths[cat]}" >/dev/null &
cat_pid=$!
measured+=("$cat_pid")
side_start picocom "$(command -v picocom)" --imap spchex,tabhex,crhex,lfhex,8bithex,nrmhex \
  "${peer_paths[picocom]}"
e2e_until 'side_tmux picocom capture-pane -p | grep -q "Terminal ready"' ||
  fail "picocom did not connect"
picocom_pid=$(side_tmux picocom display-message -p '#{pane_pid}')
picocom_server=$(side_tmux picocom display-message -p '#{pid}')
measured+=("$picocom_pid")
side_start tio "$(command -v tio)" --hexadecimal "${peer_paths[tio]}"
e2e_until 'side_tmux tio capture-pane -p | grep -qi connected' || fail "tio did not connect"
tio_pid=$(side_tmux tio display-message -p '#{pane_pid}')
tio_server=$(side_tmux tio display-message -p '#{pid}')
measured+=("$tio_pid")

# The line as every peer reads it, 8 data bits without parity: with parity
# the line discipline checks and marks each byte, which costs any reader of
# such a line more, and cat cannot ask for it.
e2e_start "$program" --com1 "${peer_paths[prog]}" --line 9600,N,8,1
e2e_wait_text 25 15 "COM1:9600,N,8,1,CS,DS,CD"
pid=$(e2e_pid)
server=$(tmux_pid)
measured+=("$pid")
sleep 0.5
echo "idle CPU, remote display..." >&2
idle_row "CPU idle, main menu" "< 0.1% of one core" "$pid" "$idle_s"
memory_menu=$(memory "$pid")

choose 2 # remote display, nothing connected: a time-out and a reopen every second
e2e_until 'e2e_tmux capture-pane -p | grep -q "NO SCALE COMMUNICATION"' || fail "no remote display"
idle_row "CPU idle, remote display, nothing connected" "< 0.5% of one core" "$pid" "$idle_s"
in_turn "prog:$pid:$server" "cat:$cat_pid:0" -- "$feed_bytes" x fair frames
display_fast=("${got_prog[@]}")
cat_frames=("${got_cat[@]}")
sleep 0.3
[ "$(e2e_row 12 27 8)" = " 0012.34" ] || fail "the remote display does not show the frames"
# At 9600 baud: frames as a serial line delivers them, 960 bytes a second.
in_turn "prog:$pid:$server" -- $((slow_rate * paced_s)) x paced "$slow_rate" frames
display_slow=("${got_prog[@]}")
e2e_keys Escape
main_menu

echo "host timing..." >&2
choose 5 # the 3160 host demo, then its monitor
e2e_wait_text 12 23 " Read Weight/Status "
for ((i = 0; i < 6; i++)); do e2e_keys Down; done
e2e_keys Enter
silent_runs=() answered_runs=()
for ((i = 0; i < timing_runs; i++)); do
  peer prog host "$pid" "$silent_n" silent
  silent_runs+=("$answer")
done
silent=$answer
for ((i = 0; i < timing_runs; i++)); do
  peer prog host "$pid" "$answered_n" answer
  answered_runs+=("$answer")
done
row "CPU idle, host monitor, nothing connected" "< 0.5% of one core" \
  "$(awk -v t="$(field "$silent" ticks)" -v hz="$hz" -v s="$(field "$silent" seconds)" \
    -v ns="$(field "$silent" cpu_ns)" -v w="$(field "$silent" wakeups)" 'BEGIN {
      printf "%.3f%% (%d ticks in %.0f s; %.1f ms run), %.1f wake-ups/s", t / hz / s * 100, t, s,
        ns / 1e6, w / s }')"
# The p99 of each run: their median and the worst; the medians' median.
timing_row() {
  local what=$1
  shift
  local a p99s=() medians=() maxes=() n=0
  for a in "$@"; do
    p99s+=("$(field "$a" p99_abs_ms)")
    medians+=("$(field "$a" median_ms)")
    maxes+=("$(field "$a" max_abs_ms)")
    n=$((n + $(field "$a" intervals)))
  done
  mid() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  top() { printf '%s\n' "$@" | sort -g | tail -1; }
  row "$what" "p99 within 2 ms of the nominal, every run" \
    "$(printf 'p99 %.2f ms (worst run %.2f), median %+.2f, max %.2f ms (%d runs, n=%d)' \
      "$(mid "${p99s[@]}")" "$(top "${p99s[@]}")" "$(mid "${medians[@]}")" \
      "$(top "${maxes[@]}")" "$#" "$n")"
}
e2e_keys Escape
sleep 2.5 # read at the start of the next cycle, once the exchange under way has timed out
e2e_keys Escape
main_menu

echo "terminal mode..." >&2
choose 1 # terminal mode
e2e_until '[ "$(e2e_row 8 23 15)" = "ASCII HEX VALUE" ]' || fail "no terminal mode"
sleep 0.3
in_turn "prog:$pid:$server" "cat:$cat_pid:0" "picocom:$picocom_pid:$picocom_server" \
  "tio:$tio_pid:$tio_server" -- "$feed_bytes" x fair
terminal_fast=("${got_prog[@]}")
cat_fast=("${got_cat[@]}")
picocom_fast=("${got_picocom[@]}")
tio_fast=("${got_tio[@]}")
# The last bytes of the stream must be on the screen: shown, not only taken.
sleep 0.1
ascii=""
for ((r = 10; r <= 22; r++)); do ascii+=$(e2e_row "$r" 61 18); done
case $ascii in *"<FIGURES-END>"*) ;; *) fail "the end of the stream is not on the screen" ;; esac
in_turn "prog:$pid:$server" "cat:$cat_pid:0" -- $((baud_rate * paced_s)) x paced "$baud_rate"
terminal_paced=("${got_prog[@]}")
cat_paced=("${got_cat[@]}")
in_turn "prog:$pid:$server" -- $((slow_rate * paced_s)) x paced "$slow_rate"
terminal_slow=("${got_prog[@]}")
memory_traffic=$(memory "$pid")
e2e_keys Escape
main_menu
end_measured
e2e_tmux kill-server 2>/dev/null

echo "request to screen..." >&2
screen_rows=$(python3 "$here/screen_latency.py" "$program" "$latency_rounds") ||
  fail "the request-to-screen figure failed"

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
p_writes=$(median 'wr / s' "${terminal_paced[@]}")
d_slow_wakes=$(median "$wakes" "${display_slow[@]}")
t_slow_wakes=$(median "$wakes" "${terminal_slow[@]}")
t_slow_out=$(median 'o / s' "${terminal_slow[@]}")
t_slow_in=$(median "$rate" "${terminal_slow[@]}")

row "Terminal mode, full speed ($megabytes MB): CPU/MB" "<= 2 x cat's (paired, in turn)" \
  "$(paired_ratio "$reader_mb" terminal_fast cat_fast) x ($(f2 "$p_mb") s/MB; cat $(f2 "$c_mb") s/MB)"
row "... the program and its tmux, CPU/MB" "<= 0.35 x picocom and its tmux" \
  "$(paired_ratio "$both_mb" terminal_fast picocom_fast) x ($(f2 "$p_both") s/MB; picocom $(f2 "$pc_both") s/MB)"
row "... bytes written to the terminal per MB" "far fewer than picocom" \
  "$(ratio "$pc_out" "$p_out") x fewer ($(printf '%.0f' "$p_out"); picocom $(printf '%.0f' "$pc_out"))"
row "Terminal mode at 115200 baud: CPU" "<= 1 x cat's on the same feed" \
  "$(paired_ratio "$share" terminal_paced cat_paced) x ($(f2 "$p_share")% of a core; cat $(f2 "$c_share")%)"
row "... wake-ups" "<= 120 a second" \
  "$(printf '%.0f' "$p_wakes")/s (cat $(printf '%.0f' "$c_wakes")/s)"
row "... write calls (one a redraw)" "about the redraws: <= 25 a second" \
  "$(printf '%.1f' "$p_writes")/s"
row "Terminal mode at 9600 baud: bytes to the terminal" "(reference)" \
  "$(printf '%.0f' "$t_slow_out") bytes/s for $(printf '%.0f' "$t_slow_in") received; $(printf '%.0f' "$t_slow_wakes") wake-ups/s"
row "Remote display, full speed ($megabytes MB of frames): CPU/MB" "<= 2 x cat's (paired, in turn)" \
  "$(paired_ratio "$reader_mb" display_fast cat_frames) x ($(f2 "$d_mb") s/MB; cat $(f2 "$cf_mb") s/MB)"
row "Remote display at 9600 baud (frames back to back): wake-ups" "about the terminal mode's" \
  "$(printf '%.0f' "$d_slow_wakes")/s (terminal mode $(printf '%.0f' "$t_slow_wakes")/s)"
row "Terminal mode, full speed (figures)" "(reference)" "$(fast_figures 1 "${terminal_fast[@]}")"
row "cat, full speed, same stream" "(reference)" "$(fast_figures 0 "${cat_fast[@]}")"
row "picocom hex map, full speed, same stream" "(reference)" "$(fast_figures 1 "${picocom_fast[@]}")"
row "tio --hexadecimal, full speed, same stream" "(reference)" "$(fast_figures 1 "${tio_fast[@]}")"
row "Remote display, full speed (figures)" "(reference)" "$(fast_figures 1 "${display_fast[@]}")"
timing_row "Host request to request, nothing answers" "${silent_runs[@]}"
timing_row "Host request to request, answered at once" "${answered_runs[@]}"
while read -r line; do
  [ -n "$line" ] || continue
  row "Host request to the new value on screen: $(field "$line" action | tr - ' ')" \
    "p99 within 2 ms" \
    "$(printf 'p99 %.2f, median %.2f, max %.2f ms (n=%s)' "$(field "$line" p99_ms)" \
      "$(field "$line" median_ms)" "$(field "$line" max_ms)" "$(field "$line" answers)")"
done <<<"$screen_rows"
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
echo "voluntary context switches; each stream figure the median of $runs turns, each ratio the"
echo "median of the ratios within a turn (the readers fed in turn). Timing: intervals"
echo "between the arrivals of the program's requests at the instrument's end of the"
echo "pseudo-terminal, less the nominal 1.2 s (nothing answers: the 1.0 s time-out and the"
echo "0.2 s host pause) or 0.2 s pause (answered at once); p99 and max are absolute, over"
echo "$timing_runs runs. Request to screen: from the request's arrival at the instrument's end to"
echo "the first bytes on the program's terminal that show its answer (Read Weight: beyond the"
echo "host pause after which it draws its table)."
