#!/usr/bin/env bash
# Installs what the build, the game and the tests need on Debian 12.
# Quick when nothing is missing: only absent packages are installed.
#
#   scripts/setup.sh         everything: playing, the tests, the service, packaging
#   scripts/setup.sh play    only what building and playing the game needs
set -euo pipefail

# Building and playing the game.
PLAY_PACKAGES=(
  # build
  cmake g++ ninja-build pkg-config
  # engine libraries (SDL 1.2 API through the maintained compatibility layer)
  libsdl1.2-compat-dev libsdl-mixer1.2-dev libsdl-image1.2-dev libsdl-gfx1.2-dev
  libode-dev libpcre2-dev libcurl4-openssl-dev
  # data pipeline: vector images, fonts, synthesised sounds, music; ImageMagick
  # cuts image strips and glyph sheets; the level picture tool writes PNG
  librsvg2-bin imagemagick fonts-dejavu-core fontconfig sox vorbis-tools libpng-dev
  # the game's typeface (rounded, friendly, bold) for its glyph sets and
  # button labels; python3 reads its kerning pairs (tools/fontgen/kerning.py)
  fonts-comfortaa python3
  # desktop helpers the game calls when present
  xdg-utils xclip zenity
)

# Everything else: tests, benchmarks, the scoreboard service, the packages.
DEV_PACKAGES=(
  # tests and benchmarks; the window tests run under a virtual X server
  libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils
  # scoreboard service: HTTP, its two stores (SQLite; PostgreSQL through libpq),
  # Unicode categories for checking player names
  libmicrohttpd-dev libsqlite3-dev libpq-dev libicu-dev
  # the store tests and the load tool start a throwaway PostgreSQL server
  # (initdb and postgres, run as the "postgres" user this package makes)
  postgresql
  # tools/board_shots seeds its own scoreboard with players over HTTP
  curl
  # Debian packages (dpkg-shlibdeps finds their runtime libraries) and their
  # checks: desktop entry, AppStream metainfo, manual pages
  dpkg-dev desktop-file-utils appstream man-db
)

case "${1:-all}" in
  play) PACKAGES=("${PLAY_PACKAGES[@]}") ;;
  all) PACKAGES=("${PLAY_PACKAGES[@]}" "${DEV_PACKAGES[@]}") ;;
  *) echo "usage: scripts/setup.sh [play|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "error: these Debian packages are missing and neither root nor sudo is available:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with apt-get as an administrator, then run this again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
