#!/usr/bin/env bash
# Formats the C++ sources with the project's .clang-format; with --check,
# only reports the files that are not formatted and fails. In a git checkout
# the files are those git tracks; in a tree without git (a source tarball)
# those under the source folders. Never reads stdin.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -e .git ] && command -v git >/dev/null 2>&1 && git rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h' </dev/null)
else
  mapfile -t files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) \
    2>/dev/null </dev/null | sort)
fi
((${#files[@]})) || { echo "format.sh: no C++ source found" >&2; exit 1; }
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${files[@]}" </dev/null
  echo "clang-format: ${#files[@]} files clean"
else
  clang-format -i "${files[@]}" </dev/null
fi
