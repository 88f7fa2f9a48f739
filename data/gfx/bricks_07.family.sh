#!/usr/bin/env bash
# DIRE RUINS: the picture bricks of area 7, hit by hit (gfx/area_07/).
#   78 rune tile  79 broken column  80 mosaic  81 stone face  82 urn
#   85 ruin block, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_07 "$@"

# 78: a mossy stone tile carved with a glowing rune, 1 x 1, one hit.
brick rune 1 1 1 box '#2a3a2a' <<'SVG'
<defs>
  <linearGradient id="s" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#d4d8c4"/><stop offset="1" stop-color="#9aa08a"/>
  </linearGradient>
</defs>
<rect x="0.75" y="0.75" width="22.5" height="22.5" rx="3" fill="url(#s)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M12 4.5 L12 19.5 M12 8 L17 5.5 M12 12 L7 9 M12 15 L17 17.5" fill="none" stroke="#4fb6c8" stroke-width="2" stroke-linecap="round"/>
<path d="M12 4.5 L12 19.5 M12 8 L17 5.5 M12 12 L7 9 M12 15 L17 17.5" fill="none" stroke="#c8fbff" stroke-width="0.8" stroke-linecap="round"/>
<path d="M1.5 18 C 4 16 6 17.5 7 22.5 L1.5 22.5 Z" fill="#7ab05a" opacity="0.9"/>
<path d="M3 3 H20" stroke="#ffffff" stroke-width="1.1" opacity="0.6"/>
SVG

# 79: a broken fluted column, 1 x 2, three hits.
brick column 1 2 3 rect:3,5,18,38 '#3a3a2a' <<'SVG'
<defs>
  <linearGradient id="c" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#c4c0ac"/><stop offset="0.35" stop-color="#f4f0e0"/><stop offset="1" stop-color="#a8a48e"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M4.5 42 L4.5 8 L8 4 L11 7 L14 3.5 L19.5 8 L19.5 42 Z"/></clipPath>
</defs>
<path d="M4.5 42 L4.5 8 L8 4 L11 7 L14 3.5 L19.5 8 L19.5 42 Z" fill="url(#c)" stroke="#1f3d78" stroke-width="1.2" stroke-linejoin="round"/>
<path d="M8.3 8 V42 M12 8 V42 M15.7 8 V42" stroke="#9a967e" stroke-width="0.9"/>
<rect x="1.5" y="41.5" width="21" height="6" rx="1.2" fill="url(#c)" stroke="#1f3d78" stroke-width="1.2"/>
<path d="M4.5 30 C 8 28 10 31 12 34 C 10 36 6 35 4.5 36 Z" fill="#7ab05a" opacity="0.9"/>
SVG

# 80: a strip of old mosaic floor, 2 x 1, two hits.
brick mosaic 2 1 2 box '#2a2a4a' <<'SVG'
<rect x="0.75" y="0.75" width="47.5" height="22.5" rx="3" fill="#f0e4c8" stroke="#1f3d78" stroke-width="1.5"/>
<g stroke="#f8f0dc" stroke-width="0.6">
  <rect x="3" y="3" width="5" height="5" fill="#d86a4a"/><rect x="8.5" y="3" width="5" height="5" fill="#e8b44a"/><rect x="14" y="3" width="5" height="5" fill="#d86a4a"/>
  <rect x="19.5" y="3" width="5" height="5" fill="#e8b44a"/><rect x="25" y="3" width="5" height="5" fill="#d86a4a"/><rect x="30.5" y="3" width="5" height="5" fill="#e8b44a"/>
  <rect x="36" y="3" width="5" height="5" fill="#d86a4a"/><rect x="41.5" y="3" width="4.5" height="5" fill="#e8b44a"/>
  <rect x="3" y="16" width="5" height="5" fill="#e8b44a"/><rect x="8.5" y="16" width="5" height="5" fill="#d86a4a"/><rect x="14" y="16" width="5" height="5" fill="#e8b44a"/>
  <rect x="19.5" y="16" width="5" height="5" fill="#d86a4a"/><rect x="25" y="16" width="5" height="5" fill="#e8b44a"/><rect x="30.5" y="16" width="5" height="5" fill="#d86a4a"/>
  <rect x="36" y="16" width="5" height="5" fill="#e8b44a"/><rect x="41.5" y="16" width="4.5" height="5" fill="#d86a4a"/>
</g>
<path d="M4 12 L10 9 L16 12 L22 9 L28 12 L34 9 L40 12 L45 9.5 M4 12.5 L10 15.5 L16 12.5 L22 15.5 L28 12.5 L34 15.5 L40 12.5 L45 15" fill="none" stroke="#3a8aa8" stroke-width="1.6" stroke-linejoin="round"/>
<rect class="d2" x="25" y="16" width="5" height="5" fill="#9a8a6a"/>
SVG

# 81: a great stone face of the ruins, 2 x 2, three hits.
brick stone_face 2 2 3 rect:3,2,43,45 '#2a2a1a' <<'SVG'
<defs>
  <linearGradient id="f" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#e0dcc8"/><stop offset="1" stop-color="#a09a80"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M6 47 L4 14 C 4 5 12 1.5 24.5 1.5 C 37 1.5 45 5 45 14 L43 47 Z"/></clipPath>
</defs>
<path d="M6 47 L4 14 C 4 5 12 1.5 24.5 1.5 C 37 1.5 45 5 45 14 L43 47 Z" fill="url(#f)" stroke="#1f3d78" stroke-width="1.5" stroke-linejoin="round"/>
<path d="M9 12 H40" stroke="#8a846a" stroke-width="1.2"/>
<g fill="#6a6450"><path d="M11 19 C 13 16 19 16 21 19 C 19 21 13 21 11 19 Z"/><path d="M28 19 C 30 16 36 16 38 19 C 36 21 30 21 28 19 Z"/></g>
<g fill="#4fd6e8" class="h0"><circle cx="16" cy="18.8" r="1.8"/><circle cx="33" cy="18.8" r="1.8"/></g>
<path d="M24.5 20 L22 30 L27 30 Z" fill="#c8c2a8" stroke="#8a846a" stroke-width="1"/>
<path d="M15 37 C 20 40 29 40 34 37" fill="none" stroke="#6a6450" stroke-width="2" stroke-linecap="round"/>
<path d="M9 6 C 14 4 20 3.4 26 3.4" fill="none" stroke="#ffffff" stroke-width="1.6" opacity="0.7" stroke-linecap="round"/>
<path d="M40 40 C 42 36 45 37 44.6 44 L 43 47 L 38 47 Z M6 30 C 9 29 10 33 8 36 L 5.4 36 Z" fill="#7ab05a" opacity="0.9"/>
SVG

# 82: an old clay urn with a meander band, 1 x 1, two hits.
brick urn 1 1 2 ellipse:12,13.5,9,8.5 '#4a200a' <<'SVG'
<defs>
  <linearGradient id="u" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#d0703a"/><stop offset="0.4" stop-color="#f4a470"/><stop offset="1" stop-color="#a84a22"/>
  </linearGradient>
</defs>
<path d="M8 1.5 L16 1.5 L15 5 C 21 7 22.5 12 21 16.5 C 19.5 21 16 22.8 12 22.8 C 8 22.8 4.5 21 3 16.5 C 1.5 12 3 7 9 5 Z" fill="url(#u)" stroke="#1f3d78" stroke-width="1.2" stroke-linejoin="round"/>
<path d="M4 11.5 H20 M4 15.5 H20" stroke="#3a1a0a" stroke-width="0.8"/>
<path d="M5 15.5 V13 H7 V14 H9 V12 H11 V15.5 M11 15.5 V13 H13 V14 H15 V12 H17 V15.5 H19" fill="none" stroke="#3a1a0a" stroke-width="0.7"/>
<path d="M6.5 7.6 C 8 6.6 10 6.2 11.6 6.2" fill="none" stroke="#ffffff" stroke-width="1" opacity="0.7"/>
SVG

# 85: a block of the ruins' masonry in an iron frame, 1 x 1, solid.
brick ruin_block 1 1 1 iron '#2a2a1a' <<'SVG'
<defs>
  <linearGradient id="rb" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#d4d0b8"/><stop offset="1" stop-color="#8e8a70"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#rb)"/>
<path d="M4 12 H20 M12 4 V12 M8 12 V20 M16 12 V20" fill="none" stroke="#6e6a52" stroke-width="0.9"/>
<path d="M14 18 C 16 16 19 17 20 20 L14 20 Z" fill="#7ab05a"/>
SVG
