#!/usr/bin/env bash
# The command line of both programs: --help and --version print and end with
# status 0; a bad option gets one line on stderr and status 2; without a
# terminal to run on scaledemo says so in one line and ends with status 1.
set -u
program=$1
sim=${2:-}
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- stdout ---" >&2
  cat "$out" >&2
  echo "--- stderr ---" >&2
  cat "$err" >&2
  exit 1
}

# arguments | status | first line of stdout (a pattern) | lines on stderr | stderr says
cases=(
  "scaledemo --help|0|Usage: scaledemo *|0|"
  "scaledemo -h|0|Usage: scaledemo *|0|"
  "scaledemo --version|0|scaledemo [0-9]*.[0-9]*.[0-9]*|0|"
  "scaledemo -V|0|scaledemo [0-9]*.[0-9]*.[0-9]*|0|"
  "scaledemo --vers|0|scaledemo [0-9]*.[0-9]*.[0-9]*|0|"
  "scaledemo --bogus|2||1|scaledemo: unknown option: --bogus"
  "scaledemo --com1|2||1|--com1 needs a value"
  "scaledemo --com1=|2||1|--com1 needs a value"
  "scaledemo --com|2||1|ambiguous option: --com"
  "scaledemo extra|2||1|unexpected argument: extra"
  "scaledemo -- --simulate|2||1|unexpected argument: --simulate"
  "scaledemo --line 9600,E,8,1|2||1|8 data bits go with parity N only"
  "scaledemo --line 14400,N,8,1|2||1|the speed is one of"
  "scaledemo --address 1|2||1|the host port address is 2 to 9"
  "scalesim --help|0|Usage: scalesim *|0|"
  "scalesim -h|0|Usage: scalesim *|0|"
  "scalesim --version|0|scalesim [0-9]*.[0-9]*.[0-9]*|0|"
  "scalesim -V|0|scalesim [0-9]*.[0-9]*.[0-9]*|0|"
  "scalesim --bogus|2||1|scalesim: unknown option: --bogus"
  "scalesim --pty --inst|2||1|--instrument needs a value"
  "scalesim --pty extra|2||1|unexpected argument: extra"
  "scalesim --pty --address 10|2||1|--address"
)
for case in "${cases[@]}"; do
  IFS='|' read -r args status first errLines errText <<<"$case"
  binary=${args%% *} args=${args#* }
  if [ "$binary" = scalesim ]; then
    [ -n "$sim" ] || continue
    binary=$sim
  else
    binary=$program
  fi
  # shellcheck disable=SC2086
  setsid -w "$binary" $args </dev/null >"$out" 2>"$err"
  got=$?
  [ "$got" = "$status" ] || fail "$args: status $got, expected $status"
  # shellcheck disable=SC2053
  [[ "$(head -n 1 "$out")" == $first ]] || fail "$args: first line of stdout"
  [ -z "$first" ] && [ -s "$out" ] && fail "$args: unexpected stdout"
  [ "$(wc -l <"$err")" = "$errLines" ] || fail "$args: $errLines lines on stderr expected"
  [ -z "$errText" ] || grep -qF -- "$errText" "$err" || fail "$args: stderr lacks '$errText'"
done

# The help tells how to leave the program and where the manual is.
"$program" --help >"$out" 2>"$err"
grep -qF 'press Esc in the' "$out" || fail "--help does not say how to leave"
grep -qF 'main menu, then choose "Yes"' "$out" || fail "--help does not say how to leave"
grep -qx 'More in the manual page: man scaledemo' "$out" || fail "--help does not name the manual page"
if [ -n "$sim" ]; then
  "$sim" --help >"$out" 2>"$err"
  grep -qx 'More in the manual page: man scalesim' "$out" || fail "scalesim --help does not name the manual page"
fi

# No controlling terminal (a new session, no tty): one line, status 1,
# nothing written to the standard output, and no traffic log made for a run
# that never started.
log=$(mktemp -u)
for args in "" "--log $log"; do
  # shellcheck disable=SC2086
  setsid -w "$program" $args </dev/null >"$out" 2>"$err"
  got=$?
  [ "$got" = 1 ] || fail "no terminal $args: status $got, expected 1"
  [ "$(wc -l <"$err")" = 1 ] || fail "no terminal $args: one line on stderr expected"
  [ -s "$out" ] && fail "no terminal $args: unexpected stdout"
  [ -e "$log" ] && rm -f "$log" && fail "no terminal $args: the log file was made"
done
echo PASS
