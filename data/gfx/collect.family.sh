#!/usr/bin/env bash
# Draws the pieces of the two collection screens (the rescued animals and
# the treasures found), gfx/collect/*.png:
#   slot_animal    an empty place for an animal: a hollow in the panel with
#                  a dashed rim and a faint paw print, 60 x 60
#   slot_treasure  an empty place for a treasure: a round stand in a dashed
#                  niche with a faint star, 80 x 80
#   plate          the plate under an area's two animals, 150 x 76
#   area_NN        the name of area NN (0..14) in small letters
#
#   collect.family.sh --list     the pictures it draws, one a line
#   collect.family.sh OUTDIR     draws them into OUTDIR/collect/
#
# The pieces sit on the cream panels of the menus (widgets.txt "panel"), so
# they are drawn in its warm tones, a few shades darker.
set -euo pipefail

areas=("Pico Pico Harbor" "Sunset Hills" "Windy Mountains" "Peepo Village" "Stormy Cliffs"
       "Lonely Pass" "Dreary Wasteland" "Dire Ruins" "Poisonwood Lagoon" "Lost Cave"
       "Foreboding Forest" "Haunted Hollow" "Frozen Lake" "Inferno Canyon" "Golden Temple")

if [ "${1:-}" = --list ]; then
  echo collect/slot_animal.png
  echo collect/slot_treasure.png
  echo collect/plate.png
  for i in "${!areas[@]}"; do printf 'collect/area_%02d.png\n' "$i"; done
  exit 0
fi

outdir=$1/collect
mkdir -p "$outdir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
draw() {  # name: the SVG comes on standard input
  cat >"$tmp/c.svg"
  rsvg-convert "$tmp/c.svg" -o "$outdir/$1.png"
}
inset='<filter id="in" x="-10%" y="-10%" width="120%" height="120%">
  <feGaussianBlur in="SourceAlpha" stdDeviation="2"/><feOffset dy="2" result="o"/>
  <feComposite in="SourceAlpha" in2="o" operator="out" result="edge"/>
  <feFlood flood-color="#7a5a2a" flood-opacity="0.45"/><feComposite in2="edge" operator="in" result="sh"/>
  <feMerge><feMergeNode in="SourceGraphic"/><feMergeNode in="sh"/></feMerge></filter>'

draw slot_animal <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60"><defs>$inset</defs>
<circle cx="30" cy="30" r="26" fill="#f1deb8" filter="url(#in)"/>
<circle cx="30" cy="30" r="26" fill="none" stroke="#c9a86c" stroke-width="2" stroke-dasharray="5 4" stroke-linecap="round"/>
<g fill="#d9bf8c" opacity="0.9">
  <ellipse cx="30" cy="35" rx="7.5" ry="6"/>
  <ellipse cx="20.5" cy="27" rx="3.2" ry="4"/><ellipse cx="26.5" cy="22" rx="3.2" ry="4"/>
  <ellipse cx="33.5" cy="22" rx="3.2" ry="4"/><ellipse cx="39.5" cy="27" rx="3.2" ry="4"/>
</g>
</svg>
SVG

draw slot_treasure <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="80" height="80"><defs>$inset
</defs>
<rect x="4" y="4" width="72" height="72" rx="18" fill="#f1deb8" filter="url(#in)"/>
<rect x="4" y="4" width="72" height="72" rx="18" fill="none" stroke="#c9a86c" stroke-width="2" stroke-dasharray="6 4" stroke-linecap="round"/>
<ellipse cx="40" cy="60" rx="24" ry="7" fill="#e2c997"/>
<ellipse cx="40" cy="58.5" rx="21" ry="5" fill="#ead5aa"/>
<path d="M40 22 L43 31 L52.5 32.5 L44 37.5 L46 46.5 L40 41.5 L34 46.5 L36 37.5 L27.5 32.5 L37 31 Z" fill="#dcc394" opacity="0.9"/>
</svg>
SVG

draw plate <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="150" height="76"><defs>$inset
<linearGradient id="p" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#f6e6c6"/><stop offset="1" stop-color="#efd9ae"/></linearGradient></defs>
<rect x="3" y="3" width="144" height="70" rx="35" fill="url(#p)" filter="url(#in)"/>
<rect x="3.5" y="3.5" width="143" height="69" rx="34.5" fill="none" stroke="#e0c592" stroke-width="1"/>
</svg>
SVG

for i in "${!areas[@]}"; do
  name=${areas[$i]}
  w=$(( ${#name} * 7 + 16 ))
  draw "$(printf 'area_%02d' "$i")" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="$w" height="18"><defs>
<filter id="h" x="-10%" y="-30%" width="120%" height="160%"><feMorphology in="SourceAlpha" operator="dilate" radius="1.2" result="d"/><feFlood flood-color="#fffaf0" flood-opacity="0.9"/><feComposite in2="d" operator="in" result="g"/><feMerge><feMergeNode in="g"/><feMergeNode in="SourceGraphic"/></feMerge></filter></defs>
<text x="$((w / 2))" y="13" text-anchor="middle" font-family="Comfortaa" font-weight="bold" font-size="11.5" fill="#5a4020" stroke="#5a4020" stroke-width="0.45" filter="url(#h)">$name</text>
</svg>
SVG
done
