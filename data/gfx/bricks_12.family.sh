#!/usr/bin/env bash
# FROZEN LAKE: the picture bricks of area 12, hit by hit (gfx/area_12/).
#   118 ice cube  119 icicles  120 snowman  121 igloo  122 snowflake (disc)
#   125 blue ice, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_12 "$@"

# 118: a clear cube of ice, 1 x 1, one hit.
brick ice_cube 1 1 1 box '#1a4a7a' <<'SVG'
<defs>
  <linearGradient id="i" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#f0fbff"/><stop offset="0.5" stop-color="#b8e4fa"/><stop offset="1" stop-color="#7ac0ec"/>
  </linearGradient>
</defs>
<rect x="0.75" y="0.75" width="22.5" height="22.5" rx="4" fill="url(#i)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M4 4 L9 4 L4 9 Z" fill="#ffffff" opacity="0.9"/>
<path d="M6 18 L18 6 M10 20 L20 10" stroke="#ffffff" stroke-width="1.2" opacity="0.6"/>
<path d="M3 21 H21 V15" fill="none" stroke="#5aa4d8" stroke-width="0.9" opacity="0.7"/>
SVG

# 119: a ledge of snow with icicles hanging from it, 2 x 1, two hits.
brick icicles 2 1 2 rect:1,1,47,8 '#1a4a7a' <<'SVG'
<defs>
  <linearGradient id="ic" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#e4f6ff"/><stop offset="1" stop-color="#8accf4"/>
  </linearGradient>
</defs>
<g fill="url(#ic)" stroke="#1f3d78" stroke-width="0.9" stroke-linejoin="round">
  <path d="M3 7 L5.5 21 L8 7 Z"/><path d="M10 7 L12 16 L14 7 Z"/><path d="M16 7 L19 23 L22 7 Z"/>
  <path d="M24 7 L26 14 L28 7 Z"/><path d="M30 7 L32.5 20 L35 7 Z"/><path d="M37 7 L39 15 L41 7 Z" class="h0"/><path d="M42 7 L44.5 19 L47 7 Z"/>
</g>
<path d="M1 4 C 1 1.5 3 0.75 5 0.75 H44 C 46 0.75 48 1.5 48 4 V7.5 C 44 9.5 40 7 36 8.6 C 30 10.4 24 7.6 18 9 C 12 10.4 6 7.6 1 8.6 Z" fill="#ffffff" stroke="#1f3d78" stroke-width="1.2" stroke-linejoin="round"/>
<path d="M5.6 9 V16 M19 9 V19 M32.6 9 V16" stroke="#ffffff" stroke-width="0.8" opacity="0.9"/>
<path d="M4 3 H44" stroke="#d8ecff" stroke-width="1"/>
SVG

# 120: a snowman with a scarf, 1 x 2, two hits.
brick snowman 1 2 2 ellipse:12,34,10,11 '#2a4a7a' <<'SVG'
<defs>
  <radialGradient id="s" cx="0.4" cy="0.35" r="0.7">
    <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#c4dcf4"/>
  </radialGradient>
</defs>
<circle cx="12" cy="35" r="11.5" fill="url(#s)" stroke="#1f3d78" stroke-width="1.2"/>
<circle cx="12" cy="16" r="8" fill="url(#s)" stroke="#1f3d78" stroke-width="1.2"/>
<path d="M5.5 3.6 H18.5 L17 6.2 H7 Z M8 3.6 V-1 H16 V3.6" fill="#3a3a5a" stroke="#1f3d78" stroke-width="0.9"/>
<rect x="5" y="4.2" width="14" height="3" rx="1" fill="#3a3a5a" stroke="#1f3d78" stroke-width="0.9"/>
<rect x="8" y="0.5" width="8" height="4" fill="#3a3a5a"/>
<rect x="8" y="2.4" width="8" height="1.4" fill="#e8463a"/>
<g fill="#2a2a3a"><circle cx="9.4" cy="14" r="1"/><circle cx="14.6" cy="14" r="1"/><circle cx="12" cy="30" r="1"/><circle cx="12" cy="35" r="1"/><circle cx="12" cy="40" r="1"/></g>
<path d="M12 16.4 L17 17.6 L12 18.2 Z" fill="#ff8a2a" class="h0"/>
<path d="M6 22 C 9 24.4 15 24.4 18 22 L18 25 C 15 26.6 9 26.6 6 25 Z M14 25 L16 31 L18.4 30 L17 24.6 Z" fill="#e8463a" stroke="#1f3d78" stroke-width="0.8" stroke-linejoin="round"/>
<path d="M6 33 C 6 28 8 26 10 25.4" fill="none" stroke="#ffffff" stroke-width="1.6" stroke-linecap="round"/>
SVG

# 121: an igloo of snow blocks, 2 x 2, three hits.
brick igloo 2 2 3 ellipse:24.5,30,22,17 '#2a4a7a' <<'SVG'
<defs>
  <radialGradient id="ig" cx="0.4" cy="0.3" r="0.8">
    <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#b8d4f0"/>
  </radialGradient>
  <clipPath id="kshape"><path d="M1.5 46 C 1.5 22 11 8 24.5 8 C 38 8 47.5 22 47.5 46 Z"/></clipPath>
</defs>
<path d="M1.5 46 C 1.5 22 11 8 24.5 8 C 38 8 47.5 22 47.5 46 Z" fill="url(#ig)" stroke="#1f3d78" stroke-width="1.5" stroke-linejoin="round"/>
<g fill="none" stroke="#9ac0e4" stroke-width="1">
  <path d="M5 36 H44 M3 26 C 15 23 34 23 46 26 M8 17 C 18 14.4 31 14.4 41 17"/>
  <path d="M14 46 V36 M28 36 V26 M38 46 V36 M16 26 V17 M36 26 V17 M22 17 V10 M10 36 V26"/>
</g>
<path d="M16 46.5 V38 C 16 30 33 30 33 38 V46.5 Z" fill="#4a6a9a" stroke="#1f3d78" stroke-width="1.3"/>
<path d="M18 46.5 V38.6 C 18 33 31 33 31 38.6 V46.5 Z" fill="#2a3a6a"/>
<path d="M9 22 C 12 15 17 11.4 22 10.6" fill="none" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round"/>
<path d="M0.5 47.5 H48.5" stroke="#d8ecff" stroke-width="2"/>
SVG

# 122: a snowflake in a disc of frost, 1 x 1, two hits.
brick snowflake 1 1 2 disc '#1a4a7a' <<'SVG'
<defs>
  <radialGradient id="f" cx="0.4" cy="0.35" r="0.7">
    <stop offset="0" stop-color="#e8f8ff"/><stop offset="1" stop-color="#8ac8f0"/>
  </radialGradient>
</defs>
<circle cx="12" cy="12" r="11" fill="url(#f)" stroke="#1f3d78" stroke-width="1.2"/>
<g stroke="#ffffff" stroke-width="1.6" stroke-linecap="round">
  <path d="M12 3.4 V20.6 M4.6 7.7 L19.4 16.3 M4.6 16.3 L19.4 7.7"/>
  <path d="M12 6.4 L10 4.6 M12 6.4 L14 4.6 M12 17.6 L10 19.4 M12 17.6 L14 19.4 M7.2 9.2 L6.6 6.6 M7.2 9.2 L4.6 9.8 M16.8 14.8 L17.4 17.4 M16.8 14.8 L19.4 14.2 M16.8 9.2 L17.4 6.6 M16.8 9.2 L19.4 9.8 M7.2 14.8 L6.6 17.4 M7.2 14.8 L4.6 14.2" stroke-width="1.1"/>
</g>
<circle cx="12" cy="12" r="1.8" fill="#ffffff"/>
SVG

# 125: a block of deep blue ice in an iron frame, 1 x 1, solid.
brick blue_ice 1 1 1 iron '#1a3a6a' <<'SVG'
<defs>
  <linearGradient id="bi" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#b8e0fa"/><stop offset="1" stop-color="#4a8ac8"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#bi)"/>
<path d="M6 17 L17 6 M9 19 L19 9" stroke="#ffffff" stroke-width="1.1" opacity="0.6"/>
SVG
