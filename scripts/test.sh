#!/usr/bin/env bash
# Checks the formatting, then builds and runs every test: the developer build (warnings as errors) with
# unit, device and end-to-end tests; the fuzz targets for a short bounded
# time; then the unit and device tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/format.sh --check
jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev
bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize
