#!/usr/bin/env bash
# Captures each mode's screen as text, from the program running against the
# simulated instruments in tmux at 80x25, into docs/screens.md.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/dev/scaledemo}
base="sd-screens-$$"
socket=$base
shots=0
out=docs/screens.md
t() { tmux -L "$socket" "$@"; }
trap 't kill-server 2>/dev/null || true' EXIT  # the last one; each shot ends its own

# shot TITLE SETTLE KEYS... : a fresh start, the keys (one "key" word at a
# time, 0.3 s apart), SETTLE seconds, then the screen.
shot() {
  local title=$1 settle=$2
  shift 2
  # A server of its own for each shot: a new one on a socket just killed can
  # meet the old one still shutting down.
  t kill-server 2>/dev/null || true
  shots=$((shots + 1))
  socket="$base-$shots"
  SHELL=/bin/sh t -f /dev/null new-session -d -x 80 -y 25 "TERM=tmux-256color LANG=C.UTF-8 $program --simulate"
  sleep 1
  local key
  for key in "$@"; do
    t send-keys "$key"
    sleep 0.3
  done
  sleep "$settle"
  {
    echo "### $title"
    echo
    echo '```'
    t capture-pane -p | sed -e 's/[[:space:]]*$//'
    echo '```'
    echo
  } >>"$out"
}

{
  echo "# Screens"
  echo
  echo "Captured by scripts/screens.sh from \`scaledemo --simulate\` in a terminal of 80x25."
  echo "Reverse video (the title, the status line, menu titles and the highlighted item)"
  echo "does not show in text."
  echo
} >"$out"
shot "Main menu" 0
shot "Setup mode" 0 Down Down Down Down Down Enter
shot "Terminal mode (continuous indicator)" 1.5 Enter
shot "Remote display" 6 Down Enter
shot "Indicator demand: Request Print" 1.5 Down Down Enter Down Down Enter
shot "Part count demand: Manual Tare Entry" 0.5 Down Down Down Enter Down Down Enter 1 . 5
shot "Part count demand: Request Print" 1.5 Down Down Down Enter Down Down Down Down Down Enter
shot "3160 host demo: Read Weight" 1.5 Down Down Down Down Enter Enter
shot "3160 host demo: Read Weight/Status" 6 Down Down Down Down Enter Down Down Down Down Down Down Enter
shot "3160 host demo: Read Setpoints" 1.5 Down Down Down Down Enter Down Down Down Down Enter
echo "wrote $out"
