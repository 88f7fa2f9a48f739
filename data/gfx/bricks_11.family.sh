#!/usr/bin/env bash
# HAUNTED HOLLOW: the picture bricks of area 11, hit by hit (gfx/area_11/).
#   110 candle  111 gravestone  112 graveyard fence  113 cauldron
#   114 potion  15 jack-o'-lantern (bursts with its own effects)
#   117 tomb stone, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_11 "$@"

# 110: a lit candle in a holder, 1 x 1, one hit.
brick candle 1 1 1 rect:7,6,10,13 '#3a2a1a' <<'SVG'
<defs>
  <linearGradient id="w" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#f4ecd0"/><stop offset="0.5" stop-color="#fffaf0"/><stop offset="1" stop-color="#d8ccac"/>
  </linearGradient>
  <radialGradient id="f" cx="0.5" cy="0.7" r="0.6">
    <stop offset="0" stop-color="#ffffff"/><stop offset="0.5" stop-color="#ffe06a"/><stop offset="1" stop-color="#ff8a1a"/>
  </radialGradient>
</defs>
<path d="M12 1 C 14.6 4 14.4 6.4 12 7.4 C 9.6 6.4 9.4 4 12 1 Z" fill="url(#f)" stroke="#c8641a" stroke-width="0.6"/>
<path d="M12 7.4 V8.6" stroke="#3a2a1a" stroke-width="0.8"/>
<path d="M8 8.6 H16 V19 H8 Z" fill="url(#w)" stroke="#1f3d78" stroke-width="1.1"/>
<path d="M16 9.5 C 16.8 11 16.6 12.6 16 13.6" fill="none" stroke="#f4ecd0" stroke-width="1.2" stroke-linecap="round"/>
<path d="M3 19 H21 L19 22.6 H5 Z" fill="#8a94b0" stroke="#1f3d78" stroke-width="1.1" stroke-linejoin="round"/>
<path d="M5 20.4 H19" stroke="#ffffff" stroke-width="0.8" opacity="0.6"/>
SVG

# 111: a leaning gravestone, 1 x 2, three hits.
brick gravestone 1 2 3 rect:2,2,20,38 '#1a1a2a' <<'SVG'
<defs>
  <linearGradient id="g" x1="0" y1="0" x2="0.4" y2="1">
    <stop offset="0" stop-color="#d4d4e4"/><stop offset="1" stop-color="#8a8aa8"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M2.5 40 L2.5 11 C 2.5 4 7 1 12 1 C 17 1 21.5 4 21.5 11 L21.5 40 Z"/></clipPath>
</defs>
<path d="M2.5 40 L2.5 11 C 2.5 4 7 1 12 1 C 17 1 21.5 4 21.5 11 L21.5 40 Z" fill="url(#g)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<path d="M12 8 V20 M8 12 H16" stroke="#6a6a88" stroke-width="2" stroke-linecap="round"/>
<path d="M6 25 H18 M7 29 H17 M8 33 H16" stroke="#8a8aa8" stroke-width="1.2" stroke-linecap="round"/>
<path d="M5 8 C 6 5 9 3.4 12 3.2" fill="none" stroke="#ffffff" stroke-width="1.2" opacity="0.7"/>
<path d="M0.5 40 C 4 37 20 37 23.5 40 L23.5 47.5 L0.5 47.5 Z" fill="#8a9a7a" stroke="#1f3d78" stroke-width="1.1"/>
<path d="M3 38 L4 34 L5 38 M19 38 L20 35 L21 38" fill="none" stroke="#6a8a5a" stroke-width="1"/>
SVG

# 112: a stretch of crooked iron graveyard fence, 2 x 1, two hits.
brick fence 2 1 2 rect:2,3,45,18 '#1a1a2a' <<'SVG'
<defs>
  <linearGradient id="i" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#5a5a7a"/><stop offset="0.5" stop-color="#9a9ab8"/><stop offset="1" stop-color="#4a4a6a"/>
  </linearGradient>
  <clipPath id="kshape"><rect x="1" y="8" width="47" height="4"/><rect x="1" y="16" width="47" height="4"/></clipPath>
</defs>
<g fill="url(#i)" stroke="#1f3d78" stroke-width="1" stroke-linejoin="round">
  <rect x="1" y="8" width="47" height="4" rx="1"/><rect x="1" y="16" width="47" height="4" rx="1"/>
  <path d="M4 23 V5 L5.5 1.5 L7 5 V23 Z"/><path d="M13 23 V5.5 L14.5 2 L16 5.5 V23 Z"/><path d="M22.8 23 V5 L24.3 1.2 L25.8 5 V23 Z"/>
  <path d="M32 23 V5.5 L33.5 2 L35 5.5 V23 Z" transform="rotate(6 33.5 23)"/><path d="M41.5 23 V5 L43 1.5 L44.5 5 V23 Z"/>
</g>
<path d="M5.5 6 V21 M14.5 6.5 V21 M24.3 6 V21 M43 6 V21" stroke="#c8c8e0" stroke-width="0.6" opacity="0.7"/>
<path d="M8 12 C 10 10 11 13 13 11 M27 20 C 29 18 30 21 32 19" fill="none" stroke="#6aa84a" stroke-width="1.2" stroke-linecap="round"/>
SVG

# 113: a witch's cauldron bubbling green, 2 x 2, three hits.
brick cauldron 2 2 3 ellipse:24.5,31,20,14 '#0a0a1a' <<'SVG'
<defs>
  <radialGradient id="pot" cx="0.38" cy="0.3" r="0.8">
    <stop offset="0" stop-color="#8a8aa8"/><stop offset="0.5" stop-color="#4a4a68"/><stop offset="1" stop-color="#2a2a44"/>
  </radialGradient>
  <radialGradient id="brew" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#e0ff9a"/><stop offset="1" stop-color="#6ad03a"/>
  </radialGradient>
</defs>
<path d="M12 45 L9 48.3 M37 45 L40 48.3" stroke="#2a2a44" stroke-width="3" stroke-linecap="round"/>
<path d="M4 20 C 2 34 10 46 24.5 46 C 39 46 47 34 45 20 Z" fill="url(#pot)" stroke="#1f3d78" stroke-width="1.5" stroke-linejoin="round"/>
<ellipse cx="24.5" cy="20" rx="21.5" ry="5" fill="#3a3a58" stroke="#1f3d78" stroke-width="1.4"/>
<ellipse cx="24.5" cy="20" rx="18" ry="3.4" fill="url(#brew)"/>
<g fill="#c8ff8a" stroke="#4aa02a" stroke-width="0.6">
  <circle cx="18" cy="16" r="3"/><circle cx="28" cy="13" r="4"/><circle cx="34" cy="17" r="2.2"/><circle cx="24" cy="7" r="2" class="h0"/><circle cx="31" cy="4" r="1.4" class="h0"/>
</g>
<g fill="#ffffff" opacity="0.8"><circle cx="27" cy="11.8" r="1"/><circle cx="17.2" cy="15.2" r="0.8"/></g>
<path d="M9 26 C 9 34 14 40 20 42" fill="none" stroke="#b0b0cc" stroke-width="1.6" stroke-linecap="round" opacity="0.7"/>
SVG

# 114: a stoppered potion bottle, 1 x 1, two hits.
brick potion 1 1 2 ellipse:12,15,8,7.5 '#2a0a3a' <<'SVG'
<defs>
  <radialGradient id="p" cx="0.4" cy="0.4" r="0.7">
    <stop offset="0" stop-color="#ffc8f0"/><stop offset="0.5" stop-color="#e05ac8"/><stop offset="1" stop-color="#8a2a98"/>
  </radialGradient>
</defs>
<path d="M9.6 2.6 H14.4 V8 C 19 9.4 21 12 21 15 C 21 19.8 17 22.8 12 22.8 C 7 22.8 3 19.8 3 15 C 3 12 5 9.4 9.6 8 Z" fill="url(#p)" stroke="#1f3d78" stroke-width="1.2" stroke-linejoin="round"/>
<rect x="9" y="0.8" width="6" height="3.2" rx="1" fill="#c8945a" stroke="#1f3d78" stroke-width="0.9"/>
<path d="M4 14 C 8 12.4 16 16 20 14" fill="none" stroke="#ffffff" stroke-width="0.8" opacity="0.5"/>
<g fill="#ffffff"><circle cx="9" cy="17" r="1"/><circle cx="14" cy="19" r="0.7"/><circle cx="12" cy="12.6" r="0.6"/></g>
<path d="M6.6 12.4 C 6 14 6 16 7 18" fill="none" stroke="#ffffff" stroke-width="1.2" opacity="0.7" stroke-linecap="round"/>
SVG

# 15: a grinning jack-o'-lantern, 1 x 1, two hits; it bursts (ACR015_0/1).
brick pumpkin 1 1 2 ellipse:12,13.5,10.5,8.5 '#6a2a00' <<'SVG'
<defs>
  <radialGradient id="pk" cx="0.4" cy="0.35" r="0.8">
    <stop offset="0" stop-color="#ffc46a"/><stop offset="0.6" stop-color="#ff8a1a"/><stop offset="1" stop-color="#d05a0a"/>
  </radialGradient>
  <radialGradient id="fire" cx="0.5" cy="0.5" r="0.6">
    <stop offset="0" stop-color="#fffbe0"/><stop offset="1" stop-color="#ffd23a"/>
  </radialGradient>
</defs>
<path d="M12 5 C 11.6 3 12.4 1.6 14 0.8" fill="none" stroke="#4a7a2a" stroke-width="2" stroke-linecap="round"/>
<path d="M12 5 C 5 3.6 0.8 8 1 13.5 C 1.2 19.4 5.4 22.8 12 22.8 C 18.6 22.8 22.8 19.4 23 13.5 C 23.2 8 19 3.6 12 5 Z" fill="url(#pk)" stroke="#1f3d78" stroke-width="1.2"/>
<path d="M12 5.2 C 9 8 9 19 12 22.6 M12 5.2 C 15 8 15 19 12 22.6 M6 5.8 C 3 10 3.4 18 6.4 21.6 M18 5.8 C 21 10 20.6 18 17.6 21.6" fill="none" stroke="#c8580a" stroke-width="0.8" opacity="0.8"/>
<g fill="url(#fire)" stroke="#7a2a00" stroke-width="0.6" stroke-linejoin="round">
  <path d="M5.6 11.6 L8.6 9.4 L9.4 12.4 Z"/><path d="M18.4 11.6 L15.4 9.4 L14.6 12.4 Z"/>
  <path d="M5 15 C 8 16 10 15.6 11 15 L12 16.4 L13 15 C 14 15.6 16 16 19 15 C 18 19 15 20 12 20 C 9 20 6 19 5 15 Z"/>
</g>
<path d="M5 8 C 6 6.6 7.6 6 9 5.8" fill="none" stroke="#ffffff" stroke-width="1" opacity="0.7"/>
SVG

# 117: a slab of tomb stone in an iron frame, 1 x 1, solid.
brick tomb_stone 1 1 1 iron '#1a1a2a' <<'SVG'
<defs>
  <linearGradient id="ts" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#b4b4cc"/><stop offset="1" stop-color="#6a6a88"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#ts)"/>
<path d="M12 6 V18 M8 10 H16" stroke="#54546e" stroke-width="1.4" stroke-linecap="round"/>
<path d="M15 19 C 17 17 19 18 20 20 L15 20 Z" fill="#6a8a5a"/>
SVG
