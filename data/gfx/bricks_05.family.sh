#!/usr/bin/env bash
# LONELY PASS: the picture bricks of area 5, hit by hit (gfx/area_05/).
#   62 flat pebble  63 signpost  64 bridge planks  65 cairn  66 lantern
#   67 milestone  69 pass rock, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_05 "$@"

# 62: a smooth flat pebble, 1 x 1, one hit.
brick pebble 1 1 1 ellipse:12,12.5,10.5,8.5 '#2a2a3a' <<'SVG'
<defs>
  <radialGradient id="p" cx="0.4" cy="0.3" r="0.8">
    <stop offset="0" stop-color="#e8e0f0"/><stop offset="0.6" stop-color="#b0a8c4"/><stop offset="1" stop-color="#807896"/>
  </radialGradient>
</defs>
<ellipse cx="12" cy="12.5" rx="11" ry="9" fill="url(#p)" stroke="#1f3d78" stroke-width="1.3"/>
<path d="M4 13 C 8 15 16 15 20 12.6" fill="none" stroke="#ffffff" stroke-width="1" opacity="0.6"/>
<ellipse cx="8" cy="8" rx="3" ry="1.4" fill="#ffffff" opacity="0.7" transform="rotate(-15 8 8)"/>
SVG

# 63: a wooden signpost with two arms, 1 x 2, two hits.
brick signpost 1 2 2 rect:2,3,20,44 '#3a2008' <<'SVG'
<defs>
  <linearGradient id="w" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#e8b478"/><stop offset="1" stop-color="#b47a42"/>
  </linearGradient>
  <linearGradient id="pole" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#a86e3a"/><stop offset="0.5" stop-color="#d89c5e"/><stop offset="1" stop-color="#8a5628"/>
  </linearGradient>
  <clipPath id="kshape"><rect x="9.5" y="2" width="5" height="44"/><path d="M1 6 L19 6 L23 10 L19 14 L1 14 Z M23 18 L5 18 L1 22 L5 26 L23 26 Z"/></clipPath>
</defs>
<path d="M3 47.5 C 5 43 19 43 21 47.5 Z" fill="#8ab274" stroke="#1f3d78" stroke-width="1"/>
<rect x="9.5" y="2" width="5" height="44" rx="1.2" fill="url(#pole)" stroke="#1f3d78" stroke-width="1.1"/>
<path d="M1 6 L19 6 L23 10 L19 14 L1 14 Z" fill="url(#w)" stroke="#1f3d78" stroke-width="1.1" stroke-linejoin="round"/>
<path d="M23 18 L5 18 L1 22 L5 26 L23 26 Z" fill="url(#w)" stroke="#1f3d78" stroke-width="1.1" stroke-linejoin="round"/>
<path d="M4 10 H16 M8 22 H20" stroke="#7a4a20" stroke-width="1.4" stroke-linecap="round" stroke-dasharray="2 1.5"/>
<path d="M2.5 7.6 H18" stroke="#ffffff" stroke-width="0.9" opacity="0.6"/>
<!-- The lower arm hangs askew after a hit. -->
<path class="d2" d="M22 27 L21 29" stroke="#1f3d78" stroke-width="0.8"/>
SVG

# 64: planks of a rope bridge, 2 x 1, two hits.
brick planks 2 1 2 rect:1,4,47,16 '#3a2008' <<'SVG'
<defs>
  <linearGradient id="pl" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#f0c48a"/><stop offset="1" stop-color="#b8824a"/>
  </linearGradient>
</defs>
<g stroke="#1f3d78" stroke-width="1.1" fill="url(#pl)">
  <rect x="1" y="4" width="10.5" height="16" rx="1.5"/><rect x="12.8" y="3.5" width="10.5" height="17" rx="1.5"/>
  <rect x="24.6" y="4" width="10.5" height="16" rx="1.5"/><rect x="36.4" y="3.5" width="11.5" height="17" rx="1.5"/>
</g>
<g stroke="#9a6a34" stroke-width="0.8" fill="none" opacity="0.8">
  <path d="M3 9 C 6 8 8 10 10 9 M15 14 C 18 13 20 15 22 14 M27 8 C 30 7 32 9 34 8 M38 15 C 41 14 43 16 46 15"/>
</g>
<path d="M0.5 7 C 16 9 32 9 48.5 7 M0.5 17 C 16 19 32 19 48.5 17" fill="none" stroke="#e8d8a8" stroke-width="1.8"/>
<path d="M0.5 7 C 16 9 32 9 48.5 7 M0.5 17 C 16 19 32 19 48.5 17" fill="none" stroke="#8a6a3a" stroke-width="0.6" stroke-dasharray="1.5 1.5"/>
SVG

# 65: a cairn of stacked stones, 2 x 2, three hits; its top stone falls.
brick cairn 2 2 3 rect:4,10,41,38 '#2a2a3a' <<'SVG'
<defs>
  <linearGradient id="s1" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#d8d0e4"/><stop offset="1" stop-color="#948ca8"/>
  </linearGradient>
  <linearGradient id="s2" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#c8c0d8"/><stop offset="1" stop-color="#847c98"/>
  </linearGradient>
  <clipPath id="kshape"><ellipse cx="24.5" cy="41" rx="21" ry="6.5"/><ellipse cx="24" cy="30" rx="16" ry="6"/><ellipse cx="25" cy="20" rx="11" ry="5"/><ellipse cx="24" cy="11" rx="7" ry="4"/></clipPath>
</defs>
<ellipse cx="24.5" cy="41" rx="21" ry="6.5" fill="url(#s2)" stroke="#1f3d78" stroke-width="1.3"/>
<ellipse cx="24" cy="30" rx="16" ry="6" fill="url(#s1)" stroke="#1f3d78" stroke-width="1.3"/>
<ellipse cx="25" cy="20" rx="11" ry="5" fill="url(#s2)" stroke="#1f3d78" stroke-width="1.3"/>
<ellipse class="h0" cx="24" cy="11" rx="7" ry="4" fill="url(#s1)" stroke="#1f3d78" stroke-width="1.3"/>
<g fill="#ffffff" opacity="0.6">
  <ellipse cx="16" cy="38" rx="6" ry="1.5"/><ellipse cx="18" cy="27.5" rx="5" ry="1.3"/><ellipse cx="21" cy="18" rx="4" ry="1.1"/>
  <ellipse class="h0" cx="21.5" cy="9.5" rx="2.5" ry="0.9"/>
</g>
<path d="M6 45 C 10 42 14 44 16 46" fill="none" stroke="#8ab274" stroke-width="2" stroke-linecap="round"/>
SVG

# 66: a little travellers' lantern, lit, 1 x 1, two hits.
brick lantern 1 1 2 rect:5,4,14,19 '#3a2a10' <<'SVG'
<defs>
  <radialGradient id="gl" cx="0.5" cy="0.55" r="0.55">
    <stop offset="0" stop-color="#fffbe0"/><stop offset="0.5" stop-color="#ffd86a"/><stop offset="1" stop-color="#ff9a2a"/>
  </radialGradient>
  <linearGradient id="m" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#4a5a7a"/><stop offset="0.5" stop-color="#8a9ab8"/><stop offset="1" stop-color="#3a4a6a"/>
  </linearGradient>
</defs>
<path d="M9 4 C 9 0.8 15 0.8 15 4" fill="none" stroke="#1f3d78" stroke-width="1.3"/>
<path d="M7 4 L17 4 L19 7 L5 7 Z" fill="url(#m)" stroke="#1f3d78" stroke-width="1" stroke-linejoin="round"/>
<rect x="6" y="7" width="12" height="13" rx="1.5" fill="url(#gl)" stroke="#1f3d78" stroke-width="1.1"/>
<path d="M12 7 V20" stroke="#1f3d78" stroke-width="0.8"/>
<path d="M12 17 C 10.5 15.5 11 13 12 11.5 C 13 13 13.5 15.5 12 17 Z" fill="#ff7a1a" class="h0"/>
<rect x="5" y="20" width="14" height="3.2" rx="1" fill="url(#m)" stroke="#1f3d78" stroke-width="1"/>
<path d="M7.5 9 V16" stroke="#ffffff" stroke-width="1" opacity="0.8"/>
SVG

# 67: a carved milestone, 1 x 1, three hits.
brick milestone 1 1 3 rect:2,1.5,20,21 '#2a2a3a' <<'SVG'
<defs>
  <linearGradient id="ms" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#e4dcec"/><stop offset="1" stop-color="#9890ac"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M2 23 L2 9 C 2 3 6 1 12 1 C 18 1 22 3 22 9 L22 23 Z"/></clipPath>
</defs>
<path d="M2 23 L2 9 C 2 3 6 1 12 1 C 18 1 22 3 22 9 L22 23 Z" fill="url(#ms)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<text x="12" y="16.5" font-family="Comfortaa" font-weight="bold" font-size="9" text-anchor="middle" fill="#6a6284">5</text>
<path d="M5 7 C 7 4 10 3.4 13 3.4" fill="none" stroke="#ffffff" stroke-width="1.2" opacity="0.7"/>
<path d="M2.5 21 C 5 18.5 8 19 10 22 Z M16 22 C 17.5 20 20 20 21.5 21.5 Z" fill="#8ab274"/>
SVG

# 69: a lump of the pass's rock in an iron frame, 1 x 1, solid.
brick pass_rock 1 1 1 iron '#2a2a3a' <<'SVG'
<defs>
  <linearGradient id="pr" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#b8aec8"/><stop offset="1" stop-color="#6e6688"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#pr)"/>
<path d="M5 17 L10 8 L13 12 L16 7 L20 17" fill="none" stroke="#58507a" stroke-width="0.9"/>
<path d="M9 9.4 L10 8 L11 9.4 M15 8.4 L16 7 L17 8.4" fill="none" stroke="#ffffff" stroke-width="1"/>
SVG
