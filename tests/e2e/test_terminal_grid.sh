#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# The terminal mode's grid on a real terminal after it has scrolled: a burst
# of many rows at once (the window scrolled far more often than it has rows
# in one pass), then bytes a few at a time (a few rows a redraw, which the
# terminal may scroll itself). Each time the grid shows the last 13 rows of
# values, each byte as two hexadecimal digits and as itself, with its frame.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

# The instrument's end of a pseudo-terminal: `burst N` and `trickle N` send
# N printable bytes (all at once, or five every 10 ms) and answer with the
# 13 grid rows that all the bytes sent so far leave, one a line.
PEER_DIR=$(mktemp -d)
PEER_PID=""
peer_cleanup() {
  [ -n "$PEER_PID" ] && kill "$PEER_PID" 2>/dev/null
  [ -n "$PEER_PID" ] && wait "$PEER_PID" 2>/dev/null
  exec 7>&- 8<&- 2>/dev/null
  rm -rf "$PEER_DIR"
  e2e_cleanup
}
trap peer_cleanup EXIT
mkfifo "$PEER_DIR/in" "$PEER_DIR/out"
peer_script=$(
  cat <<'EOF'
import os, sys, time, tty
master, slave = os.openpty()
tty.setraw(slave)
print(os.ttyname(slave), flush=True)
sent = bytearray()
for line in sys.stdin:
    how, count = line.split()
    data = bytes(33 + (7 * (len(sent) + i)) % 94 for i in range(int(count)))
    pieces = [data] if how == "burst" else [data[i:i + 5] for i in range(0, len(data), 5)]
    for piece in pieces:
        os.write(master, piece)
        if how != "burst":
            time.sleep(0.01)
    sent += data
    values = [sent[i:i + 18] for i in range(0, len(sent), 18)][-13:]
    for row in values + [b""] * (13 - len(values)):
        hex_part = "".join("%02X " % b for b in row).ljust(54)
        chars = row.decode("ascii").ljust(18)
        print("\u2551  " + hex_part + " \u2502 " + chars + " \u2551", flush=True)
EOF
)
python3 -c "$peer_script" <"$PEER_DIR/in" >"$PEER_DIR/out" &
PEER_PID=$!
exec 7>"$PEER_DIR/in" 8<"$PEER_DIR/out"
read -r peer_path <&8 || fail "the peer did not start"

e2e_start "$program" --com1 "$peer_path"
e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD"
e2e_wait_text 5 31 "   Terminal Mode    "
e2e_keys Enter
e2e_until '[ "$(e2e_row 8 23 15)" = "ASCII HEX VALUE" ]' || fail "no terminal mode"

grid() {
  local r
  for ((r = 10; r <= 22; r++)); do
    e2e_row "$r" 1 80
    echo
  done
}
# how, bytes: sent, then the grid must come to show them
for step in "burst 4000" "trickle 400" "burst 250" "trickle 97"; do
  echo "$step" >&7
  expected=""
  for ((i = 0; i < 13; i++)); do
    read -r -t 30 line <&8 || fail "$step: the peer gave no grid"
    expected+="$line"$'\n'
  done
  e2e_until '[ "$(grid)"$'"'"'\n'"'"' = "$expected" ]' || {
    diff <(printf '%s' "$expected") <(grid) >&2
    fail "$step: the grid is not the last rows of the bytes sent"
  }
done
e2e_keys Escape
e2e_wait_text 5 31 "   Terminal Mode    "
