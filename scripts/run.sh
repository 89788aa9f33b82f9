#!/usr/bin/env bash
# Builds scaledemo (release) and starts it against the simulated instruments;
# arguments go to scaledemo. Installs only what building and running take.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --build
cmake --preset release
cmake --build --preset release -j "${JOBS:-$(nproc)}"
exec build/release/scaledemo --simulate "$@"
