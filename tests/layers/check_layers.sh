#!/usr/bin/env bash
# The layers' direction, as the includes and the build's links hold it.
#   Includes: each folder of src/ includes only the folders below it (no
#   core folder includes platform/ or sim/; sim/ nothing of console/,
#   program/, modes/ or shell/; no mode another mode; protocol/ nothing else),
#   and no core file includes termios or curses.
#   Links: read from CMake's own graph of the targets (cmake --graphviz on a
#   fresh configure): each layer's library links only the libraries below it,
#   no core library links a simulator library or platform, or any outside
#   library but the JSON library of read/, and the simulator's libraries are
#   linked only by the composition roots.
# Usage: check_layers.sh SOURCE_DIR. Prints every breach; fails if there is one.
set -uo pipefail
src_dir=$(cd "${1:?usage: check_layers.sh SOURCE_DIR}" && pwd)
breaches=0
breach() {
  echo "layer breach: $*"
  breaches=$((breaches + 1))
}

# The folders a file's folder may include from, by its folder under src/.
allowed_includes() {
  case "$1" in
    console) echo "console" ;;
    protocol) echo "protocol" ;;
    cli) echo "cli" ;;
    port) echo "console protocol port" ;;
    program) echo "console protocol port program" ;;
    modes) echo "console protocol port program modes" ;;
    modes/*) echo "console protocol port program modes $1" ;;
    read) echo "console protocol port program read cli" ;;
    shell) echo "console protocol port program modes modes/* read shell cli" ;;
    platform/codecs) echo "console protocol port platform/codecs" ;;
    platform) echo "console protocol port platform platform/codecs" ;;
    # The broker's client: the read command's sink over the platform's network.
    mqtt) echo "console protocol port program read platform mqtt" ;;
    sim) echo "protocol port platform sim cli" ;;
    main) echo "*" ;;
    *) echo "" ;;
  esac
}

# The folder of an included path: a mode's folder, platform/codecs, or the top folder.
include_folder() {
  case "$1" in
    modes/*/*) local rest=${1#modes/}; echo "modes/${rest%%/*}" ;;
    platform/codecs/*) echo "platform/codecs" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

cd "$src_dir/src" || exit 1
while IFS= read -r file; do
  folder=$(dirname "$file")
  case "$folder" in
    modes/*/*) folder=$(include_folder "$file") ;;
  esac
  allowed=$(allowed_includes "$folder")
  if [ -z "$allowed" ]; then
    breach "$file: its folder $folder has no place among the layers"
    continue
  fi
  while IFS= read -r included; do
    target=$(include_folder "$included")
    [ -n "$target" ] || continue
    ok=0
    for a in $allowed; do
      # shellcheck disable=SC2053  # a pattern such as modes/* is meant
      if [[ "$target" == $a ]]; then ok=1; fi
    done
    [ "$ok" = 1 ] || breach "$file includes $included ($folder may not include $target)"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  case "$folder" in
    platform | platform/* | sim | main) ;;
    *)
      if grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(termios\.h|n?curses|asm/termbits)' "$file"; then
        breach "$file: termios and curses belong in platform/"
      fi
      ;;
  esac
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)

# The links, from CMake's graph of a fresh configure of the tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake -S "$src_dir" -B "$work" -DBUILD_TESTING=OFF --graphviz="$work/targets.dot" \
  >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  breach "the tree does not configure"
else
  # The libraries each library or program may link directly.
  allowed_links() {
    case "$1" in
      scaledemo_console | scaledemo_protocol | scaledemo_cli) echo "" ;;
      scaledemo_port) echo "scaledemo_console scaledemo_protocol" ;;
      scaledemo_device_codecs) echo "scaledemo_port" ;;
      scaledemo_program) echo "scaledemo_console scaledemo_protocol scaledemo_port" ;;
      scaledemo_modes)
        echo "scaledemo_console scaledemo_protocol scaledemo_port scaledemo_program scaledemo_cli" ;;
      # The fronts without a screen write their records through the JSON
      # library the design names; no other outside library.
      scaledemo_read)
        echo "scaledemo_console scaledemo_protocol scaledemo_port scaledemo_program scaledemo_cli" \
          "nlohmann_json::nlohmann_json" ;;
      scaledemo_shell)
        echo "scaledemo_console scaledemo_protocol scaledemo_port scaledemo_program" \
          "scaledemo_modes scaledemo_read scaledemo_cli" ;;
      scaledemo_platform) echo "scaledemo_console scaledemo_protocol scaledemo_port" \
        "scaledemo_device_codecs OUTSIDE" ;;
      scaledemo_mqtt) echo "scaledemo_read scaledemo_platform OUTSIDE" ;;
      scaledemo_sim) echo "scaledemo_protocol scaledemo_port" ;;
      scaledemo_simline) echo "scaledemo_sim scaledemo_platform scaledemo_port" ;;
      scaledemo_demos) echo "scaledemo_program scaledemo_sim" ;;
      scaledemo | scalesim) echo "*" ;;
      # An outside library found through pkg-config, with what it links.
      PkgConfig::*) echo "*" ;;
      *) echo "UNKNOWN" ;;
    esac
  }
  while read -r from to; do
    allowed=$(allowed_links "$from")
    [ "$allowed" = "*" ] && continue
    if [ "$allowed" = UNKNOWN ]; then
      breach "target $from has no place among the layers"
      continue
    fi
    ok=0
    for a in $allowed; do
      [ "$a" = "$to" ] && ok=1
      [ "$a" = OUTSIDE ] && [[ "$to" != scaledemo* ]] && ok=1
    done
    [ "$ok" = 1 ] || breach "$from links $to"
  done < <(sed -n 's|.*// \([^ ]*\) -> \([^ ]*\)$|\1 \2|p' "$work/targets.dot")
  grep -q '// scaledemo_shell -> ' "$work/targets.dot" ||
    breach "no links of scaledemo_shell in the graph: the check reads nothing"
fi

if [ "$breaches" -gt 0 ]; then
  echo "$breaches layer breach(es)"
  exit 1
fi
echo "layers: every include and every link points down"
