#!/usr/bin/env bash
# Draws the falling power-up capsules: the capsules of the instructions page
# (data/gfx/widgets.txt, "cap_*") at the size of a falling item, each rolling
# over its long axis in 12 frames, gfx/pup/NAME_FF.png.
#
#   powerups.family.sh --list     the pictures it draws, one a line
#   powerups.family.sh OUTDIR     draws them into OUTDIR/pup/
#
# The capsule is a glossy cylinder 42 x 23 px (the item's sphere is 41 px
# across) on a 56 x 36 canvas with room for its shadow.  Its letter is
# printed round the cylinder three times; frame f shows the cylinder turned
# by f/24 of a turn, so the eight frames played in a loop roll each letter
# from the top edge over the front and away under the bottom edge, squeezed
# as it turns, like a capsule tumbling as it falls.
set -euo pipefail

# name colour symbol: the same colours and letters as the cap_* widgets.
capsules=(
  "laser     #ff3b5c L"
  "extend    #ffb020 E"
  "catch     #3cc85a C"
  "disrupt   #25c6d9 D"
  "extra     #ff6bb0 +1"
  "fireball  #ff5a2a F"
  "slow      #4a7cff S"
  "shields   #9b7bff W"
  "lightning #f0c000 Z"
)
frames=8

if [ "${1:-}" = --list ]; then
  for c in "${capsules[@]}"; do
    read -r name _ <<<"$c"
    for ((f = 0; f < frames; f++)); do
      printf 'pup/%s_%02d.png\n' "$name" "$f"
    done
  done
  exit 0
fi

outdir=$1/pup
mkdir -p "$outdir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

W=56 H=36 cx=28 cy=18 w=42 h=23
x0=$((cx - w / 2))
y0=$(awk -v cy=$cy -v h=$h 'BEGIN { print cy - h / 2 }')

# The letter at turn angle a (radians, 0 = facing the viewer): its centre
# line on the cylinder and its vertical squeeze; nothing on the far side.
letter() {  # symbol angle
  awk -v s="$1" -v a="$2" -v cx=$cx -v cy=$cy -v h=$h 'BEGIN {
    c = cos(a); if (c < 0.12) exit
    r = h / 2 - 1.5
    y = cy + r * sin(a)
    op = (c < 0.5) ? (c - 0.12) / 0.38 : 1
    printf "<g opacity=\"%.3f\" transform=\"translate(%s %.3f) scale(1 %.3f)\">", op, cx, y, c
    printf "<text x=\"0\" y=\"0\" dy=\"0.36em\" text-anchor=\"middle\" font-family=\"Comfortaa\" font-weight=\"bold\" font-size=\"15\" fill=\"#ffffff\" stroke=\"#24344f\" stroke-width=\"2.8\" stroke-linejoin=\"round\" paint-order=\"stroke\">%s</text></g>\n", s
  }'
}

for c in "${capsules[@]}"; do
  read -r name colour symbol <<<"$c"
  symbol=${symbol//&/&amp;}
  for ((f = 0; f < frames; f++)); do
    # Three prints of the letter a third of a turn apart, so one is always
    # near the front; the frames cover one third of a turn.
    prints=""
    for k in 0 1 2; do
      a=$(awk -v f=$f -v n=$frames -v k=$k 'BEGIN { pi = 3.14159265358979
        a = 2 * pi * (f / n + k) / 3; while (a > pi) a -= 2 * pi; printf "%.6f", a }')
      prints+=$(letter "$symbol" "$a")
    done
    cat >"$tmp/c.svg" <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="$W" height="$H">
<defs>
<filter id="sh" x="-20%" y="-20%" width="140%" height="170%">
  <feGaussianBlur in="SourceAlpha" stdDeviation="2.2"/><feOffset dy="2.5" result="b"/>
  <feFlood flood-color="#0b2550" flood-opacity="0.4"/><feComposite in2="b" operator="in" result="s"/>
  <feMerge><feMergeNode in="s"/><feMergeNode in="SourceGraphic"/></feMerge></filter>
<linearGradient id="body" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#ffffff"/><stop offset="0.32" stop-color="$colour"/>
  <stop offset="0.8" stop-color="$colour"/><stop offset="1" stop-color="$colour" stop-opacity="0.8"/></linearGradient>
<linearGradient id="shade" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0.55" stop-color="#0b1a3a" stop-opacity="0"/><stop offset="1" stop-color="#0b1a3a" stop-opacity="0.28"/></linearGradient>
<linearGradient id="ends" x1="0" y1="0" x2="1" y2="0">
  <stop offset="0" stop-color="#0b1a3a" stop-opacity="0.18"/><stop offset="0.16" stop-color="#0b1a3a" stop-opacity="0"/>
  <stop offset="0.84" stop-color="#0b1a3a" stop-opacity="0"/><stop offset="1" stop-color="#0b1a3a" stop-opacity="0.18"/></linearGradient>
<clipPath id="clip"><rect x="$x0" y="$y0" width="$w" height="$h" rx="11.5"/></clipPath>
</defs>
<rect x="$x0" y="$y0" width="$w" height="$h" rx="11.5" fill="url(#body)" filter="url(#sh)"/>
<g clip-path="url(#clip)">
$prints
<rect x="$x0" y="$y0" width="$w" height="$h" fill="url(#shade)"/>
<rect x="$x0" y="$y0" width="$w" height="$h" fill="url(#ends)"/>
</g>
<rect x="$((x0 + 6))" y="$(awk -v y=$y0 'BEGIN { print y + 2.5 }')" width="$((w - 12))" height="6" rx="3" fill="#ffffff" opacity="0.6"/>
<rect x="$x0" y="$y0" width="$w" height="$h" rx="11.5" fill="none" stroke="#24344f" stroke-width="2"/>
</svg>
EOF
    rsvg-convert "$tmp/c.svg" -o "$(printf '%s/%s_%02d.png' "$outdir" "$name" "$f")"
  done
done
