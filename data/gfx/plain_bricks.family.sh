#!/usr/bin/env bash
# The look of the plain coloured bricks (gfx/plain/), one drawing for every
# colour: a level gives a plain brick any colour, so the colour itself is a
# fill-rect of the brick's movie ("Brick_Plain_WxH_L", data/mvs/
# plain_bricks.gen.sh) and these pictures lie over it, clear where the colour
# shows: the dark-blue rounded outline, a soft shine along the top, shading
# towards the bottom and, hit by hit, the cracks.  The shading is navy and the
# shine white, so a cream brick is shaded and a dark one shines.
#
# The colour under them is a cross of two fill-rects, (1, 3, W-2, H-6) and
# (3, 1, W-6, H-2): its corners stay inside the outline's rounded corners.
#
# brick_WxH_L.png for W, H = 1..3 cells and crack level L = 0..3 (whole, one
# crack, cracked across, nearly broken).
# inputs: gfx/brick_kit.sh
set -euo pipefail
kit_chips=0
. "$(dirname "$0")/brick_kit.sh"
kit_start plain "$@"

# The overlay of a brick of W x H pixels.
plain_body() {
  awk -v W="$1" -v H="$2" 'BEGIN {
    gh = H < 30 ? 7.5 : 0.3 * H; if (gh > 14) gh = 14
    printf "<defs>\n"
    printf "<clipPath id=\"kshape\"><rect x=\"2\" y=\"2\" width=\"%g\" height=\"%g\" rx=\"3\"/></clipPath>\n", W - 4, H - 4
    printf "<clipPath id=\"pbody\"><rect x=\"1\" y=\"1\" width=\"%g\" height=\"%g\" rx=\"4\"/></clipPath>\n", W - 2, H - 2
    printf "<linearGradient id=\"plight\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    printf "<stop offset=\"0\" stop-color=\"#ffffff\" stop-opacity=\"0.32\"/><stop offset=\"1\" stop-color=\"#ffffff\" stop-opacity=\"0\"/></linearGradient>\n"
    printf "<linearGradient id=\"pshade\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    printf "<stop offset=\"0.4\" stop-color=\"#1f3d78\" stop-opacity=\"0\"/><stop offset=\"1\" stop-color=\"#1f3d78\" stop-opacity=\"0.42\"/></linearGradient>\n"
    printf "<linearGradient id=\"pside\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">"
    printf "<stop offset=\"0\" stop-color=\"#ffffff\" stop-opacity=\"0.18\"/><stop offset=\"0.25\" stop-color=\"#ffffff\" stop-opacity=\"0\"/>"
    printf "<stop offset=\"0.8\" stop-color=\"#1f3d78\" stop-opacity=\"0\"/><stop offset=\"1\" stop-color=\"#1f3d78\" stop-opacity=\"0.22\"/></linearGradient>\n"
    printf "</defs>\n"
    # Light from the top left: the upper half lighter, the lower shaded, the
    # right side a little darker than the left.
    printf "<g clip-path=\"url(#pbody)\">\n"
    printf "<rect width=\"%g\" height=\"%g\" fill=\"url(#pshade)\"/>\n", W, H
    printf "<rect width=\"%g\" height=\"%g\" fill=\"url(#plight)\"/>\n", W, 0.55 * H
    printf "<rect width=\"%g\" height=\"%g\" fill=\"url(#pside)\"/>\n", W, H
    # A darker rim inside the bottom edge and a light one inside the top.
    printf "<path d=\"M3 %g H%g\" stroke=\"#1f3d78\" stroke-width=\"1.4\" stroke-opacity=\"0.35\" stroke-linecap=\"round\"/>\n", H - 2.9, W - 3
    printf "<path d=\"M4 2.7 H%g\" stroke=\"#ffffff\" stroke-width=\"1\" stroke-opacity=\"0.55\" stroke-linecap=\"round\"/>\n", W - 4
    printf "</g>\n"
    # The shine: a rounded band of gloss, and a bright spot at its left end.
    printf "<rect x=\"3.6\" y=\"2.8\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"url(#kgloss)\"/>\n", W - 7.2, gh, gh / 2
    printf "<ellipse cx=\"6.4\" cy=\"5.4\" rx=\"2\" ry=\"1.3\" fill=\"#ffffff\" opacity=\"0.85\" transform=\"rotate(-20 6.4 5.4)\"/>\n"
    # The outline.
    printf "<rect x=\"0.9\" y=\"0.9\" width=\"%g\" height=\"%g\" rx=\"4\" fill=\"none\" stroke=\"#1f3d78\" stroke-width=\"1.8\"/>\n", W - 1.8, H - 1.8
  }'
}

for w in 1 2 3; do
  for h in 1 2 3; do
    plain_body $((w * 25 - 1)) $((h * 25 - 1)) | brick "brick_${w}x${h}" "$w" "$h" 4 box '#1f3d78'
  done
done
