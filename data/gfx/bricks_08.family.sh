#!/usr/bin/env bash
# POISONWOOD LAGOON: the picture bricks of area 8, hit by hit (gfx/area_08/).
#   86 lily pad (disc)  87 poison toadstool  88 mossy log  89 cattails
#   90 snapping plant  93 bog stone, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_08 "$@"

# 86: a lily pad with a white flower, a disc of 1 x 1, one hit.
brick lily_pad 1 1 1 disc '#0f3a1a' <<'SVG'
<defs>
  <radialGradient id="l" cx="0.4" cy="0.35" r="0.7">
    <stop offset="0" stop-color="#b4ec7a"/><stop offset="1" stop-color="#3a9a40"/>
  </radialGradient>
</defs>
<path d="M12 12 L21 5.5 C 23.5 9 23.5 15 21 18.5 C 18 22.5 6 22.5 3 18.5 C 0 14.5 0 9.5 3 5.5 C 6 1.5 15 1 18 3.5 Z" fill="url(#l)" stroke="#1f3d78" stroke-width="1.2" stroke-linejoin="round"/>
<path d="M12 12 L4 7 M12 12 L3.5 16 M12 12 L12 21 M12 12 L19.5 16.5" stroke="#2a7a30" stroke-width="0.7"/>
<g stroke="#1f3d78" stroke-width="0.6">
  <path d="M9 11 C 8 8 9.5 6.5 11 6 C 11.5 8 11 10 9 11 Z M15 11 C 16 8 14.5 6.5 13 6 C 12.5 8 13 10 15 11 Z" fill="#ffffff"/>
  <path d="M12 12 C 9.5 10 10 6 12 4.5 C 14 6 14.5 10 12 12 Z" fill="#ffe0f0"/>
</g>
<circle cx="12" cy="10.5" r="1.2" fill="#ffd23a"/>
SVG

# 87: a purple poison toadstool, 1 x 1, two hits.
brick toadstool 1 1 2 ellipse:12,9,10.5,7 '#3a0a4a' <<'SVG'
<defs>
  <radialGradient id="cap" cx="0.4" cy="0.3" r="0.8">
    <stop offset="0" stop-color="#e8a0ff"/><stop offset="0.6" stop-color="#a04ad8"/><stop offset="1" stop-color="#6a2098"/>
  </radialGradient>
</defs>
<path d="M9 12 L8.4 22 C 10 23.2 14 23.2 15.6 22 L15 12 Z" fill="#f4ecd8" stroke="#1f3d78" stroke-width="1.1"/>
<path d="M1.5 13 C 1.5 5 6 1.5 12 1.5 C 18 1.5 22.5 5 22.5 13 C 18 15 6 15 1.5 13 Z" fill="url(#cap)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<g fill="#c8ff6a"><circle cx="7" cy="8" r="1.6"/><circle cx="13" cy="5" r="1.3"/><circle cx="17.5" cy="9.5" r="1.5"/><circle cx="11" cy="11" r="1"/></g>
<path d="M5 6 C 7 3.6 9 3 11 2.8" fill="none" stroke="#ffffff" stroke-width="1.1" opacity="0.7"/>
SVG

# 88: a log furred with moss, 2 x 1, two hits.
brick log 2 1 2 rect:1,3,47,18 '#3a2008' <<'SVG'
<defs>
  <linearGradient id="b" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#b48a5a"/><stop offset="1" stop-color="#7a5430"/>
  </linearGradient>
  <radialGradient id="end" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#f0d4a0"/><stop offset="1" stop-color="#c89a62"/>
  </radialGradient>
</defs>
<rect x="2" y="3" width="42" height="18" rx="9" fill="url(#b)" stroke="#1f3d78" stroke-width="1.3"/>
<path d="M8 9 H26 M14 15 H36 M30 8 H40" stroke="#5a3a1a" stroke-width="0.9" stroke-linecap="round"/>
<ellipse cx="40" cy="12" rx="7" ry="9" fill="url(#end)" stroke="#1f3d78" stroke-width="1.3"/>
<ellipse cx="40" cy="12" rx="3.5" ry="5" fill="none" stroke="#a8784a" stroke-width="0.8"/>
<path d="M4 7 C 8 2 16 2 22 4 C 26 2 32 2 34 5 C 30 7.5 24 6.5 20 7 C 14 8 8 8.5 4 7 Z" fill="#7ac04a" stroke="#2a6a2a" stroke-width="0.7"/>
<path class="h0" d="M16 21 C 18 19 21 19 23 21 Z" fill="#7ac04a"/>
SVG

# 89: cattails in the shallows, 1 x 2, two hits.
brick cattails 1 2 2 rect:3,2,18,34 '#3a2008' <<'SVG'
<defs>
  <linearGradient id="h" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#c08a4a"/><stop offset="0.5" stop-color="#a06a32"/><stop offset="1" stop-color="#6a4220"/>
  </linearGradient>
  <clipPath id="kshape"><rect x="4.5" y="3" width="6" height="16" rx="3"/><rect x="13.5" y="8" width="6" height="16" rx="3"/></clipPath>
</defs>
<g stroke="#3a8a30" stroke-width="1.5" fill="none" stroke-linecap="round">
  <path d="M7.5 18 V44 M16.5 23 V44 M12 44 C 12 30 9 26 4 22 M12 44 C 13 34 18 30 22 28"/>
</g>
<rect x="4.5" y="3" width="6" height="16" rx="3" fill="url(#h)" stroke="#1f3d78" stroke-width="1.1"/>
<rect x="13.5" y="8" width="6" height="16" rx="3" fill="url(#h)" stroke="#1f3d78" stroke-width="1.1"/>
<path d="M7.5 3 V0.8 M16.5 8 V5.5" stroke="#3a8a30" stroke-width="1.1" stroke-linecap="round"/>
<path d="M6 6 V13 M15 11 V18" stroke="#e8c08a" stroke-width="1" opacity="0.8"/>
<path d="M1 44 C 6 41.5 18 41.5 23 44 L23 47.5 L1 47.5 Z" fill="#7ac0b0" stroke="#1f3d78" stroke-width="1"/>
<path d="M4 45.5 H10 M14 46 H20" stroke="#ffffff" stroke-width="0.9" opacity="0.8"/>
SVG

# 90: a big snapping plant, jaws open, 2 x 2, three hits.
brick snapper 2 2 3 ellipse:24.5,20,19,16 '#1a3a0a' <<'SVG'
<defs>
  <radialGradient id="jaw" cx="0.45" cy="0.3" r="0.8">
    <stop offset="0" stop-color="#d8f48a"/><stop offset="1" stop-color="#6aae3a"/>
  </radialGradient>
  <radialGradient id="mouth" cx="0.5" cy="0.4" r="0.6">
    <stop offset="0" stop-color="#ff9ab4"/><stop offset="1" stop-color="#d0345a"/>
  </radialGradient>
</defs>
<path d="M24.5 46 C 24 40 22 36 24.5 32" fill="none" stroke="#3a8a30" stroke-width="3" stroke-linecap="round"/>
<path d="M24 42 C 16 44 8 40 6 34 C 14 34 20 36 24 42 Z M25 42 C 33 44 41 40 43 34 C 35 34 29 36 25 42 Z" fill="#5aa83a" stroke="#1f3d78" stroke-width="1"/>
<path d="M5 20 C 5 8 14 2 24.5 2 C 35 2 44 8 44 20 C 44 30 36 36 24.5 36 C 13 36 5 30 5 20 Z" fill="url(#jaw)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M10 19 C 14 12 35 12 39 19 C 35 28 14 28 10 19 Z" fill="url(#mouth)" stroke="#1f3d78" stroke-width="1.2"/>
<g fill="#ffffff" stroke="#1f3d78" stroke-width="0.6">
  <path d="M13 15.5 L15 19 L17 14.2 L19.5 18.4 L22 13.4 L24.5 18 L27 13.4 L29.5 18.4 L32 14.2 L34 19 L36 15.5"/>
  <path d="M13 22.5 L15.5 19.6 L18 23.8 L21 20 L24.5 24.6 L28 20 L31 23.8 L33.5 19.6 L36 22.5"/>
</g>
<g fill="#f4ff9a"><circle cx="12" cy="9" r="1.3"/><circle cx="37" cy="9" r="1.3"/><circle cx="24.5" cy="5.5" r="1.3"/><circle cx="8" cy="26" r="1"/><circle cx="41" cy="26" r="1"/></g>
<path d="M12 6 C 16 3.6 20 3 24 3" fill="none" stroke="#ffffff" stroke-width="1.6" opacity="0.7" stroke-linecap="round"/>
SVG

# 93: a stone of the bog in an iron frame, 1 x 1, solid.
brick bog_stone 1 1 1 iron '#1a2a1a' <<'SVG'
<defs>
  <linearGradient id="bs" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#a4b498"/><stop offset="1" stop-color="#62745a"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#bs)"/>
<path d="M1 1 H23 V7 C 19 9 17 6 14 8 C 11 10 8 7 5 9 C 3 10 2 9 1 8 Z" fill="#7ac04a" opacity="0.85"/>
<g fill="#4a5a42"><circle cx="8" cy="15" r="0.8"/><circle cx="15" cy="18" r="0.7"/></g>
SVG
