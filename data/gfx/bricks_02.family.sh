#!/usr/bin/env bash
# WINDY MOUNTAINS: the picture bricks of area 2, hit by hit (gfx/area_02/).
#   38 snow block  39 snowy rock  40 snowy fir  41 boulder (disc)  42 kite
#   10 balloon (disc; pops with its own burst)  45 granite, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_02 "$@"

# 38: a block of packed snow with a soft cap, 1 x 1, one hit.
brick snow_block 1 1 1 box '#4a6a9a' <<'SVG'
<defs>
  <linearGradient id="s" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#b9d4f0"/>
  </linearGradient>
</defs>
<rect x="0.75" y="0.75" width="22.5" height="22.5" rx="4" fill="url(#s)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M2.2 9 C 5 11 8 8.6 11 10.2 C 14 11.8 17 8.8 21.8 10.4 L 21.8 21.8 L 2.2 21.8 Z" fill="#a9c8ea" opacity="0.55"/>
<path d="M3 15 C 7 16.5 10 14.5 13 16 M12 19.5 C 15 20.5 18 19 21 20" fill="none" stroke="#ffffff" stroke-width="1" opacity="0.8"/>
<path d="M2.5 2.5 H21.5" stroke="#ffffff" stroke-width="1.2" opacity="0.9"/>
<path d="M6 5.6 L6.5 7 L8 7.5 L6.5 8 L6 9.4 L5.5 8 L4 7.5 L5.5 7 Z" fill="#ffffff"/>
<g fill="#ffffff"><circle cx="16" cy="5" r="0.7"/><circle cx="18.5" cy="13" r="0.6"/></g>
SVG

# 39: a grey rock with snow on its back, 2 x 1, three hits.
brick snowy_rock 2 1 3 box '#2c3448' <<'SVG'
<defs>
  <linearGradient id="r" x1="0" y1="0" x2="0.2" y2="1">
    <stop offset="0" stop-color="#b8c2d4"/><stop offset="1" stop-color="#6d7a92"/>
  </linearGradient>
  <linearGradient id="sn" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#d4e6fa"/>
  </linearGradient>
</defs>
<rect x="0.75" y="0.75" width="47.5" height="22.5" rx="5" fill="url(#r)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M9 21 L14 12 L20 21 M27 21 L33 13.5 L40 21" fill="none" stroke="#5a6680" stroke-width="0.9" opacity="0.7"/>
<g fill="#55627c" opacity="0.6"><circle cx="8" cy="16" r="0.8"/><circle cx="24" cy="18" r="0.7"/><circle cx="43" cy="16.5" r="0.8"/></g>
<path d="M1.4 6 C 1.4 3 3 1.4 6 1.4 L 43 1.4 C 46 1.4 47.6 3 47.6 6 L 47.6 8.5 C 44 10.5 42 8 39 9.6 C 36 11.4 33 8.4 29 10 C 25 11.6 22 8.6 18 10.2 C 14 11.6 11 9 7.5 10.4 C 5 11.4 3 10 1.4 9.5 Z"
      fill="url(#sn)" stroke="#8fb0d8" stroke-width="0.7"/>
<path d="M4 3.4 H44" stroke="#ffffff" stroke-width="1.3" opacity="0.9"/>
<g fill="#ffffff"><circle cx="12" cy="5" r="0.6"/><circle cx="33" cy="6" r="0.6"/></g>
SVG

# 40: a fir in snow, 1 x 2, two hits; the cracks run on the tree.
brick snowy_fir 1 2 2 rect:3,2,18,40 '#0f3a2a' <<'SVG'
<defs>
  <linearGradient id="f" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#3f9a6a"/><stop offset="1" stop-color="#1f6a48"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M12 1.5 L20 15 L16.5 15 L22.5 27 L18.5 27 L23.3 40.5 L0.7 40.5 L5.5 27 L1.5 27 L7.5 15 L4 15 Z"/></clipPath>
</defs>
<rect x="9.3" y="38" width="5.4" height="9.5" rx="1" fill="#8a5a34" stroke="#1f3d78" stroke-width="1.1"/>
<path d="M12 1.5 L20 15 L16.5 15 L22.5 27 L18.5 27 L23.3 40.5 L0.7 40.5 L5.5 27 L1.5 27 L7.5 15 L4 15 Z"
      fill="url(#f)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<!-- Snow on each tier. -->
<g fill="#ffffff" stroke="#9fc0e4" stroke-width="0.5">
  <path d="M12 2.5 L15.6 8.6 C 14 9.6 13 8.4 12 9.4 C 11 8.4 10 9.6 8.4 8.6 Z"/>
  <path d="M7 15.6 C 9 17.6 11 15.8 12.5 17.2 C 14 15.8 15.6 17.6 17.6 16 L 16.5 15 L 7.5 15 Z"/>
  <path d="M3 27.6 C 6 29.6 8 27.8 11 29.4 C 14 27.8 16 29.8 20.5 28 L 18.5 27 L 5.5 27 Z"/>
  <path d="M1.2 40 C 5 42.5 9 40.2 12 41.6 C 15 40.2 19 42.5 22.8 40 L 23.3 40.5 L 0.7 40.5 Z"/>
</g>
<path d="M8 13 L12 6 M5 25 L9 18 M3 38 L7 30" stroke="#7fd0a0" stroke-width="1" opacity="0.6"/>
<rect x="1" y="43.5" width="22" height="4.6" rx="2.3" fill="#ffffff" stroke="#9fc0e4" stroke-width="0.6"/>
SVG

# 41: a round granite boulder capped with snow, a disc of 2 x 2, four hits.
brick boulder 2 2 4 disc '#242c3e' <<'SVG'
<defs>
  <radialGradient id="g" cx="0.38" cy="0.35" r="0.75">
    <stop offset="0" stop-color="#c8d0de"/><stop offset="0.6" stop-color="#8893a8"/><stop offset="1" stop-color="#5a6580"/>
  </radialGradient>
</defs>
<circle cx="24.5" cy="24.5" r="23.5" fill="url(#g)" stroke="#1f3d78" stroke-width="1.5"/>
<g fill="#6d7892" opacity="0.7">
  <circle cx="14" cy="30" r="1.4"/><circle cx="31" cy="36" r="1.1"/><circle cx="36" cy="26" r="1.3"/><circle cx="20" cy="40" r="1"/>
  <circle cx="26" cy="29" r="0.8"/><circle cx="40" cy="34" r="0.9"/>
</g>
<g fill="#9ccf7a" opacity="0.8"><ellipse cx="10" cy="36" rx="3.5" ry="2"/><ellipse cx="38" cy="40" rx="3" ry="1.6"/></g>
<path d="M3.2 20 C 4 10 12 2 24.5 1.6 C 37 2 45 10 45.8 20 C 42 22 40 18.5 36 20.5 C 32 22.5 29 19 25 21 C 21 23 18 19.5 14 21.5 C 10 23.5 7 20 3.2 20 Z"
      fill="#ffffff" stroke="#9fc0e4" stroke-width="0.8"/>
<path d="M10 8 C 15 4 22 3.2 28 3.6" fill="none" stroke="#ffffff" stroke-width="2" opacity="0.9"/>
<path d="M7 16 C 10 17.5 13 15.5 16 17" fill="none" stroke="#c4dcf4" stroke-width="1"/>
SVG

# 42: a diamond kite in red and yellow, 1 x 1, one hit.
brick kite 1 1 1 rect:2,2,20,20 '#6a1a1a' <<'SVG'
<defs>
  <clipPath id="kshape"><path d="M12 0.8 L23.2 12 L12 23.2 L0.8 12 Z"/></clipPath>
</defs>
<path d="M12 0.8 L23.2 12 L12 23.2 L0.8 12 Z" fill="#ff5a4a" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<path d="M12 0.8 L23.2 12 L12 12 Z M12 12 L12 23.2 L0.8 12 Z" fill="#ffd23a"/>
<path d="M12 0.8 L23.2 12 L12 23.2 L0.8 12 Z" fill="none" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<path d="M12 1.5 V22.5 M1.5 12 H22.5" stroke="#7a3020" stroke-width="0.9"/>
<path d="M12 2.6 L5 9.6" stroke="#ffffff" stroke-width="1.2" opacity="0.7"/>
<path d="M12 23 C 14 21 15 22.5 16.5 21.8" fill="none" stroke="#1f3d78" stroke-width="0.9"/>
SVG

# 10: a red toy balloon, a disc of 1 x 1, one hit; it pops (ACR010_0/1).
brick balloon 1 1 1 disc '#7a1020' <<'SVG'
<defs>
  <radialGradient id="b" cx="0.35" cy="0.3" r="0.8">
    <stop offset="0" stop-color="#ffb0b8"/><stop offset="0.35" stop-color="#ff4a5e"/><stop offset="1" stop-color="#b8122e"/>
  </radialGradient>
</defs>
<path d="M10.4 21.2 L13.6 21.2 L12.8 23.3 L11.2 23.3 Z" fill="#d61f3a" stroke="#1f3d78" stroke-width="0.8" stroke-linejoin="round"/>
<ellipse cx="12" cy="11" rx="10.2" ry="10.3" fill="url(#b)" stroke="#1f3d78" stroke-width="1.3"/>
<ellipse cx="8" cy="6.6" rx="3" ry="2" fill="#ffffff" opacity="0.8" transform="rotate(-35 8 6.6)"/>
<circle cx="5.6" cy="11" r="0.9" fill="#ffffff" opacity="0.6"/>
SVG

# 45: a block of granite in an iron frame, 1 x 1, solid.
brick granite 1 1 1 iron '#242c3e' <<'SVG'
<defs>
  <linearGradient id="g" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#aeb8cc"/><stop offset="1" stop-color="#6a7690"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#g)"/>
<g fill="#4a5670" opacity="0.8"><circle cx="8" cy="9" r="0.8"/><circle cx="15" cy="8" r="0.6"/><circle cx="11" cy="14" r="0.7"/><circle cx="16" cy="16" r="0.8"/></g>
<path d="M4 6 C 8 5 14 5.5 20 4.6 L 20 8 C 14 9 8 8 4 9.4 Z" fill="#ffffff" opacity="0.85"/>
SVG
