#!/usr/bin/env bash
# Draws the sparkle particles: 27 shapes in 8 colours, gfx/pf/SS_C.png (SS
# the shape 00..26, C the colour 0..7).  The five particle sizes are these
# pictures scaled down when they are loaded (mvs/particles.kmv).
#
#   particles.family.sh --list     the pictures it draws, one a line
#   particles.family.sh OUTDIR     draws them into OUTDIR/pf/
#
# Each shape is a path in a 32 x 32 box around (16, 16); it is filled with a
# gradient from a pale core to its colour, edged a shade darker and set on a
# soft glow of the colour, so a burst reads on light and dark backgrounds
# alike; the edge is drawn under the fill, so that shapes made of
# overlapping parts show no seams.  Colour indices are the game's: the gem table names them.
set -euo pipefail

shapes=(
  # 00 dot
  "M16 9 A7 7 0 1 1 15.99 9 Z"
  # 01 twinkle: four long points
  "M16 2 Q17.6 14.4 30 16 Q17.6 17.6 16 30 Q14.4 17.6 2 16 Q14.4 14.4 16 2 Z"
  # 02 five-pointed star
  "M16 3 L19.4 11.6 L28.4 12 L21.4 17.8 L23.8 26.8 L16 21.7 L8.2 26.8 L10.6 17.8 L3.6 12 L12.6 11.6 Z"
  # 03 six-pointed star
  "M16 3 L19.2 10.5 L27.3 9.5 L22.4 16 L27.3 22.5 L19.2 21.5 L16 29 L12.8 21.5 L4.7 22.5 L9.6 16 L4.7 9.5 L12.8 10.5 Z"
  # 04 eight-pointed star
  "M16 2 L18.3 10.5 L25.9 6.1 L21.5 13.7 L30 16 L21.5 18.3 L25.9 25.9 L18.3 21.5 L16 30 L13.7 21.5 L6.1 25.9 L10.5 18.3 L2 16 L10.5 13.7 L6.1 6.1 L13.7 10.5 Z"
  # 05 heart
  "M16 27 C6 20 3.5 14 6.5 9.5 C9.5 5.5 14 7 16 10.5 C18 7 22.5 5.5 25.5 9.5 C28.5 14 26 20 16 27 Z"
  # 06 rhombus
  "M16 3 L25 16 L16 29 L7 16 Z"
  # 07 ring
  "M16 6 A10 10 0 1 1 15.99 6 Z M16 10.5 A5.5 5.5 0 1 0 16.01 10.5 Z"
  # 08 plus
  "M13.5 5 H18.5 V13.5 H27 V18.5 H18.5 V27 H13.5 V18.5 H5 V13.5 H13.5 Z"
  # 09 cross
  "M8.2 6.4 L16 14.2 L23.8 6.4 L25.6 8.2 L17.8 16 L25.6 23.8 L23.8 25.6 L16 17.8 L8.2 25.6 L6.4 23.8 L14.2 16 L6.4 8.2 Z"
  # 10 triangle
  "M16 5 L27 25 L5 25 Z"
  # 11 square
  "M9 7 H23 Q25 7 25 9 V23 Q25 25 23 25 H9 Q7 25 7 23 V9 Q7 7 9 7 Z"
  # 12 hexagon
  "M16 4.5 L26 10.2 L26 21.8 L16 27.5 L6 21.8 L6 10.2 Z"
  # 13 teardrop
  "M16 3.5 C19 9 24 13.5 24 19 A8 8 0 0 1 8 19 C8 13.5 13 9 16 3.5 Z"
  # 14 crescent
  "M20 4.5 A11.5 11.5 0 1 0 27.5 20 A9.5 9.5 0 1 1 20 4.5 Z"
  # 15 five-petal flower
  "M10.60 9.30 A5.4 5.4 0 1 0 21.40 9.30 A5.4 5.4 0 1 0 10.60 9.30 Z M17.45 14.28 A5.4 5.4 0 1 0 28.25 14.28 A5.4 5.4 0 1 0 17.45 14.28 Z M14.83 22.32 A5.4 5.4 0 1 0 25.63 22.32 A5.4 5.4 0 1 0 14.83 22.32 Z M6.37 22.32 A5.4 5.4 0 1 0 17.17 22.32 A5.4 5.4 0 1 0 6.37 22.32 Z M3.75 14.28 A5.4 5.4 0 1 0 14.55 14.28 A5.4 5.4 0 1 0 3.75 14.28 Z"
  # 16 four-leaf clover
  "M16 16 C10 14 9 6 12.5 5.5 C14.5 5.2 16 7.5 16 9.5 C16 7.5 17.5 5.2 19.5 5.5 C23 6 22 14 16 16 Z M16 16 C18 10 26 9 26.5 12.5 C26.8 14.5 24.5 16 22.5 16 C24.5 16 26.8 17.5 26.5 19.5 C26 23 18 22 16 16 Z M16 16 C22 18 23 26 19.5 26.5 C17.5 26.8 16 24.5 16 22.5 C16 24.5 14.5 26.8 12.5 26.5 C9 26 10 18 16 16 Z M16 16 C14 22 6 23 5.5 19.5 C5.2 17.5 7.5 16 9.5 16 C7.5 16 5.2 14.5 5.5 12.5 C6 9 14 10 16 16 Z"
  # 17 burst: twelve short rays
  "M16 2.5 L17.3 11 L22.8 4.3 L19.8 12.4 L27.7 9.3 L21 14.7 L29.5 16 L21 17.3 L27.7 22.7 L19.8 19.6 L22.8 27.7 L17.3 21 L16 29.5 L14.7 21 L9.2 27.7 L12.2 19.6 L4.3 22.7 L11 17.3 L2.5 16 L11 14.7 L4.3 9.3 L12.2 12.4 L9.2 4.3 L14.7 11 Z"
  # 18 snowflake
  "M14.7 3.0 L17.3 3.0 L17.3 29.0 L14.7 29.0 Z M26.6 8.4 L27.9 10.6 L5.4 23.6 L4.1 21.4 Z M27.9 21.4 L26.6 23.6 L4.1 10.6 L5.4 8.4 Z M16.8 8.7 L12.6 4.5 L11.0 6.1 L15.2 10.3 Z M16.8 10.3 L21.0 6.1 L19.4 4.5 L15.2 8.7 Z M22.7 13.0 L24.2 7.3 L22.1 6.7 L20.6 12.5 Z M21.3 13.8 L27.1 15.3 L27.7 13.2 L21.9 11.7 Z M21.9 20.3 L27.7 18.8 L27.1 16.7 L21.3 18.2 Z M20.6 19.5 L22.1 25.3 L24.2 24.7 L22.7 19.0 Z M15.2 23.3 L19.4 27.5 L21.0 25.9 L16.8 21.7 Z M15.2 21.7 L11.0 25.9 L12.6 27.5 L16.8 23.3 Z M9.3 19.0 L7.8 24.7 L9.9 25.3 L11.4 19.5 Z M10.7 18.2 L4.9 16.7 L4.3 18.8 L10.1 20.3 Z M10.1 11.7 L4.3 13.2 L4.9 15.3 L10.7 13.8 Z M11.4 12.5 L9.9 6.7 L7.8 7.3 L9.3 13.0 Z"
  # 19 music note
  "M14 6 L24 3.5 V20.5 A4 3.2 0 1 1 21.5 17.6 V9 L16.5 10.3 V23 A4 3.2 0 1 1 14 20.1 Z"
  # 20 leaf
  "M6 26 C6 14 14 6 26 6 C26 18 18 26 6 26 Z"
  # 21 faceted gem
  "M10.5 6 H21.5 L27 12.5 L16 27 L5 12.5 Z"
  # 22 pentagon
  "M16 4.5 L27.4 12.8 L23 26.2 L9 26.2 L4.6 12.8 Z"
  # 23 bubble
  "M16 5 A11 11 0 1 1 15.99 5 Z M11.5 9.5 A4 3 -35 1 0 12 9.3 Z"
  # 24 lightning bolt
  "M19 3 L8 18 H15 L12.5 29 L24 13 H17 Z"
  # 25 confetti strip
  "M8.8 20.6 L20.6 8.8 Q22.8 6.6 24.4 8.2 Q26 9.8 23.2 12.6 L11.4 24.4 Q9.2 26.6 7.6 25 Q6 23.4 8.8 20.6 Z"
  # 26 twinkle turned: four points on the diagonals
  "M5.5 5.5 Q16 13 26.5 5.5 Q19 16 26.5 26.5 Q16 19 5.5 26.5 Q13 16 5.5 5.5 Z"
)

# Colours 0..7: the pale core, the colour, its darker edge.
colours=(
  "#ffffff #e8f4ff #8fb4d9"  # 0 white (diamond)
  "#eaffd9 #35d46a #17804a"  # 1 green
  "#dff0ff #3a8dff #1b4fb3"  # 2 blue
  "#ffe0dc #ff3d4a #b01730"  # 3 red
  "#e0fffd #2fd9e6 #12839c"  # 4 cyan
  "#ffe6f3 #ff6fb8 #c2307a"  # 5 pink
  "#f3e3ff #a56bff #6331c2"  # 6 purple
  "#fffbe0 #ffcf2e #c7820a"  # 7 gold
)

if [ "${1:-}" = --list ]; then
  for s in "${!shapes[@]}"; do
    for c in "${!colours[@]}"; do
      printf 'pf/%02d_%d.png\n' "$s" "$c"
    done
  done
  exit 0
fi

outdir=$1/pf
mkdir -p "$outdir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for s in "${!shapes[@]}"; do
  for c in "${!colours[@]}"; do
    read -r core mid edge <<<"${colours[$c]}"
    rule=nonzero
    case $s in 7 | 23) rule=evenodd ;; esac
    cat >"$tmp/p.svg" <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32">
<defs>
<radialGradient id="f" cx="0.42" cy="0.38" r="0.62"><stop offset="0" stop-color="$core"/><stop offset="0.45" stop-color="$mid"/><stop offset="1" stop-color="$mid"/></radialGradient>
<filter id="g" x="-40%" y="-40%" width="180%" height="180%"><feGaussianBlur stdDeviation="1.6"/></filter>
</defs>
<path d="${shapes[$s]}" fill="$mid" fill-rule="$rule" opacity="0.55" filter="url(#g)"/>
<path d="${shapes[$s]}" fill="$edge" fill-rule="$rule" stroke="$edge" stroke-width="2.4" stroke-linejoin="round"/>
<path d="${shapes[$s]}" fill="url(#f)" fill-rule="$rule"/>
</svg>
EOF
    rsvg-convert "$tmp/p.svg" -o "$(printf '%s/%02d_%d.png' "$outdir" "$s" "$c")"
  done
done
