#!/usr/bin/env bash
# GOLDEN TEMPLE: the picture bricks of area 14, hit by hit (gfx/area_14/).
#   134 sun tile  135 gold ingot  136 golden pillar  137 sun idol (disc)
#   138 jewelled chalice  141 temple stone, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_14 "$@"

# 134: a gold tile stamped with a sun, 1 x 1, one hit.
brick sun_tile 1 1 1 box '#6a4400' <<'SVG'
<defs>
  <linearGradient id="g" x1="0" y1="0" x2="0.4" y2="1">
    <stop offset="0" stop-color="#fff2a0"/><stop offset="0.5" stop-color="#ffd23a"/><stop offset="1" stop-color="#d89a10"/>
  </linearGradient>
</defs>
<rect x="0.75" y="0.75" width="22.5" height="22.5" rx="3.5" fill="url(#g)" stroke="#1f3d78" stroke-width="1.5"/>
<circle cx="12" cy="12" r="4" fill="#ffe680" stroke="#a87010" stroke-width="1"/>
<path d="M12 4 V6.4 M12 17.6 V20 M4 12 H6.4 M17.6 12 H20 M6.3 6.3 L8 8 M16 16 L17.7 17.7 M17.7 6.3 L16 8 M8 16 L6.3 17.7" stroke="#a87010" stroke-width="1.2" stroke-linecap="round"/>
<path d="M3 3 H18" stroke="#ffffff" stroke-width="1.2" opacity="0.8"/>
SVG

# 135: a shining gold ingot, 2 x 1, two hits.
brick ingot 2 1 2 rect:2,2,45,20 '#6a4400' <<'SVG'
<defs>
  <linearGradient id="top" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#fff6c0"/><stop offset="1" stop-color="#ffd84a"/>
  </linearGradient>
  <linearGradient id="side" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#f0b420"/><stop offset="1" stop-color="#c08410"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M9 2 H40 L47 21.5 H2 Z"/></clipPath>
</defs>
<path d="M2 21.5 L9 11 H40 L47 21.5 Z" fill="url(#side)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<path d="M9 11 L12 2 H37 L40 11 Z" fill="url(#top)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<path d="M14 4 H30" stroke="#ffffff" stroke-width="1.4" stroke-linecap="round"/>
<text x="24.5" y="19.4" font-family="Comfortaa" font-weight="bold" font-size="6.5" text-anchor="middle" fill="#8a5a08">999</text>
SVG

# 136: a golden pillar with a scroll capital, 1 x 2, three hits.
brick pillar 1 2 3 rect:4,6,16,36 '#6a4400' <<'SVG'
<defs>
  <linearGradient id="p" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#d89a10"/><stop offset="0.4" stop-color="#fff0a0"/><stop offset="1" stop-color="#b87a08"/>
  </linearGradient>
</defs>
<rect x="5" y="6" width="14" height="36" fill="url(#p)" stroke="#1f3d78" stroke-width="1.2"/>
<path d="M8.5 7 V41 M12 7 V41 M15.5 7 V41" stroke="#b07a10" stroke-width="0.8"/>
<path d="M1.5 2 H22.5 V6.4 H1.5 Z" fill="url(#p)" stroke="#1f3d78" stroke-width="1.1" stroke-linejoin="round"/>
<circle cx="3.4" cy="7.4" r="2.4" fill="url(#p)" stroke="#1f3d78" stroke-width="1"/><circle cx="20.6" cy="7.4" r="2.4" fill="url(#p)" stroke="#1f3d78" stroke-width="1"/>
<rect x="1.5" y="42" width="21" height="5.5" rx="1" fill="url(#p)" stroke="#1f3d78" stroke-width="1.1"/>
<circle cx="12" cy="24" r="2.2" fill="#4ac0e8" stroke="#1f3d78" stroke-width="0.7"/>
SVG

# 137: the temple's golden sun idol, a disc of 2 x 2, four hits.
brick sun_idol 2 2 4 disc '#6a4400' <<'SVG'
<defs>
  <radialGradient id="d" cx="0.4" cy="0.35" r="0.75">
    <stop offset="0" stop-color="#fff8c8"/><stop offset="0.5" stop-color="#ffd23a"/><stop offset="1" stop-color="#c88a10"/>
  </radialGradient>
</defs>
<circle cx="24.5" cy="24.5" r="23.5" fill="url(#d)" stroke="#1f3d78" stroke-width="1.5"/>
<g fill="#ffe06a" stroke="#a87010" stroke-width="0.8" stroke-linejoin="round">
  <path d="M24.5 3 L27 9 L22 9 Z"/><path d="M24.5 46 L22 40 L27 40 Z"/><path d="M3 24.5 L9 22 L9 27 Z"/><path d="M46 24.5 L40 27 L40 22 Z"/>
  <path d="M9.3 9.3 L14.5 12 L12 14.5 Z"/><path d="M39.7 39.7 L34.5 37 L37 34.5 Z"/><path d="M39.7 9.3 L37 14.5 L34.5 12 Z"/><path d="M9.3 39.7 L12 34.5 L14.5 37 Z"/>
</g>
<circle cx="24.5" cy="24.5" r="13" fill="#ffd84a" stroke="#a87010" stroke-width="1.2"/>
<g fill="#8a5a08"><ellipse cx="19.6" cy="22" rx="2" ry="1.4"/><ellipse cx="29.4" cy="22" rx="2" ry="1.4"/></g>
<path d="M19 29 C 22 32 27 32 30 29" fill="none" stroke="#8a5a08" stroke-width="1.4" stroke-linecap="round"/>
<g class="h0" fill="#e8463a" stroke="#1f3d78" stroke-width="0.6"><path d="M24.5 14 L26.4 16.6 L24.5 19.2 L22.6 16.6 Z"/></g>
<path d="M10 14 C 13 8.4 18 5.4 24 4.6" fill="none" stroke="#ffffff" stroke-width="2" stroke-linecap="round" opacity="0.8"/>
SVG

# 138: a jewelled golden chalice, 1 x 1, two hits.
brick chalice 1 1 2 rect:4,1,16,13 '#6a4400' <<'SVG'
<defs>
  <linearGradient id="c" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#d89a10"/><stop offset="0.4" stop-color="#fff0a0"/><stop offset="1" stop-color="#b87a08"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M3.5 1.5 H20.5 C 20.5 9 17 13.6 12 13.6 C 7 13.6 3.5 9 3.5 1.5 Z"/></clipPath>
</defs>
<path d="M3.5 1.5 H20.5 C 20.5 9 17 13.6 12 13.6 C 7 13.6 3.5 9 3.5 1.5 Z" fill="url(#c)" stroke="#1f3d78" stroke-width="1.2" stroke-linejoin="round"/>
<path d="M10.6 13.4 L10 19 H14 L13.4 13.4 Z" fill="url(#c)" stroke="#1f3d78" stroke-width="1"/>
<path d="M5 22.8 C 5 19.6 8 18.6 12 18.6 C 16 18.6 19 19.6 19 22.8 Z" fill="url(#c)" stroke="#1f3d78" stroke-width="1.1" stroke-linejoin="round"/>
<g stroke="#1f3d78" stroke-width="0.6"><circle cx="8" cy="6" r="1.6" fill="#e8463a"/><circle cx="12" cy="7" r="1.8" fill="#4ac0e8"/><circle cx="16" cy="6" r="1.6" fill="#5ad07a"/></g>
<path d="M6 3 H18" stroke="#ffffff" stroke-width="0.9" opacity="0.8"/>
SVG

# 141: a block of the temple's golden stone in an iron frame, 1 x 1, solid.
brick temple_stone 1 1 1 iron '#6a4400' <<'SVG'
<defs>
  <linearGradient id="ts" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#f4dc9a"/><stop offset="1" stop-color="#c09a50"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#ts)"/>
<path d="M6 6 H18 V18 H6 Z M9 9 H15 V15 H9 Z" fill="none" stroke="#a07a30" stroke-width="0.9"/>
SVG
