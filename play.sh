#!/usr/bin/env bash
# Sets everything up, builds and starts the game (extra words go to the game,
# e.g. ./play.sh -w for a window).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
cd build
exec ./tobo/tamsi "$@"
