# shellcheck shell=bash disable=SC2016  # conditions are passed to e2e_until unexpanded, on purpose
# Helpers for the end-to-end tests of `scaledemo read`: a scripted instrument
# on a new pseudo-terminal of the test's own, and the command run in the
# background with its output, errors and status kept. Source lib.sh,
# sim_lib.sh and net_lib.sh first.

PEER_PID=""
PEER_PTY=""
READ_PID=""

read_cleanup() {
  [ "$BASHPID" = "$$" ] || return 0 # the test's own shell cleans up, never a subshell of it
  [ -n "$PEER_PID" ] && kill "$PEER_PID" 2>/dev/null
  [ -n "$READ_PID" ] && kill -KILL "$READ_PID" 2>/dev/null
  net_cleanup
}
trap read_cleanup EXIT

# peer_start MODE: a scripted instrument on a new pseudo-terminal, its path
# in PEER_PTY. MODE: frames (a continuous frame every 50 ms, the weight
# counting up from 000001, tare 000050), silent, noise (bytes and no STX).
peer_start() {
  peer_stop
  rm -f "$SIM_DIR/peer.out"
  python3 - "$1" >"$SIM_DIR/peer.out" <<'PY' &
import os, pty, sys, time, tty
mode = sys.argv[1]
master, slave = pty.openpty()
tty.setraw(slave)  # nothing of what is written is turned into something else
print(os.ttyname(slave), flush=True)
n = 0
while True:
    n += 1
    if mode == "frames":
        os.write(master, b"\x024! %06d000050\r" % n)
    elif mode == "noise":
        os.write(master, b"4! 001234000050\r\n")
    time.sleep(0.05)
PY
  PEER_PID=$!
  e2e_until '[ -s "$SIM_DIR/peer.out" ]' || fail "the scripted instrument printed no path"
  PEER_PTY=$(head -n 1 "$SIM_DIR/peer.out")
}

peer_stop() { e2e_end_process PEER_PID; }

# read_run PROGRAM ARGS...: runs `PROGRAM read ARGS...` to its end (20 s at
# most); its output in READ_OUT, its errors in READ_ERR, its status in READ_STATUS.
read_run() {
  local program=$1
  shift
  timeout -s KILL 20 "$program" read "$@" >"$SIM_DIR/read.out" 2>"$SIM_DIR/read.err"
  READ_STATUS=$?
  READ_OUT=$(cat "$SIM_DIR/read.out")
  READ_ERR=$(cat "$SIM_DIR/read.err")
}

# read_start PROGRAM ARGS...: the same in the background, its pid in READ_PID.
read_start() {
  local program=$1
  shift
  # Emptied first, so that a wait for its output never reads an earlier run's.
  : >"$SIM_DIR/read.out"
  : >"$SIM_DIR/read.err"
  # exec: the pid is the program's own, so a signal sent to it reaches no shell.
  (
    trap - EXIT
    exec "$program" read "$@" >"$SIM_DIR/read.out" 2>"$SIM_DIR/read.err"
  ) &
  READ_PID=$!
}

# read_wait: waits for the background command to end (10 s at most) and
# keeps what read_run keeps.
read_wait() {
  local end=$((SECONDS + 10))
  while kill -0 "$READ_PID" 2>/dev/null; do
    [ $SECONDS -ge $end ] && fail "scaledemo read did not end"
    sleep 0.02
  done
  wait "$READ_PID"
  READ_STATUS=$?
  READ_PID=""
  READ_OUT=$(cat "$SIM_DIR/read.out")
  READ_ERR=$(cat "$SIM_DIR/read.err")
}

# Fails unless every line of the output is a whole JSON object.
read_expect_json_lines() {
  local line n=0
  while IFS= read -r line; do
    n=$((n + 1))
    printf '%s' "$line" | jq -e 'type == "object"' >/dev/null || fail "line $n is no JSON object: $line"
  done <"$SIM_DIR/read.out"
  [ -z "$(tail -c 1 "$SIM_DIR/read.out")" ] || fail "the last line has no line end"
}
