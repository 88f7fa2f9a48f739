#!/usr/bin/env bash
# Draws the bouncers, a ball for each of the three levels spinning in 12
# frames: gfx/bouncer/L_FF.png.
#
#   bouncers.family.sh --list     the pictures it draws, one a line
#   bouncers.family.sh OUTDIR     draws them into OUTDIR/bouncer/
#
# The ball is 26 px across (the item's sphere has radius 13), a beach ball
# of six wedges under a round gloss, on a 48 x 48 canvas.  Its look climbs
# with its level: sky blue and white; then orange and gold with a warm
# glow; then all the colours of the rainbow in a bright halo.  Two-colour
# balls repeat every third of a turn, so their 12 frames cover 120 degrees;
# the rainbow covers the whole turn.
set -euo pipefail

# level: wedge colours (six, in turn) | edge | glow colour and strength
levels=(
  "#3fa9ff #ffffff #3fa9ff #ffffff #3fa9ff #ffffff|#1c4f8f|#7fd0ff 0"
  "#ff8a1f #ffe14a #ff8a1f #ffe14a #ff8a1f #ffe14a|#8a3a00|#ffc84a 0.75"
  "#ff3d4a #ff9f1f #ffd83a #35d46a #3a8dff #a56bff|#3a1a6e|#ffffff 1"
)
frames=12

if [ "${1:-}" = --list ]; then
  for l in "${!levels[@]}"; do
    for ((f = 0; f < frames; f++)); do
      printf 'bouncer/%d_%02d.png\n' "$l" "$f"
    done
  done
  exit 0
fi

outdir=$1/bouncer
mkdir -p "$outdir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for l in "${!levels[@]}"; do
  IFS='|' read -r wedges edge glow <<<"${levels[$l]}"
  read -r glow_colour glow_strength <<<"$glow"
  sweep=120
  [ "$l" = 2 ] && sweep=360
  for ((f = 0; f < frames; f++)); do
    awk -v wedges="$wedges" -v edge="$edge" -v gc="$glow_colour" -v gs="$glow_strength" \
        -v turn="$(awk -v f=$f -v n=$frames -v s=$sweep 'BEGIN { print s * f / n }')" -v level="$l" 'BEGIN {
      pi = 3.14159265358979; cx = 24; cy = 24; r = 13
      split(wedges, W, " ")
      print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><defs>"
      print "<radialGradient id=\"halo\"><stop offset=\"0.45\" stop-color=\"" gc "\" stop-opacity=\"" 0.9 * gs "\"/><stop offset=\"1\" stop-color=\"" gc "\" stop-opacity=\"0\"/></radialGradient>"
      print "<radialGradient id=\"shade\" cx=\"0.38\" cy=\"0.32\" r=\"0.75\"><stop offset=\"0\" stop-color=\"#ffffff\" stop-opacity=\"0.35\"/><stop offset=\"0.55\" stop-color=\"#ffffff\" stop-opacity=\"0\"/><stop offset=\"1\" stop-color=\"#0b1a3a\" stop-opacity=\"0.38\"/></radialGradient>"
      print "<filter id=\"sh\" x=\"-30%\" y=\"-30%\" width=\"160%\" height=\"170%\"><feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"1.6\"/><feOffset dy=\"2\" result=\"b\"/><feFlood flood-color=\"#0b2550\" flood-opacity=\"0.4\"/><feComposite in2=\"b\" operator=\"in\" result=\"s\"/><feMerge><feMergeNode in=\"s\"/><feMergeNode in=\"SourceGraphic\"/></feMerge></filter>"
      print "</defs>"
      if (gs > 0) printf "<circle cx=\"%d\" cy=\"%d\" r=\"%.1f\" fill=\"url(#halo)\"/>\n", cx, cy, r + 10
      print "<g filter=\"url(#sh)\">"
      for (i = 0; i < 6; i++) {
        a0 = (turn + 60 * i - 90) * pi / 180; a1 = a0 + pi / 3
        printf "<path d=\"M%d %d L%.2f %.2f A%d %d 0 0 1 %.2f %.2f Z\" fill=\"%s\"/>\n", cx, cy, cx + r * cos(a0), cy + r * sin(a0), r, r, cx + r * cos(a1), cy + r * sin(a1), W[i + 1]
      }
      printf "<circle cx=\"%d\" cy=\"%d\" r=\"%d\" fill=\"url(#shade)\"/>\n", cx, cy, r
      # The hub, and the gloss.
      printf "<circle cx=\"%d\" cy=\"%d\" r=\"3\" fill=\"#ffffff\" stroke=\"%s\" stroke-width=\"1.2\"/>\n", cx, cy, edge
      printf "<ellipse cx=\"%.1f\" cy=\"%.1f\" rx=\"5.5\" ry=\"3.2\" fill=\"#ffffff\" opacity=\"0.8\" transform=\"rotate(-35 %.1f %.1f)\"/>\n", cx - 5, cy - 6.5, cx - 5, cy - 6.5
      printf "<circle cx=\"%d\" cy=\"%d\" r=\"%d\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\"/>\n", cx, cy, r, edge
      print "</g>"
      if (level == 2) {
        # Four little stars round the rainbow ball, turning with it.
        for (i = 0; i < 4; i++) {
          a = (turn * 0.5 + 90 * i + 45) * pi / 180; sx = cx + 18.5 * cos(a); sy = cy + 18.5 * sin(a)
          printf "<path d=\"M%.2f %.2f Q%.2f %.2f %.2f %.2f Q%.2f %.2f %.2f %.2f Q%.2f %.2f %.2f %.2f Q%.2f %.2f %.2f %.2f Z\" fill=\"#fffbe0\" stroke=\"#ffb020\" stroke-width=\"0.6\"/>\n", sx, sy - 4, sx + 0.6, sy - 0.6, sx + 4, sy, sx + 0.6, sy + 0.6, sx, sy + 4, sx - 0.6, sy + 0.6, sx - 4, sy, sx - 0.6, sy - 0.6, sx, sy - 4
        }
      }
      print "</svg>"
    }' >"$tmp/b.svg"
    rsvg-convert "$tmp/b.svg" -o "$(printf '%s/%d_%02d.png' "$outdir" "$l" "$f")"
  done
done
