#!/usr/bin/env bash
# INFERNO CANYON: the picture bricks of area 13, hit by hit (gfx/area_13/).
#   126 ember  127 lava crust  128 obsidian spire  129 brazier
#   130 magma bubble (disc)  133 basalt, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_13 "$@"

# 126: a glowing ember, 1 x 1, one hit.
brick ember 1 1 1 ellipse:12,13,10,8.5 '#3a0a00' <<'SVG'
<defs>
  <radialGradient id="e" cx="0.45" cy="0.45" r="0.6">
    <stop offset="0" stop-color="#fff4b0"/><stop offset="0.4" stop-color="#ffb03a"/><stop offset="1" stop-color="#d8400a"/>
  </radialGradient>
</defs>
<path d="M3 10 C 4 4 10 2 14 3 C 19 3.4 22.4 8 22 13 C 21.6 19 17 22.4 11 22 C 5 21.6 1.6 16 3 10 Z" fill="url(#e)" stroke="#1f3d78" stroke-width="1.3"/>
<path d="M5 16 L9 13 L11 15 L15 9 L19 8 M11 15 L13 19" fill="none" stroke="#8a2a08" stroke-width="1" stroke-linecap="round" stroke-linejoin="round"/>
<path d="M6 7 C 8 5 10 4.4 12 4.4" fill="none" stroke="#ffffff" stroke-width="1.2" opacity="0.8"/>
SVG

# 127: a crust of cooled lava with fire in its seams, 2 x 1, three hits.
brick lava_crust 2 1 3 box '#1a0a0a' <<'SVG'
<defs>
  <linearGradient id="l" x1="0" y1="0" x2="0.2" y2="1">
    <stop offset="0" stop-color="#8a7480"/><stop offset="1" stop-color="#4a3a48"/>
  </linearGradient>
</defs>
<rect x="0.75" y="0.75" width="47.5" height="22.5" rx="5" fill="#ff7a1a" stroke="#1f3d78" stroke-width="1.5"/>
<g fill="url(#l)" stroke="#3a2a38" stroke-width="0.6">
  <path d="M1.5 5 C 1.5 2.6 3 1.5 5 1.5 L16 1.5 L14 10 L1.5 11 Z"/><path d="M17.5 1.5 L30 1.5 L31 9 L22 12 L15.5 10 Z"/>
  <path d="M31.5 1.5 L44 1.5 C 46 1.5 47.5 2.6 47.5 5 L47.5 12 L33 10 Z"/><path d="M1.5 12.5 L13 11.6 L17 22.5 L5 22.5 C 3 22.5 1.5 21 1.5 19 Z"/>
  <path d="M14.6 11.4 L22 13.6 L26 22.5 L18.6 22.5 Z"/><path d="M23.6 13.2 L32 10.8 L36 22.5 L27.6 22.5 Z"/><path d="M33.6 11.6 L47.5 13.6 L47.5 19 C 47.5 21 46 22.5 44 22.5 L37.6 22.5 Z"/>
</g>
<path d="M4 4 H13 M20 4 H28 M34 4 H44" stroke="#c8b4c0" stroke-width="1" opacity="0.7"/>
SVG

# 128: a spire of black glassy obsidian, 1 x 2, two hits.
brick obsidian 1 2 2 rect:4,2,16,44 '#000000' <<'SVG'
<defs>
  <linearGradient id="o" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#4a3a5a"/><stop offset="0.45" stop-color="#7a6a90"/><stop offset="1" stop-color="#2a2038"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M12 1 L19 14 L21 46 L3 46 L5 14 Z"/></clipPath>
</defs>
<path d="M12 1 L19 14 L21 46.5 L3 46.5 L5 14 Z" fill="url(#o)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<path d="M12 1 L12 46 M5 14 L12 18 L19 14" fill="none" stroke="#9a88b8" stroke-width="0.8"/>
<path d="M9.4 8 L8 30" stroke="#ffffff" stroke-width="1.2" opacity="0.6" stroke-linecap="round"/>
<path d="M2 47.5 C 6 44 18 44 22 47.5 Z" fill="#ff8a2a"/>
<path d="M6 42 C 8 40 10 41 11 43 M14 40 C 16 38 18 39 19 42" fill="none" stroke="#ffb04a" stroke-width="1" opacity="0.9"/>
SVG

# 129: an iron brazier full of flames, 2 x 2, three hits.
brick brazier 2 2 3 rect:5,26,39,14 '#1a0a0a' <<'SVG'
<defs>
  <linearGradient id="b" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#8a8aa8"/><stop offset="1" stop-color="#3a3a58"/>
  </linearGradient>
  <linearGradient id="fl" x1="0" y1="1" x2="0" y2="0">
    <stop offset="0" stop-color="#fff4b0"/><stop offset="0.4" stop-color="#ffb03a"/><stop offset="1" stop-color="#f0501a"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M3 26 H46 L40 40 H9 Z"/></clipPath>
</defs>
<path d="M12 40 L8 48 M37 40 L41 48 M24.5 40 V48" stroke="#3a3a58" stroke-width="2.6" stroke-linecap="round"/>
<path d="M7 27 C 6 20 10 16 12 10 C 13 14 15 15 17 12 C 18 7 20 4 24 1.5 C 24 6 27 8 29 6 C 31 10 30 14 33 14 C 35 12 36 9 36 7 C 40 12 43 18 42 27 Z" fill="url(#fl)" stroke="#c8400a" stroke-width="1" stroke-linejoin="round"/>
<path d="M14 27 C 14 22 17 20 18 16 C 20 19 22 20 24 17 C 26 21 29 22 30 19 C 32 22 34 24 34 27 Z" fill="#fff4b0" opacity="0.9"/>
<path d="M3 26 H46 L40 40 H9 Z" fill="url(#b)" stroke="#1f3d78" stroke-width="1.4" stroke-linejoin="round"/>
<path d="M6 29.6 H43" stroke="#c8c8e0" stroke-width="1" opacity="0.7"/>
<g fill="#2a2a44"><circle cx="14" cy="34" r="1.4"/><circle cx="24.5" cy="34" r="1.4"/><circle cx="35" cy="34" r="1.4"/></g>
SVG

# 130: a bubble of magma, a disc of 1 x 1, two hits.
brick magma 1 1 2 disc '#3a0a00' <<'SVG'
<defs>
  <radialGradient id="m" cx="0.4" cy="0.35" r="0.75">
    <stop offset="0" stop-color="#fff8c8"/><stop offset="0.35" stop-color="#ffc04a"/><stop offset="0.8" stop-color="#ff6a1a"/><stop offset="1" stop-color="#c83a0a"/>
  </radialGradient>
</defs>
<circle cx="12" cy="12" r="11" fill="url(#m)" stroke="#1f3d78" stroke-width="1.3"/>
<g fill="#ff8a2a" stroke="#c84a0a" stroke-width="0.5"><circle cx="15" cy="15" r="2.4"/><circle cx="8" cy="16" r="1.4"/><circle cx="16" cy="8" r="1.2"/></g>
<ellipse cx="8.4" cy="7.4" rx="3" ry="1.8" fill="#ffffff" opacity="0.8" transform="rotate(-35 8.4 7.4)"/>
SVG

# 133: a block of black basalt in an iron frame, 1 x 1, solid.
brick basalt 1 1 1 iron '#0a0a1a' <<'SVG'
<defs>
  <linearGradient id="bs" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#6a6080"/><stop offset="1" stop-color="#2e2840"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#bs)"/>
<path d="M8 4 V20 M16 4 V20" stroke="#1e1830" stroke-width="1"/>
<path d="M5 18 C 7 16 9 17 10 19" fill="none" stroke="#ff8a2a" stroke-width="1" stroke-linecap="round"/>
SVG
