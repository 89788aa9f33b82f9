#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 10);
# run longer by hand, e.g. scripts/fuzz.sh 600. New inputs go to a scratch
# folder, the committed seed corpus (fuzz/corpus/NAME_*) stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$scratch/$name"
  cp fuzz/corpus/"$name"_* "$scratch/$name"/ 2>/dev/null || true
  if "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
       "$scratch/$name" >"$scratch/$name.out" 2>&1; then
    echo "fuzz $name: ${seconds}s, no failure"
  else
    echo "fuzz $name: FAILED"; tail -n 40 "$scratch/$name.out"; status=1
  fi
done
exit $status
