#!/usr/bin/env bash
# Builds and runs every test: the developer build (warnings as errors) with
# unit, device and end-to-end tests, then the unit and device tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize
if [ -d fuzz ]; then
  bash scripts/fuzz.sh 10
fi
