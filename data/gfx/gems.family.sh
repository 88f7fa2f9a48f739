#!/usr/bin/env bash
# Draws the fifteen gems, each in four frames: gfx/gem/NN_F.png, frame 0 the
# gem at rest and frames 1..3 a glint sweeping across its facets.
#
#   gems.family.sh --list     the pictures it draws, one a line
#   gems.family.sh OUTDIR     draws them into OUTDIR/gem/
#
# Kinds 0..9 are small stones 15 or 16 px across (the item's sphere has
# radius 6; the stone overhangs it a little to stay readable);
# kinds 10..14 are the precious ones, as wide as their spheres (radius 10.5,
# 17, 17.5, 20, 20), the larger ones set in gold.  Each stone's colour is
# the colour of the sparkles it bursts into when caught.
#
# A stone is cut from its outline: the outline (a polygon around the centre)
# shrunk towards the centre gives the rings of facets and the table, and
# each facet is shaded by the way it faces (light from the top left, the
# inner ring mirrored, as a cut stone throws light back), then outlined.
set -euo pipefail

# kind: outline  diameter  light  colour  dark  edge  setting
#   outline: roundN (N sides) | oval | step | cushion | hex | pear | trillion | heart |
#            marquise | brilliant (the side view of a cut diamond)
#   setting: none | gold (a rim and four claws) | crown (gold rim with pearls)
gems=(
  "round16  15 #ffb3b8 #ff2a48 #a8102a #5a0a1c none"    # 0 ruby
  "oval     16 #bcd8ff #2f6df0 #163f9e #0e2460 none"    # 1 sapphire
  "step     16 #b8ffd0 #22c060 #0c7a3a #08442a none"    # 2 emerald
  "cushion  15 #fff6b0 #ffd21f #c89200 #6a4800 none"    # 3 topaz
  "hex      16 #f0d8ff #a259f0 #6428b4 #3a146e none"    # 4 amethyst
  "pear     16 #cafcff #2fd9e6 #0f93a8 #0a4f60 none"    # 5 aquamarine
  "trillion 16 #ffe4b0 #ff9f1f #c45f00 #6a3000 none"    # 6 citrine
  "heart    16 #ffd6ec #ff6fb8 #c8307c #6e1444 none"    # 7 rose quartz
  "marquise 16 #e4dcff #7f6bff #4a34c8 #26186e none"    # 8 tanzanite
  "brilliant 16 #ffffff #d4ecff #5d9bd0 #24466e none"   # 9 diamond
  "round8   22 #ffffff #cfe8ff #4f8fc8 #24466e none"    # 10 diamond, large
  "star     34 #fffbd0 #ffd836 #d99a00 #6a4800 gold"    # 11 sun stone
  "step     35 #d4fffd #38dceb #0f93a8 #0a4f60 gold"    # 12 great aquamarine
  "oval     40 #f3e0ff #b06cff #6a2fc4 #3a146e crown"   # 13 royal amethyst
  "heart    40 #ffd0d4 #ff2e4c #a80c28 #5a0a1c crown"   # 14 heart of rubies
)
frames=4

if [ "${1:-}" = --list ]; then
  for k in "${!gems[@]}"; do
    for ((f = 0; f < frames; f++)); do
      printf 'gem/%02d_%d.png\n' "$k" "$f"
    done
  done
  exit 0
fi

outdir=$1/gem
mkdir -p "$outdir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The SVG of one stone: awk builds the outline, the facets and the setting
# in a 100 x 100 box around (50, 50), scaled to the stone's diameter.
stone() {  # outline diameter light colour dark edge setting frame
  awk -v shape="$1" -v dia="$2" -v lt="$3" -v mid="$4" -v dk="$5" -v edge="$6" \
      -v setting="$7" -v frame="$8" '
function hex2(s, i) { return index("0123456789abcdef", tolower(substr(s, i, 1))) - 1 }
function chan(c, k) { return hex2(c, 2 + 2 * k) * 16 + hex2(c, 3 + 2 * k) }
function mix(a, b, t,   k, s) {   # colour between a (t = 0) and b (t = 1)
  if (t < 0) t = 0; if (t > 1) t = 1
  s = "#"
  for (k = 0; k < 3; k++) s = s sprintf("%02x", int(chan(a, k) + (chan(b, k) - chan(a, k)) * t + 0.5))
  return s
}
function shade(t) {              # t in -1..1: dark .. colour .. light
  return t < 0 ? mix(mid, dk, -t) : mix(mid, lt, t)
}
function pt(x, y) { n++; X[n] = x; Y[n] = y }
function outline(   i, a, t, k, r) {
  n = 0; pi = 3.14159265358979
  if (shape ~ /^round/) {
    k = substr(shape, 6) + 0
    for (i = 0; i < k; i++) { a = 2 * pi * (i + 0.5) / k; pt(50 + 46 * cos(a), 50 + 46 * sin(a)) }
  } else if (shape == "oval") {
    for (i = 0; i < 16; i++) { a = 2 * pi * (i + 0.5) / 16; pt(50 + 47 * cos(a), 50 + 37 * sin(a)) }
  } else if (shape == "step") {
    pt(32, 12); pt(68, 12); pt(84, 28); pt(84, 72); pt(68, 88); pt(32, 88); pt(16, 72); pt(16, 28)
  } else if (shape == "cushion") {
    for (i = 0; i < 16; i++) { a = 2 * pi * (i + 0.5) / 16
      t = cos(a); k = sin(a); r = 44 / (t^4 + k^4)^0.25; pt(50 + r * t, 50 + r * k) }
  } else if (shape == "hex") {
    pt(50, 4); pt(82, 24); pt(82, 76); pt(50, 96); pt(18, 76); pt(18, 24)
  } else if (shape == "pear") {
    pt(50, 4); pt(64, 24); pt(78, 44); pt(84, 62); pt(78, 80); pt(64, 92); pt(50, 96)
    pt(36, 92); pt(22, 80); pt(16, 62); pt(22, 44); pt(36, 24)
  } else if (shape == "trillion") {
    pt(50, 8); pt(60, 12); pt(92, 70); pt(90, 82); pt(80, 88); pt(20, 88); pt(10, 82); pt(8, 70); pt(40, 12)
  } else if (shape == "heart") {
    for (i = 0; i < 24; i++) { a = 2 * pi * i / 24
      pt(50 + 2.7 * 16 * sin(a)^3, 47 - 2.7 * (13 * cos(a) - 5 * cos(2 * a) - 2 * cos(3 * a) - cos(4 * a))) }
  } else if (shape == "marquise") {
    pt(50, 3); pt(65, 14); pt(76, 30); pt(80, 50); pt(76, 70); pt(65, 86); pt(50, 97)
    pt(35, 86); pt(24, 70); pt(20, 50); pt(24, 30); pt(35, 14)
  } else if (shape == "star") {
    for (i = 0; i < 16; i++) { a = 2 * pi * i / 16 - pi / 2; r = (i % 2) ? 30 : 47; pt(50 + r * cos(a), 50 + r * sin(a)) }
  }
}
function poly(xs, ys, m, s, scale,   i) {
  s = ""
  for (i = 1; i <= m; i++) s = s (i == 1 ? "M" : " L") sprintf("%.2f %.2f", 50 + (xs[i] - 50) * scale, 50 + (ys[i] - 50) * scale)
  return s " Z"
}
BEGIN {
  px = 100 / dia                 # one output pixel in box units
  pad = (setting == "none") ? 4 : 5
  size = dia + 2 * pad
  printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"%.3f %.3f %.3f %.3f\">\n", size, size, -pad * px, -pad * px, 100 + 2 * pad * px, 100 + 2 * pad * px
  printf "<defs><filter id=\"sh\" x=\"-30%%\" y=\"-30%%\" width=\"160%%\" height=\"160%%\"><feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"%.2f\"/><feOffset dy=\"%.2f\" result=\"b\"/><feFlood flood-color=\"#0b2550\" flood-opacity=\"0.35\"/><feComposite in2=\"b\" operator=\"in\" result=\"s\"/><feMerge><feMergeNode in=\"s\"/><feMergeNode in=\"SourceGraphic\"/></feMerge></filter>\n", 1.2 * px, 1.2 * px
  printf "<linearGradient id=\"gold\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fff3a8\"/><stop offset=\"0.5\" stop-color=\"#ffc93a\"/><stop offset=\"1\" stop-color=\"#c98a00\"/></linearGradient>\n"
  printf "<linearGradient id=\"glint\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0.38\" stop-color=\"#fff\" stop-opacity=\"0\"/><stop offset=\"0.5\" stop-color=\"#fff\" stop-opacity=\"0.85\"/><stop offset=\"0.62\" stop-color=\"#fff\" stop-opacity=\"0\"/></linearGradient>\n"
  if (shape == "brilliant") {
    # The side view of a cut diamond: a crown of facets over a pavilion.
    body = "M26 18 L74 18 L94 40 L50 94 L6 40 Z"
    printf "<clipPath id=\"c\"><path d=\"%s\"/></clipPath></defs>\n<g filter=\"url(#sh)\">\n", body
    printf "<path d=\"%s\" fill=\"%s\"/>\n", body, mid
    printf "<path d=\"M26 18 L38 40 L6 40 Z\" fill=\"%s\"/><path d=\"M74 18 L62 40 L94 40 Z\" fill=\"%s\"/>\n", shade(0.9), shade(-0.2)
    printf "<path d=\"M26 18 L50 18 L38 40 Z\" fill=\"%s\"/><path d=\"M50 18 L74 18 L62 40 Z\" fill=\"%s\"/><path d=\"M50 18 L62 40 L38 40 Z\" fill=\"%s\"/>\n", shade(0.6), shade(0.2), shade(1)
    printf "<path d=\"M6 40 L38 40 L50 94 Z\" fill=\"%s\"/><path d=\"M38 40 L62 40 L50 94 Z\" fill=\"%s\"/><path d=\"M62 40 L94 40 L50 94 Z\" fill=\"%s\"/>\n", shade(0.3), shade(-0.35), shade(-0.8)
  } else {
    outline()
    for (i = 1; i <= n; i++) { OX[i] = X[i]; OY[i] = Y[i] }
    body = poly(OX, OY, n, "", 1)
    printf "<clipPath id=\"c\"><path d=\"%s\"/></clipPath></defs>\n", body
    if (setting != "none") {
      # A gold rim round the stone, with four claws (and pearls on a crown).
      printf "<g filter=\"url(#sh)\"><path d=\"%s\" fill=\"url(#gold)\" stroke=\"#6a4800\" stroke-width=\"%.2f\" stroke-linejoin=\"round\" transform=\"translate(50 50) scale(1.13) translate(-50 -50)\"/>\n", body, 1.3 * px
      for (i = 0; i < 4 && shape != "star"; i++) {
        a = 2 * pi * (i + 0.5) / 4 - pi / 2
        j = 1 + int(i * n / 4 + n / 8) % n
        printf "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"url(#gold)\" stroke=\"#6a4800\" stroke-width=\"%.2f\"/>\n", OX[j], OY[j], 6.5, 1.1 * px
      }
      if (setting == "crown")
        for (i = 0; i < n; i += 2) {
          printf "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"#fffaf0\" stroke=\"#8a6a30\" stroke-width=\"%.2f\"/>\n", 50 + (OX[i + 1] - 50) * 1.13, 50 + (OY[i + 1] - 50) * 1.13, 4.4, 0.8 * px
        }
      printf "</g>\n<g>\n"
    } else {
      printf "<g filter=\"url(#sh)\">\n"
    }
    printf "<path d=\"%s\" fill=\"%s\"/>\n", body, mid
    # Rings of facets: outline -> 0.74 (pavilion), 0.74 -> 0.5 (crown).
    split("1 0.74 0.5", R, " ")
    for (ring = 1; ring <= 2; ring++) {
      for (i = 1; i <= n; i++) {
        j = i % n + 1
        ax = 50 + (OX[i] - 50) * R[ring]; ay = 50 + (OY[i] - 50) * R[ring]
        bx = 50 + (OX[j] - 50) * R[ring]; by = 50 + (OY[j] - 50) * R[ring]
        cx2 = 50 + (OX[j] - 50) * R[ring + 1]; cy2 = 50 + (OY[j] - 50) * R[ring + 1]
        dx2 = 50 + (OX[i] - 50) * R[ring + 1]; dy2 = 50 + (OY[i] - 50) * R[ring + 1]
        mx = (ax + bx) / 2 - 50; my = (ay + by) / 2 - 50; ml = sqrt(mx * mx + my * my) + 0.001
        t = (-0.6 * mx - 0.8 * my) / ml
        if (ring == 2) t = -0.75 * t
        printf "<path d=\"M%.2f %.2f L%.2f %.2f L%.2f %.2f L%.2f %.2f Z\" fill=\"%s\" stroke=\"%s\" stroke-width=\"%.2f\" stroke-opacity=\"0.35\" stroke-linejoin=\"round\"/>\n", ax, ay, bx, by, cx2, cy2, dx2, dy2, shade(t * 0.9), dk, 0.5 * px
      }
    }
    # The table: a star of light and darker triangles round its centre.
    for (i = 1; i <= n; i++) {
      j = i % n + 1
      printf "<path d=\"M50 50 L%.2f %.2f L%.2f %.2f Z\" fill=\"%s\"/>\n", 50 + (OX[i] - 50) * 0.5, 50 + (OY[i] - 50) * 0.5, 50 + (OX[j] - 50) * 0.5, 50 + (OY[j] - 50) * 0.5, shade(i % 2 ? 0.55 : 0.05)
    }
  }
  # The glint of frames 1..3 sweeps from the top left to the bottom right.
  if (frame > 0)
    printf "<rect x=\"%.1f\" y=\"%.1f\" width=\"100\" height=\"100\" fill=\"url(#glint)\" clip-path=\"url(#c)\"/>\n", -60 + 30 * frame, -60 + 30 * frame
  # A highlight, and the outline.
  printf "<ellipse cx=\"34\" cy=\"30\" rx=\"9\" ry=\"5\" fill=\"#ffffff\" opacity=\"0.75\" transform=\"rotate(-35 34 30)\" clip-path=\"url(#c)\"/>\n"
  printf "<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%.2f\" stroke-linejoin=\"round\"/>\n", body, edge, 1.5 * px
  printf "</g></svg>\n"
}'
}

for k in "${!gems[@]}"; do
  read -r shape dia lt mid dk edge setting _ <<<"${gems[$k]}"
  for ((f = 0; f < frames; f++)); do
    stone "$shape" "$dia" "$lt" "$mid" "$dk" "$edge" "$setting" "$f" >"$tmp/g.svg"
    rsvg-convert "$tmp/g.svg" -o "$(printf '%s/%02d_%d.png' "$outdir" "$k" "$f")"
  done
done
