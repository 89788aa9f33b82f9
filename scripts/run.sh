#!/usr/bin/env bash
# Builds scaledemo and starts it against the simulated instruments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
exec build/release/scaledemo --simulate "$@"
