# shellcheck shell=bash disable=SC2016  # conditions are passed to e2e_until unexpanded, on purpose
# End-to-end helpers: the real program in a private tmux server at 80x25.
# Source it, then e2e_start PROGRAM [ARGS...]; keys go in with e2e_keys, the
# screen comes back with e2e_row (text) and e2e_colours (one letter a cell:
# n for light grey on black, r for black on light grey, ? for anything else).
# Waiting is done by polling the screen until it shows what is expected, with
# a time-out for a program that never gets there.

set -u

E2E_TIMEOUT=${E2E_TIMEOUT:-10}
E2E_DIR=$(mktemp -d)
E2E_SOCKET_BASE="sd-e2e-$$-$RANDOM"
E2E_SOCKET=$E2E_SOCKET_BASE
E2E_STARTS=0
E2E_SERVER_PIDS=""
E2E_LANG=${E2E_LANG:-C.UTF-8}
export LC_ALL=C.UTF-8 # for counting characters, not bytes, in the rows read back
# tmux runs a pane's command with $SHELL, or with the user's login shell when
# that is unset, which for a service account such as nobody is nologin: every
# tmux server the tests start uses /bin/sh instead.
export SHELL=/bin/sh

e2e_tmux() {
  tmux -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" "$@"
}

# Ends every tmux server the test started, and every process of its panes.
# A server whose socket has gone (its folder removed by the test) cannot be
# asked to end: it is ended by its pid, once /proc still shows it as tmux.
e2e_cleanup() {
  local n pid
  for ((n = 1; n <= E2E_STARTS; n++)); do
    tmux -L "$E2E_SOCKET_BASE-$n" kill-server 2>/dev/null
  done
  for pid in $E2E_SERVER_PIDS; do
    [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == tmux* ]] && kill -KILL "$pid" 2>/dev/null
  done
  # What a pane left running where no hang-up will reach it (a pane killed
  # before its shell's last wait began): every process still in the folder
  # the panes run in.
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/cwd" 2>/dev/null)" = "$E2E_DIR" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
  done
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

# Ends the test as skipped (status 77, which the test runner reports as
# such) when this machine cannot run it.
e2e_skip() {
  echo "SKIP: $*"
  exit 77
}

# e2e_peer NAME: the path of the program NAME, on PATH or where Debian puts
# the programs of system daemons (/usr/sbin and /sbin are not on a user's
# PATH); nothing and status 1 when it is not installed.
e2e_peer() {
  local dir
  command -v "$1" 2>/dev/null && return 0
  for dir in /usr/local/sbin /usr/sbin /sbin; do
    [ -x "$dir/$1" ] && { echo "$dir/$1"; return 0; }
  done
  return 1
}

# e2e_end_process VAR [SIGNAL]: ends the background process whose PID the
# variable named VAR holds, if any (SIGTERM unless SIGNAL is given), waits
# for it, and empties VAR.
e2e_end_process() {
  local -n e2e_pid_of=$1
  if [ -n "${e2e_pid_of:-}" ]; then
    kill "-${2:-TERM}" "$e2e_pid_of" 2>/dev/null
    wait "$e2e_pid_of" 2>/dev/null
  fi
  e2e_pid_of=""
}

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  e2e_tmux capture-pane -p -N >&2 2>/dev/null
  exit 1
}

# Starts PROGRAM in a new 80x25 pane (ending whatever an earlier call started),
# in the locale E2E_LANG and the terminal type E2E_TERM; with
# E2E_ALTERNATE_SCREEN=on the pane keeps an alternate screen, so that
# #{alternate_on} tells whether the program left it. With E2E_IGNORE_HUP=1
# the pane's shell survives the pane being killed, to record the status. With
# E2E_JOB_CONTROL=1 the pane's shell runs the program as a job, as a login
# shell does: when the program stops, the shell records the terminal's
# settings (stty.stopped) and waits for a line typed before it brings the
# program back with fg. The pane's shell records the terminal's
# settings before and after, the program's pid and its exit status, then
# stays, so the screen it left can still be read.
e2e_start() {
  # A server of its own each time: a new one on the socket of one just killed
  # could still meet the old one shutting down.
  e2e_tmux kill-server 2>/dev/null
  E2E_STARTS=$((E2E_STARTS + 1))
  E2E_SOCKET="$E2E_SOCKET_BASE-$E2E_STARTS"
  rm -f "$E2E_DIR"/*
  cat >"$E2E_DIR/tmux.conf" <<EOF
set -g alternate-screen ${E2E_ALTERNATE_SCREEN:-off}
set -g default-size 80x25
set -g default-shell /bin/sh
set -g status off
set -g remain-on-exit on
EOF
  local program
  program=$(realpath "$1") || fail "no program $1"
  shift
  local q="'$program'"
  local arg
  for arg in "$@"; do q="$q '${arg//\'/\'\\\'\'}'"; done
  local ignore_hup=""
  [ "${E2E_IGNORE_HUP:-0}" = 1 ] && ignore_hup="trap '' HUP"
  cat >"$E2E_DIR/run.sh" <<EOF
cd '$E2E_DIR'
$ignore_hup
export TERM='${E2E_TERM:-tmux-256color}'
stty -g >stty.before
$([ "${E2E_JOB_CONTROL:-0}" = 1 ] && echo "set -m")
sh -c 'echo \$\$ >pid; exec "\$0" "\$@"' $q
status=\$?
while jobs %% >/dev/null 2>&1; do
  stty -g >stty.stopped
  read -r _
  rm -f stty.stopped
  fg >/dev/null
  status=\$?
done
stty -g >stty.after
echo \$status >status
trap - HUP
exec sleep 3600
EOF
  e2e_tmux new-session -d -x 80 -y 25 -e "LANG=$E2E_LANG" -e "LC_ALL=$E2E_LANG" \
    "bash '$E2E_DIR/run.sh'" || fail "tmux did not start"
  E2E_SERVER_PIDS="$E2E_SERVER_PIDS $(e2e_tmux display-message -p '#{pid}')"
  e2e_until '[ -s "$E2E_DIR/pid" ]' || fail "the program did not start"
}

# Polls the shell condition until it holds or E2E_TIMEOUT seconds pass.
e2e_until() {
  local end=$((SECONDS + E2E_TIMEOUT))
  while ! eval "$1"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.02
  done
  return 0
}

e2e_keys() {
  e2e_tmux send-keys "$@"
}

e2e_pid() {
  cat "$E2E_DIR/pid"
}

# The program's exit status once it has ended.
e2e_status() {
  e2e_until '[ -s "$E2E_DIR/status" ]' || fail "the program did not end"
  cat "$E2E_DIR/status"
}

# The pane's terminal settings before the program started and after it ended.
e2e_stty_before() { cat "$E2E_DIR/stty.before"; }
e2e_stty_after() { cat "$E2E_DIR/stty.after"; }

# Row N (1 to 25), all 80 columns; or from column C, L characters.
e2e_row() {
  local line
  line=$(e2e_tmux capture-pane -p -N -S $(($1 - 1)) -E $(($1 - 1)))
  line=$(printf '%-80s' "$line")
  if [ $# -ge 3 ]; then line=${line:$(($2 - 1)):$3}; fi
  printf '%s' "$line"
}

# The colours of row N: one letter a cell, as above; or from column C, L cells.
e2e_colours() {
  local row=$1 column=${2:-} length=${3:-}
  local text
  # The escapes carry over from row to row, so the whole screen is read.
  text=$(e2e_tmux capture-pane -p -e -N)
  local fg=d bg=d reverse=0 r=0 out=""
  local line i c params p
  while IFS= read -r line; do
    r=$((r + 1))
    local cells=""
    i=0
    while [ $i -lt ${#line} ]; do
      c=${line:$i:1}
      if [ "$c" = $'\e' ] && [ "${line:$((i + 1)):1}" = "[" ]; then
        params=${line:$((i + 2))}
        params=${params%%m*}
        i=$((i + 3 + ${#params}))
        [ -z "$params" ] && params=0
        local IFS=';'
        set -f
        # shellcheck disable=SC2086
        set -- $params
        set +f
        unset IFS
        while [ $# -gt 0 ]; do
          p=$1
          shift
          case $p in
            0 | '') fg=d bg=d reverse=0 ;;
            7) reverse=1 ;;
            27) reverse=0 ;;
            3[0-7]) fg=${p#3} ;;
            39) fg=d ;;
            4[0-7]) bg=${p#4} ;;
            49) bg=d ;;
            38 | 48) [ "${1:-}" = 5 ] && shift 2 ;;
          esac
        done
        continue
      fi
      if [ $r -eq "$row" ]; then
        local f=$fg b=$bg
        [ "$f" = d ] && f=7
        [ "$b" = d ] && b=0
        if [ $reverse = 1 ]; then local t=$f; f=$b; b=$t; fi
        if [ "$f$b" = 70 ]; then cells="${cells}n"; elif [ "$f$b" = 07 ]; then cells="${cells}r"; else cells="${cells}?"; fi
      fi
      i=$((i + 1))
    done
    if [ $r -eq "$row" ]; then
      # Cells past the last one written were cleared: blank, in the normal colours.
      while [ ${#cells} -lt 80 ]; do cells="${cells}n"; done
      out=$cells
      break
    fi
  done <<<"$text"
  if [ -n "$length" ]; then out=${out:$((column - 1)):$length}; fi
  printf '%s' "$out"
}

# A run of N copies of the letter L (for colour strings).
e2e_repeat() {
  local s=""
  local i
  for ((i = 0; i < $2; i++)); do s="$s$1"; done
  printf '%s' "$s"
}

# Waits until row N from column C reads TEXT.
e2e_wait_text() {
  local row=$1 column=$2 text=$3
  e2e_until '[ "$(e2e_row "$row" "$column" "${#text}")" = "$text" ]' ||
    fail "row $row column $column never read '$text'"
}

# Waits until row N from column C has the colours COLOURS.
e2e_wait_colours() {
  local row=$1 column=$2 colours=$3
  e2e_until '[ "$(e2e_colours "$row" "$column" "${#colours}")" = "$colours" ]' ||
    fail "row $row column $column never had colours $colours (has $(e2e_colours "$row" "$column" "${#colours}"))"
}

e2e_expect_eq() {
  [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"
}
