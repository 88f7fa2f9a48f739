#!/usr/bin/env bash
# Sets up and builds what playing needs (the game and data.wad, no tests),
# then starts the game.  Extra words go to the game, e.g. ./play.sh -w for a
# window.
set -euo pipefail
cd "$(dirname "$0")"
echo "==> Checking the Debian packages the game needs"
scripts/setup.sh play
scripts/build.sh --play
echo "==> Starting the game (build/tobo/tamsi $*)"
cd build
exec ./tobo/tamsi "$@"
