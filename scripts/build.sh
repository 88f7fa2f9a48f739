#!/usr/bin/env bash
# Configures and builds.
#
#   scripts/build.sh              everything into build/: the game, its data,
#                                 the tools, the scoreboard service, the tests
#   scripts/build.sh --sanitize   the same into build-asan/ (AddressSanitizer +
#                                 UndefinedBehaviorSanitizer, debug)
#   scripts/build.sh --play       only what playing needs into build/: the game,
#                                 the tools the data needs, data.wad
#
# A build folder first made by --play is switched on to everything by the
# first full build; what is built already is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
mode=all
args=()
case "${1:-}" in
  --sanitize) dir=build-asan; args+=(-DKVX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  --play) mode=play ;;
  "") ;;
  *) echo "usage: scripts/build.sh [--sanitize | --play]" >&2; exit 2 ;;
esac

# Ninja's progress line: percentage, steps done and steps in all.
export NINJA_STATUS=${NINJA_STATUS:-"[%p %f/%t] "}

cache=$dir/CMakeCache.txt
if [ "$mode" = play ]; then
  if [ ! -f "$cache" ]; then
    echo "==> Configuring $dir/ for playing"
    cmake -S . -B "$dir" -G Ninja -DKVX_BUILD_TESTS=OFF -DKVX_BUILD_SERVER=OFF
  fi
  echo "==> Building the game and data.wad (the first time takes a few minutes)"
  cmake --build "$dir" -j "$(nproc)" --target game
  exit 0
fi

if [ ! -f "$cache" ] || grep -q -e '^KVX_BUILD_TESTS:BOOL=OFF' -e '^KVX_BUILD_SERVER:BOOL=OFF' "$cache"; then
  echo "==> Configuring $dir/"
  cmake -S . -B "$dir" -G Ninja -DKVX_BUILD_TESTS=ON -DKVX_BUILD_SERVER=ON "${args[@]}"
fi
echo "==> Building everything in $dir/"
cmake --build "$dir" -j "$(nproc)"
