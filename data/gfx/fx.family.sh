#!/usr/bin/env bash
# Draws the laser and shield pictures, gfx/fx/*.png:
#   laser_0, laser_1     the laser shot (a capsule 8 x 24 px, radius 4 and
#                        length 16, upright) flickering in two frames
#   lzx_0 .. lzx_5       the small explosion of a shot, 6 frames
#   shield_0 .. shield_3 the shield: a glowing line 600 px long (the field's
#                        width) with light pulses running along it, 4 frames
#   shield_flash         the line flaring white as it breaks
#   shield_bit           one glowing shard of a broken shield
#
#   fx.family.sh --list     the pictures it draws, one a line
#   fx.family.sh OUTDIR     draws them into OUTDIR/fx/
#
# Lasers are hot pink-red with a white core (the lasers capsule's colour);
# shields are violet with a white core (the shields capsule's).
set -euo pipefail

names=(laser_0 laser_1 lzx_0 lzx_1 lzx_2 lzx_3 lzx_4 lzx_5 shield_0 shield_1 shield_2 shield_3 shield_flash shield_bit)
if [ "${1:-}" = --list ]; then
  printf 'fx/%s.png\n' "${names[@]}"
  exit 0
fi

outdir=$1/fx
mkdir -p "$outdir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
draw() {  # name: the SVG comes on standard input
  cat >"$tmp/f.svg"
  rsvg-convert "$tmp/f.svg" -o "$outdir/$1.png"
}
blur='<filter id="b" x="-100%" y="-100%" width="300%" height="300%"><feGaussianBlur stdDeviation="2.2"/></filter>'

# The shot: 16 x 36 canvas, the capsule centred at (8, 18).
for f in 0 1; do
  glow=$([ $f = 0 ] && echo 0.75 || echo 0.5)
  core=$([ $f = 0 ] && echo 2.2 || echo 1.8)
  draw laser_$f <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="36"><defs>$blur
<linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#ff2a5a"/><stop offset="0.5" stop-color="#ff9ab4"/><stop offset="1" stop-color="#ff2a5a"/></linearGradient></defs>
<rect x="2" y="4" width="12" height="28" rx="6" fill="#ff3b6a" opacity="$glow" filter="url(#b)"/>
<rect x="4" y="6" width="8" height="24" rx="4" fill="url(#g)" stroke="#b0103a" stroke-width="1"/>
<rect x="$(awk -v c=$core 'BEGIN { print 8 - c }')" y="8" width="$(awk -v c=$core 'BEGIN { print 2 * c }')" height="20" rx="$core" fill="#ffffff"/>
</svg>
SVG
done

# The explosion: 56 x 56, centred; a flash, a ring that widens and thins,
# sparks flying out, embers.
for f in 0 1 2 3 4 5; do
  awk -v f=$f 'BEGIN {
    pi = 3.14159265358979
    print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"56\" height=\"56\"><defs>"
    print "<filter id=\"b\" x=\"-60%\" y=\"-60%\" width=\"220%\" height=\"220%\"><feGaussianBlur stdDeviation=\"1.5\"/></filter>"
    print "<radialGradient id=\"fl\"><stop offset=\"0\" stop-color=\"#ffffff\"/><stop offset=\"0.5\" stop-color=\"#ffb3c8\"/><stop offset=\"1\" stop-color=\"#ff3b6a\" stop-opacity=\"0\"/></radialGradient></defs>"
    flash = (f == 0) ? 9 : (f == 1) ? 12 : (f == 2) ? 9 : (f == 3) ? 5 : 0
    if (flash > 0) printf "<circle cx=\"28\" cy=\"28\" r=\"%d\" fill=\"url(#fl)\"/>\n", flash
    if (f >= 1 && f <= 4) {
      r = 5 + 4 * f; w = 4 - 0.8 * f; op = 1 - 0.2 * f
      printf "<circle cx=\"28\" cy=\"28\" r=\"%.1f\" fill=\"none\" stroke=\"#ff5c86\" stroke-width=\"%.1f\" opacity=\"%.2f\" filter=\"url(#b)\"/>\n", r, w + 1.5, op
      printf "<circle cx=\"28\" cy=\"28\" r=\"%.1f\" fill=\"none\" stroke=\"#fff0f4\" stroke-width=\"%.1f\" opacity=\"%.2f\"/>\n", r, w * 0.5, op
    }
    if (f >= 1) {
      for (i = 0; i < 7; i++) {
        a = (i * 360 / 7 + 20) * pi / 180; d = 6 + 3.8 * f; l = (f < 4) ? 5 : 2.5
        x1 = 28 + d * cos(a); y1 = 28 + d * sin(a); x2 = 28 + (d + l) * cos(a); y2 = 28 + (d + l) * sin(a)
        printf "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"%.1f\" stroke-linecap=\"round\" opacity=\"%.2f\"/>\n", x1, y1, x2, y2, (f < 3) ? "#ffffff" : "#ffc0d0", (f < 4) ? 2 : 1.5, 1 - 0.15 * f
      }
    }
    print "</svg>"
  }' | draw lzx_$f
done

# The shield: 616 x 24, the line from x = 8 to 608 at y = 12; four frames
# of pulses 40 px apart moving 10 px a frame.
for f in 0 1 2 3; do
  awk -v f=$f 'BEGIN {
    print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"616\" height=\"24\"><defs>"
    print "<filter id=\"b\" x=\"-5%\" y=\"-100%\" width=\"110%\" height=\"300%\"><feGaussianBlur stdDeviation=\"2.5\"/></filter>"
    print "<linearGradient id=\"v\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#c9b8ff\"/><stop offset=\"0.5\" stop-color=\"#8f6bff\"/><stop offset=\"1\" stop-color=\"#5a3ad8\"/></linearGradient>"
    print "<radialGradient id=\"p\"><stop offset=\"0\" stop-color=\"#ffffff\"/><stop offset=\"1\" stop-color=\"#ffffff\" stop-opacity=\"0\"/></radialGradient></defs>"
    print "<rect x=\"8\" y=\"6\" width=\"600\" height=\"12\" rx=\"6\" fill=\"#9b7bff\" opacity=\"0.65\" filter=\"url(#b)\"/>"
    print "<rect x=\"8\" y=\"8\" width=\"600\" height=\"8\" rx=\"4\" fill=\"url(#v)\" stroke=\"#3a1f9a\" stroke-width=\"1\"/>"
    print "<rect x=\"10\" y=\"10.5\" width=\"596\" height=\"2.2\" rx=\"1.1\" fill=\"#ffffff\" opacity=\"0.9\"/>"
    for (x = 8 + 10 * f; x <= 608; x += 40)
      printf "<ellipse cx=\"%d\" cy=\"12\" rx=\"9\" ry=\"3.2\" fill=\"url(#p)\" opacity=\"0.85\"/>\n", x
    print "</svg>"
  }' | draw shield_$f
done
draw shield_flash <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="616" height="24"><defs>
<filter id="b" x="-5%" y="-100%" width="110%" height="300%"><feGaussianBlur stdDeviation="3"/></filter></defs>
<rect x="6" y="4" width="604" height="16" rx="8" fill="#e0d6ff" filter="url(#b)"/>
<rect x="8" y="8" width="600" height="8" rx="4" fill="#ffffff"/>
</svg>
SVG
draw shield_bit <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="34" height="16"><defs>
<filter id="b" x="-30%" y="-60%" width="160%" height="220%"><feGaussianBlur stdDeviation="1.8"/></filter></defs>
<rect x="5" y="4" width="24" height="8" rx="4" fill="#9b7bff" opacity="0.7" filter="url(#b)"/>
<path d="M6 8 L11 5 L27 6 L29 9 L22 11 L8 11 Z" fill="#b9a4ff" stroke="#3a1f9a" stroke-width="0.8" stroke-linejoin="round"/>
<rect x="10" y="7" width="14" height="1.6" rx="0.8" fill="#ffffff"/>
</svg>
SVG
