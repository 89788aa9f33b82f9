#!/usr/bin/env bash
# What CI runs: the formatting check; the developer build (warnings as errors)
# with the unit, device, end-to-end and package tests; the fuzz targets for a
# short bounded time; the unit and device tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer; the release build with warnings as errors
# and its package (lintian, hardening);
# and, when run as root, the device and end-to-end tests once more as a user
# who is not root (root ignores the exclusive flags and permissions that
# such a user meets).
# One line per stage (its full output in build/logs/), then one line that
# sums up every stage: "N passed, N failed, N skipped". A stage that is no
# test suite counts as one test. Exit status 0 only when nothing failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit $?
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs
logs=$PWD/build/logs
mkdir -p "$logs"
passed=0 failed=0 skipped=0

report() {  # STAGE PASSED FAILED SKIPPED LOG
  passed=$((passed + $2)) failed=$((failed + $3)) skipped=$((skipped + $4))
  printf '%-34s %d passed, %d failed, %d skipped\n' "$1:" "$2" "$3" "$4"
  if (($3 > 0)); then
    # What the failed tests said (ctest prints it above its summary), then
    # the end of the log.
    echo "---- $1: the failures in $5 ----"
    grep -E -B 3 -A 12 '^FAIL: |\[  FAILED  \]|: Failure$' "$5" | head -n 150
    echo "---- $1: the end of $5 ----"
    tail -n 60 "$5"
    echo "----"
  fi
}

# step NAME COMMAND...: one check that passes when COMMAND succeeds.
step() {
  local name=$1 log
  shift
  log=$logs/${name// /-}.log
  if "$@" >"$log" 2>&1; then report "$name" 1 0 0 "$log"; else report "$name" 0 1 0 "$log"; fi
}

# tests NAME JUNIT COMMAND...: a ctest run, counted test by test from its JUnit report.
tests() {
  local name=$1 junit=$2 log
  shift 2
  log=$logs/${name// /-}.log
  rm -f "$junit"
  "$@" >"$log" 2>&1
  local status=$?
  if [ ! -s "$junit" ]; then
    report "$name" 0 1 0 "$log"
    return
  fi
  local total failures skips
  total=$(grep -m1 -o 'tests="[0-9]*"' "$junit" | tr -dc 0-9)
  failures=$(grep -m1 -o 'failures="[0-9]*"' "$junit" | tr -dc 0-9)
  skips=$(grep -m1 -o 'skipped="[0-9]*"' "$junit" | tr -dc 0-9)
  # A run that failed without a failed test (ctest itself) still fails.
  ((status != 0 && failures == 0)) && failures=1 total=$((total + 1))
  report "$name" $((total - failures - skips)) "$failures" "$skips" "$log"
}

# Builds a copy of the tree owned by an unprivileged user and runs the
# device and end-to-end tests there as that user.
as_unprivileged_user() {
  local user=nobody group copy
  group=$(id -gn "$user")
  copy=$(mktemp -d /tmp/scaledemo-user.XXXXXX)
  tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$copy"
  chown -R "$user:$group" "$copy"
  # A fresh environment, as a user's login would give: nothing of root's
  # (its PATH entries, its SHELL) leaks into the run. A Debian user's PATH
  # has no /usr/sbin or /sbin, so the tests must find the peers there.
  setpriv --reuid="$user" --regid="$group" --clear-groups \
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$copy" USER="$user" \
    LOGNAME="$user" LANG=C.UTF-8 JOBS="$jobs" bash -c '
      cd "$1" || exit 1
      cmake --preset dev >/dev/null &&
        cmake --build --preset dev -j "$JOBS" --target platform_tests scaledemo scalesim &&
        ctest --preset dev -j "$JOBS" -L "platform|e2e" --output-junit "$1/user-junit.xml"' \
    _ "$copy"
  local status=$?
  cp "$copy/user-junit.xml" "$logs/user-junit.xml" 2>/dev/null
  rm -rf "$copy"
  return $status
}

step "format" bash scripts/format.sh --check
step "dev build" bash -c 'cmake --preset dev && cmake --build --preset dev -j "$JOBS"'
tests "dev tests" "$logs/dev-junit.xml" \
  ctest --preset dev -j "$jobs" --output-junit "$logs/dev-junit.xml"

fuzz_log=$logs/fuzz.log
bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}" >"$fuzz_log" 2>&1
fuzz_passed=$(grep -c '^fuzz .*: .*no failure$' "$fuzz_log")
fuzz_failed=$(grep -c '^fuzz .*: FAILED$' "$fuzz_log")
[ "$fuzz_passed" -eq 0 ] && [ "$fuzz_failed" -eq 0 ] && fuzz_failed=1  # not even built
report "fuzz targets" "$fuzz_passed" "$fuzz_failed" 0 "$fuzz_log"

step "sanitize build" bash -c 'cmake --preset sanitize && cmake --build --preset sanitize -j "$JOBS"'
tests "sanitize tests" "$logs/sanitize-junit.xml" \
  ctest --preset sanitize -j "$jobs" --output-junit "$logs/sanitize-junit.xml"
step "release build" bash -c \
  'cmake --preset release-werror && cmake --build --preset release-werror -j "$JOBS"'
step "release package" bash tests/package/test_package.sh build/release-werror

if [ "$(id -u)" -eq 0 ]; then
  tests "device and e2e tests as nobody" "$logs/user-junit.xml" as_unprivileged_user
else
  echo "device and e2e tests as nobody:    not needed: the tests above ran as $(id -un)"
fi

echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))
