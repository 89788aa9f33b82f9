#!/usr/bin/env bash
# The Debian package as a user gets it: cpack -G DEB from the build folder,
# unpacked into a scratch root; its file list, its dependencies, lintian's
# verdict (no error; from a release build, no missing hardening), both manual
# pages rendered without a warning and naming every option of --help, and the
# bash completion completing options and port paths for both programs.
# Usage: test_package.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Without dpkg-shlibdeps cpack makes a package with no Depends at all.
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (Debian package dpkg-dev)"
command -v file >/dev/null || fail "file is missing (Debian package file): cpack needs it"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/out/scaledemo_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb made"
deb=${debs[0]}

# The files, exactly.
expected="./usr/bin/scaledemo
./usr/bin/scalesim
./usr/share/bash-completion/completions/scaledemo
./usr/share/bash-completion/completions/scalesim
./usr/share/doc/scaledemo/changelog.gz
./usr/share/doc/scaledemo/copyright
./usr/share/man/man1/scaledemo-read.1.gz
./usr/share/man/man1/scaledemo.1.gz
./usr/share/man/man1/scalesim.1.gz"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$got" = "$expected" ] || fail "file list:"$'\n'"$got"
dpkg-deb -c "$deb" | awk '$2 != "root/root" {exit 1}' || fail "files not owned by root"

# cmake --install into a DESTDIR puts the same files under the prefix, and nothing outside it.
DESTDIR=$work/destdir cmake --install "$build" --prefix /opt/sd >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }
got=$(cd "$work/destdir" && find . -type f | sort)
[ "$got" = "${expected//.\/usr/./opt/sd}" ] || fail "cmake --install with DESTDIR:"$'\n'"$got"
# Both install the programs stripped.
for program in "$work"/destdir/opt/sd/bin/*; do
  file -b "$program" | grep -q ', stripped' || fail "cmake --install: $program is not stripped"
done

# Dependencies found from the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package has no Depends"
for library in libc6 libstdc++6 libncursesw6 libtinfo6; do
  [[ ",$depends" == *", $library "* || ",$depends" == *",$library "* ]] ||
    fail "Depends lacks $library: $depends"
done

# lintian: no error. Its warnings and notes are listed for the log; a release
# build must have every hardening flag Debian's packages have.
command -v lintian >/dev/null || fail "lintian is missing (Debian package lintian)"
lintian --display-info --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
lintian_status=$?
echo "lintian says:"
sed 's/^/  /' "$work/lintian.txt"
((lintian_status == 0)) || fail "lintian found errors"
if grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=Release$' "$build/CMakeCache.txt"; then
  ! grep -q ' hardening-' "$work/lintian.txt" || fail "the release build lacks hardening"
fi

root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x"
for program in scaledemo scalesim; do
  file -b "$root/usr/bin/$program" | grep -q ', stripped' || fail "the package's $program is not stripped"
done
for program in scaledemo scalesim; do
  "$root/usr/bin/$program" --version | grep -q "^$program [0-9]" || fail "$program --version"
done

# Every manual page renders at 80 columns with no warning at all, and names
# every option the --help of its program (or command) lists.
for page in scaledemo scaledemo-read scalesim; do
  MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" >"$work/$page.txt" \
    2>"$work/$page.err" || fail "man -l $page"
  [ -s "$work/$page.err" ] && { cat "$work/$page.err" >&2; fail "$page(1) renders with warnings"; }
  grep -q "^EXIT STATUS" "$work/$page.txt" || fail "$page(1) has no EXIT STATUS"
  grep -q "^FILES" "$work/$page.txt" || fail "$page(1) has no FILES"
  grep -q "dialout" "$work/$page.txt" || fail "$page(1) does not name the dialout group"
  help=("$root/usr/bin/$page" --help)
  [ "$page" = scaledemo-read ] && help=("$root/usr/bin/scaledemo" read --help)
  for option in $("${help[@]}" | grep -o -- '--[a-z0-9-]*' | sort -u); do
    grep -q -- "$option" "$work/$page.txt" || fail "$page(1) lacks $option"
  done
done
for section in KEYS EXAMPLES; do
  grep -q "^$section" "$work/scaledemo.txt" || fail "scaledemo(1) has no $section"
done

# The completion, as bash-completion loads it for each program: options, and
# ports after --com1, --com2 (also as --com1=) and --device.
completions=/usr/share/bash-completion/bash_completion
[ -r "$completions" ] || fail "bash-completion is not installed"
complete_line() {
  bash -c '
    . "$1" 2>/dev/null
    . "$2"
    read -r -a COMP_WORDS <<<"$3"
    [ "${3: -1}" = " " ] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$3 COMP_POINT=${#3}
    _scaledemo "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completions" \
    "$root/usr/share/bash-completion/completions/$4" "$5"
}
expect_completion() {  # PROGRAM LINE EXPECTED...
  local program=$1 line=$2
  shift 2
  local got
  got=$(complete_line x x x "$program" "$line" | sort | tr '\n' ' ')
  [ "$got" = "$* " ] || fail "completing '$line': got '$got', expected '$*'"
}
expect_completion scaledemo "scaledemo --com" --com1 --com2
expect_completion scaledemo "scaledemo --li" --line --list-ports
expect_completion scaledemo "scaledemo --address " 2 3 4 5 6 7 8 9
expect_completion scalesim "scalesim --inst" --instrument
expect_completion scalesim "scalesim --instrument pa" parts-counter
expect_completion scaledemo "scaledemo re" read
expect_completion scaledemo "scaledemo read --for" --format
expect_completion scaledemo "scaledemo read --format " csv json
expect_completion scaledemo "scaledemo read --instrument h" host
expect_completion scaledemo "scaledemo read /dev/ttyUSB0 --st" --stable
expect_completion scaledemo "scaledemo --com1 /dev/nul"  # not a serial device
expect_completion scaledemo "scaledemo --com2 rf" rfc2217://
# This machine's ports: what is offered exists, and is never the program's
# own terminal or a virtual terminal (the exact choice is the completion
# test's, on a machine of its own).
for line in "scaledemo --com1 " "scaledemo --com2 /dev/tty" "scaledemo --com1=/dev/tty" \
  "scalesim --device /dev/tty"; do
  while IFS= read -r path; do
    [ -z "$path" ] && continue
    [ -e "$path" ] || fail "'$line' offers '$path', which does not exist"
    [[ $path =~ ^/dev/tty[0-9]*$ ]] && fail "'$line' offers '$path'"
  done < <(complete_line x x x "${line%% *}" "$line")
done
if [ -d /dev/serial/by-id ]; then
  ids=$(printf '%s\n' /dev/serial/by-id/* | sort | tr '\n' ' ')
  got=$(complete_line x x x scaledemo "scaledemo --com1 /dev/serial/by-id/" | sort | tr '\n' ' ')
  [ "$got" = "$ids" ] || fail "--com1 /dev/serial/by-id/ completes to '$got'"
fi
echo PASS
