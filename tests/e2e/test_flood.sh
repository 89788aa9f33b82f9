#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# A line that pours 0xFF bytes as fast as a pseudo-terminal carries them
# (several MB/s, each byte doubled on the line under parity E) freezes no
# place of the program: the remote display, a host demo action and the 3197
# host print view each keep drawing, leave on Esc within a few seconds, and
# end on SIGTERM with the terminal given back. The stream flows all the while.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1

status="COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "
main_menu="║     MAIN MENU      ║"
limit=3 # seconds from Esc to the screen that follows it

FLOOD_DIR=$(mktemp -d)
FLOOD_PID=""
flood_cleanup() {
  [ -n "$FLOOD_PID" ] && kill "$FLOOD_PID" 2>/dev/null
  exec 9<&- 2>/dev/null
  rm -rf "$FLOOD_DIR"
  e2e_cleanup
}
trap flood_cleanup EXIT

# socat writes the endless stream into a new pseudo-terminal; the test holds
# the line's end open too, so that the program's reopening never finds it
# hung up.
tr '\0' '\377' </dev/zero | socat -u STDIN PTY,link="$FLOOD_DIR/tty",rawer &
FLOOD_PID=$!
e2e_until '[ -e "$FLOOD_DIR/tty" ]' || fail "socat made no pseudo-terminal"
exec 9<>"$FLOOD_DIR/tty"

# now in milliseconds
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# place | keys into it | row | column | text it shows under the stream |
# row | column | text shown once Esc has acted
places=(
  "remote display|Down Enter|12|29|NO SCALE COMMUNICATION|3|30|$main_menu"
  "host monitor|Down Down Down Down Enter Down Down Down Down Down Down Enter|16|27|Time Out Waiting For Response|4|22|║   3160 HOST DEMO   ║"
  "3197 host print|Down Down Down Enter Down Down Down Down Down Down Enter|23|21|$(e2e_repeat ' ' 40)|3|18|║  PART COUNT DEMAND ║"
)
for case in "${places[@]}"; do
  IFS='|' read -r place keys row column text after_row after_column after_text <<<"$case"
  # Esc, then SIGTERM, each on a run of its own.
  for ending in Esc TERM; do
    e2e_start "$program" --com1 "$FLOOD_DIR/tty"
    e2e_wait_text 25 15 "$status"
    # shellcheck disable=SC2086
    e2e_keys $keys
    if [ "$place" = "3197 host print" ]; then
      # The grid fills with the stream's bytes (0xFF is code page 437's
      # no-break space) and keeps scrolling.
      e2e_until '[ "$(e2e_row 17 21 40)" = "$(e2e_repeat $'"'"'\u00a0'"'"' 40)" ]' ||
        fail "$place: the grid never filled"
    else
      e2e_wait_text "$row" "$column" "$text"
    fi
    sleep 1 # the stream flows on
    kill -0 "$FLOOD_PID" 2>/dev/null || fail "$place: the stream stopped"
    start=$(now_ms)
    if [ "$ending" = Esc ]; then
      e2e_keys Escape
      e2e_wait_text "$after_row" "$after_column" "$after_text"
      took=$(($(now_ms) - start))
      [ "$took" -le $((limit * 1000)) ] || fail "$place: Esc took $took ms under the stream"
      if [ "$place" = "host monitor" ]; then
        # The monitor's rows are cleared under the host menu.
        e2e_until '[ "$(e2e_row 16)" = "$(printf "%80s" "")" ]' || fail "$place: row 16 not cleared"
      fi
      kill -s TERM "$(e2e_pid)"
      e2e_status >/dev/null
    else
      kill -s TERM "$(e2e_pid)"
      e2e_expect_eq "$(e2e_status)" "143" "$place, SIGTERM: exit status"
      took=$(($(now_ms) - start))
      [ "$took" -le $((limit * 1000)) ] || fail "$place: SIGTERM took $took ms under the stream"
      e2e_expect_eq "$(e2e_stty_after)" "$(e2e_stty_before)" "$place, SIGTERM: terminal settings"
    fi
  done
done
echo PASS
