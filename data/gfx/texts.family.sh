#!/usr/bin/env bash
# Draws the words that pop up in play: the caught messages and the bouncer
# points, gfx/msg/NAME.png.
#
#   texts.family.sh --list     the pictures it draws, one a line
#   texts.family.sh OUTDIR     draws them into OUTDIR/msg/
#
# Bold rounded letters filled from white to the colour of what was caught
# (the capsule's colour for a power-up), in a dark navy outline over a soft
# light halo and a shadow, so the words read over bricks, sky and dark
# backgrounds alike.  Each picture is cut to its word and halo.
set -euo pipefail

# name size colour text
texts=(
  "lasers    20 #ff3b5c Lasers!"
  "extend    20 #ffb020 Extend!"
  "catch     20 #3cc85a Catch!"
  "disrupt   20 #25c6d9 Disrupt!"
  "extralife 20 #ff6bb0 Extra Life!"
  "fireball  20 #ff5a2a Fireball!"
  "slowball  20 #4a7cff Slow Ball"
  "shields   20 #9b7bff Shields!"
  "rescued   20 #ff7ab8 Rescued!"
  "treasure  20 #ffc21a Treasure!"
  "points_0  18 #5ab8ff 100"
  "points_1  22 #ff9a1f 250"
  "points_2  28 #ffd21f 1000"
)

if [ "${1:-}" = --list ]; then
  for t in "${texts[@]}"; do
    read -r name _ <<<"$t"
    echo "msg/$name.png"
  done
  exit 0
fi

outdir=$1/msg
mkdir -p "$outdir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for t in "${texts[@]}"; do
  read -r name size colour text <<<"$t"
  # Comfortaa Bold is at most about 0.7 em a letter; a margin of one em.
  w=$(awk -v n=${#text} -v s="$size" 'BEGIN { printf "%d", n * s * 0.72 + 2 * s }')
  h=$(awk -v s="$size" 'BEGIN { printf "%d", s * 2.1 }')
  cat >"$tmp/t.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="$w" height="$h">
<defs>
<linearGradient id="f" x1="0" y1="0" x2="0" y2="1"><stop offset="0.1" stop-color="#ffffff"/><stop offset="0.55" stop-color="$colour"/><stop offset="1" stop-color="$colour"/></linearGradient>
<filter id="halo" x="-20%" y="-40%" width="140%" height="180%">
  <feMorphology in="SourceAlpha" operator="dilate" radius="2" result="d"/>
  <feGaussianBlur in="d" stdDeviation="2.5" result="g"/>
  <feFlood flood-color="#ffffff" flood-opacity="0.55"/><feComposite in2="g" operator="in" result="glow"/>
  <feGaussianBlur in="SourceAlpha" stdDeviation="1.5"/><feOffset dy="2.5" result="b"/>
  <feFlood flood-color="#0b1a3a" flood-opacity="0.55"/><feComposite in2="b" operator="in" result="shadow"/>
  <feMerge><feMergeNode in="glow"/><feMergeNode in="shadow"/><feMergeNode in="SourceGraphic"/></feMerge></filter>
</defs>
<text x="$((w / 2))" y="$((h / 2))" dy="0.36em" text-anchor="middle" font-family="Comfortaa" font-weight="bold" font-size="$size" fill="url(#f)" stroke="#1c2c54" stroke-width="$(awk -v s="$size" 'BEGIN { printf "%.1f", s * 0.2 }')" stroke-linejoin="round" paint-order="stroke" filter="url(#halo)">$text</text>
</svg>
SVG
  rsvg-convert "$tmp/t.svg" -o "$tmp/t.png"
  # Cut to the word and its halo (the canvas above was generous).
  convert "$tmp/t.png" -trim +repage -bordercolor none -border 2 -define png:exclude-chunks=date,time \
    "$outdir/$name.png"
done
