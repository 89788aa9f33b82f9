# shellcheck shell=bash disable=SC2016  # conditions and scripts are passed on unexpanded, on purpose
# Helpers for the end-to-end tests that put scalesim on the program's COM1:
# start an instrument on a new pseudo-terminal, end it, and read the CPU time
# a process has used. Source lib.sh first.

SIM_DIR=$(mktemp -d)
SIM_PID=""
SIM_PTY=""
chmod 755 "$SIM_DIR"

sim_cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null
  [ -n "${HOLD_PID:-}" ] && kill "$HOLD_PID" 2>/dev/null
  # The tmux servers first: a test may keep their sockets in SIM_DIR.
  e2e_cleanup
  rm -rf "$SIM_DIR"
}
trap sim_cleanup EXIT

# as_user USER COMMAND [ARGS...]: runs COMMAND as USER: directly when that is
# who runs the test, else through setpriv (which only root may do).
as_user() {
  local user=$1
  shift
  if [ "$(id -un)" = "$user" ]; then
    "$@"
  else
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups "$@"
  fi
}

# sim_start SCALESIM INSTRUMENT [ARGS...]: serves INSTRUMENT on a new
# pseudo-terminal; its path in SIM_PTY, the process in SIM_PID. With
# SIM_USER set, scalesim runs as that user, so the pseudo-terminal is theirs.
sim_start() {
  local sim=$1
  shift
  sim_stop
  rm -f "$SIM_DIR/sim.out"
  if [ -n "${SIM_USER:-}" ]; then
    cp "$sim" "$SIM_DIR/scalesim"
    chmod 755 "$SIM_DIR/scalesim"
    # Started directly, not through a function in a subshell, so that SIM_PID
    # is scalesim itself (setpriv execs it) and sim_stop ends it.
    if [ "$(id -un)" = "$SIM_USER" ]; then
      "$SIM_DIR/scalesim" --pty --instrument "$@" >"$SIM_DIR/sim.out" 2>&1 &
    else
      setpriv --reuid="$SIM_USER" --regid="$(id -g "$SIM_USER")" --clear-groups \
        "$SIM_DIR/scalesim" --pty --instrument "$@" >"$SIM_DIR/sim.out" 2>&1 &
    fi
  else
    "$sim" --pty --instrument "$@" >"$SIM_DIR/sim.out" 2>&1 &
  fi
  SIM_PID=$!
  e2e_until '[ -s "$SIM_DIR/sim.out" ]' || fail "scalesim printed no path"
  SIM_PTY=$(head -n 1 "$SIM_DIR/sim.out")
  [ -c "$SIM_PTY" ] || fail "scalesim: no pseudo-terminal at '$SIM_PTY'"
}

# Ends scalesim at once (SIGKILL: the instrument side simply goes away).
sim_stop() { e2e_end_process SIM_PID KILL; }

# Clock ticks of CPU time (user and system) the process PID has used.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat") || return 1
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  echo $((${12} + ${13}))
}

# Succeeds when a process of user USER can open PATH for reading and writing
# and lock it exclusively at once (as a second program taking the port would).
port_free_for() {
  as_user "$1" perl -e '
    use Fcntl qw(:DEFAULT :flock);
    sysopen(my $fh, $ARGV[0], O_RDWR | O_NOCTTY | O_NONBLOCK) or exit 2;
    flock($fh, LOCK_EX | LOCK_NB) or exit 3;
    exit 0;' "$2"
}

# Holds PATH locked exclusively (flock) from another process until
# port_release; the process in HOLD_PID.
port_hold() {
  rm -f "$SIM_DIR/held"
  perl -e '
    use Fcntl qw(:DEFAULT :flock);
    sysopen(my $fh, $ARGV[0], O_RDONLY | O_NOCTTY | O_NONBLOCK) or exit 2;
    flock($fh, LOCK_EX) or exit 3;
    open(my $out, ">", $ARGV[1]) or exit 4;
    print $out "held\n";
    close $out;
    sleep 60;' "$1" "$SIM_DIR/held" &
  HOLD_PID=$!
  e2e_until '[ -s "$SIM_DIR/held" ]' || fail "could not hold $1"
}

port_release() { e2e_end_process HOLD_PID; }
