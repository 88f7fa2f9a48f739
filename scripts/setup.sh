#!/usr/bin/env bash
# Installs what the build, the game and the tests need on Debian 12.
# Quick when nothing is missing: only absent packages are installed.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ ninja-build pkg-config
  # engine libraries (SDL 1.2 API through the maintained compatibility layer)
  libsdl1.2-compat-dev libsdl-mixer1.2-dev libsdl-image1.2-dev libsdl-gfx1.2-dev
  libode-dev libpcre2-dev libcurl4-openssl-dev
  # tests and benchmarks
  libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick x11-utils
  # the level picture tool writes PNG files
  libpng-dev
  # data pipeline: vector images, fonts, synthesised sounds, music (ImageMagick
  # above also cuts the glyph sheets)
  librsvg2-bin fonts-dejavu-core fontconfig sox vorbis-tools
  # scoreboard service: HTTP, its two stores (SQLite; PostgreSQL through libpq),
  # Unicode categories for checking player names
  libmicrohttpd-dev libsqlite3-dev libpq-dev libicu-dev
  # the store tests and the load tool start a throwaway PostgreSQL server
  # (initdb and postgres, run as the "postgres" user this package makes)
  postgresql
  # desktop helpers the game calls when present
  xdg-utils xclip zenity
)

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
