#!/usr/bin/env bash
# shellcheck disable=SC2016  # e2e_until takes its condition unexpanded
# scalesim on a pseudo-terminal and scaledemo on its path: a key typed in the
# terminal mode goes out, the echo comes back and shows as hex and character.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
program=$1
scalesim=${2:?scalesim path}

"$scalesim" --pty --instrument echo >"$E2E_DIR.path" &
sim=$!
trap 'kill $sim 2>/dev/null; e2e_cleanup' EXIT
e2e_until '[ -s "$E2E_DIR.path" ]' || fail "scalesim printed no path"
pty=$(head -n1 "$E2E_DIR.path")
rm -f "$E2E_DIR.path"

e2e_start "$program" --com1 "$pty"
e2e_wait_text 25 15 "COM1:9600,E,7,1,CS,DS,CD"
e2e_keys Enter
e2e_wait_text 3 30 "TERMINAL EMULATOR MODE"
e2e_keys A
e2e_wait_text 10 4 "41"
e2e_expect_eq "$(e2e_row 10 61 1)" "A" "the echo's character"
e2e_keys '~'
e2e_wait_text 10 7 "7E"
e2e_expect_eq "$(e2e_row 10 62 1)" "~" "the second character"
e2e_keys Escape
e2e_wait_colours 5 32 "$(e2e_repeat r 18)"
echo PASS
