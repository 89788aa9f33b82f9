#!/usr/bin/env bash
# The command line: --help and --version print and end with status 0; a bad
# option gets one line on stderr and status 2; without a terminal to run on
# the program says so in one line and ends with status 1.
set -u
program=$1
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
  "--help|0|Usage: scaledemo *|0|"
  "--version|0|scaledemo [0-9]*.[0-9]*.[0-9]*|0|"
  "--bogus|2||1|unknown option: --bogus"
  "--com1|2||1|--com1 needs a value"
  "--com1=|2||1|--com1 needs a value"
  "extra|2||1|unknown option: extra"
)
for case in "${cases[@]}"; do
  IFS='|' read -r args status first errLines errText <<<"$case"
  # shellcheck disable=SC2086
  setsid -w "$program" $args </dev/null >"$out" 2>"$err"
  got=$?
  [ "$got" = "$status" ] || fail "$args: status $got, expected $status"
  # shellcheck disable=SC2053
  [[ "$(head -n 1 "$out")" == $first ]] || fail "$args: first line of stdout"
  [ -z "$first" ] && [ -s "$out" ] && fail "$args: unexpected stdout"
  [ "$(wc -l <"$err")" = "$errLines" ] || fail "$args: $errLines lines on stderr expected"
  [ -z "$errText" ] || grep -qF -- "$errText" "$err" || fail "$args: stderr lacks '$errText'"
done

# No controlling terminal (a new session, no tty): one line, status 1, and
# nothing written to the standard output.
setsid -w "$program" </dev/null >"$out" 2>"$err"
got=$?
[ "$got" = 1 ] || fail "no terminal: status $got, expected 1"
[ "$(wc -l <"$err")" = 1 ] || fail "no terminal: one line on stderr expected"
[ -s "$out" ] && fail "no terminal: unexpected stdout"
echo PASS
