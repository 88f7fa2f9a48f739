#!/usr/bin/env bash
# DREARY WASTELAND: the picture bricks of area 6, hit by hit (gfx/area_06/).
#   70 dry clay tile  71 skull  72 cactus  73 old bone  74 fossil (disc)
#   75 tumbleweed (disc)  77 sandstone, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_06 "$@"

# 70: a tile of dry, sun-baked clay, 1 x 1, one hit.
brick clay 1 1 1 box '#5a3010' <<'SVG'
<defs>
  <linearGradient id="c" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#f4d4a0"/><stop offset="1" stop-color="#d4a064"/>
  </linearGradient>
</defs>
<rect x="0.75" y="0.75" width="22.5" height="22.5" rx="3.5" fill="url(#c)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M4 8 L9 10 L12 6 M9 10 L10 16 L16 17 L19 13 M10 16 L6 20 M16 17 L18 21" fill="none" stroke="#b07a44" stroke-width="0.9" stroke-linejoin="round"/>
<path d="M3 3 H20" stroke="#ffffff" stroke-width="1.2" opacity="0.7"/>
SVG

# 71: a bleached cow skull, 1 x 1, two hits.
brick skull 1 1 2 rect:3,3,18,19 '#4a3a2a' <<'SVG'
<defs>
  <linearGradient id="b" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#e4d8c0"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M6 5 C 8 3 16 3 18 5 C 19 9 17 12 16 15 C 15.6 19 14 22.6 12 22.6 C 10 22.6 8.4 19 8 15 C 7 12 5 9 6 5 Z"/></clipPath>
</defs>
<path d="M6.5 6 C 3 6 1 3.5 1 1 C 3 3.5 5 4 7 4 Z M17.5 6 C 21 6 23 3.5 23 1 C 21 3.5 19 4 17 4 Z" fill="#f0e4cc" stroke="#1f3d78" stroke-width="0.9" stroke-linejoin="round"/>
<path d="M6 5 C 8 3 16 3 18 5 C 19 9 17 12 16 15 C 15.6 19 14 22.6 12 22.6 C 10 22.6 8.4 19 8 15 C 7 12 5 9 6 5 Z" fill="url(#b)" stroke="#1f3d78" stroke-width="1.2" stroke-linejoin="round"/>
<g fill="#5a4a3a"><ellipse cx="9.4" cy="10" rx="1.8" ry="2.2"/><ellipse cx="14.6" cy="10" rx="1.8" ry="2.2"/><ellipse cx="11" cy="19.5" rx="0.6" ry="1"/><ellipse cx="13" cy="19.5" rx="0.6" ry="1"/></g>
<path d="M8 5.6 C 10 4.6 13 4.6 15 5" fill="none" stroke="#ffffff" stroke-width="1" opacity="0.9"/>
SVG

# 72: a prickly cactus with a pink flower, 1 x 2, two hits.
brick cactus 1 2 2 rect:6,2,12,42 '#0f3a1a' <<'SVG'
<defs>
  <linearGradient id="g" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#6ac05a"/><stop offset="0.5" stop-color="#8ed87a"/><stop offset="1" stop-color="#3a8a40"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M8 44 L8 8 C 8 3 16 3 16 8 L16 44 Z"/></clipPath>
</defs>
<path d="M8 26 L4 26 C 2 26 1.5 24.5 1.5 23 L1.5 14 C 1.5 11 5.5 11 5.5 14 L5.5 21 L8 21 Z" fill="url(#g)" stroke="#1f3d78" stroke-width="1.1" stroke-linejoin="round"/>
<path d="M16 31 L20 31 C 22 31 22.5 29.5 22.5 28 L22.5 19 C 22.5 16 18.5 16 18.5 19 L18.5 26 L16 26 Z" fill="url(#g)" stroke="#1f3d78" stroke-width="1.1" stroke-linejoin="round"/>
<path d="M8 44 L8 8 C 8 3 16 3 16 8 L16 44 Z" fill="url(#g)" stroke="#1f3d78" stroke-width="1.2" stroke-linejoin="round"/>
<path d="M12 6 V43" stroke="#3a8a40" stroke-width="0.8"/>
<g stroke="#fff4c0" stroke-width="0.7" stroke-linecap="round">
  <path d="M8 12 l-1.5 -1 M8 20 l-1.5 -1 M8 32 l-1.5 -1 M16 15 l1.5 -1 M16 36 l1.5 -1 M16 22 l1.5 -1 M3.5 16 l-1.5 -1 M20.5 21 l1.5 -1"/>
</g>
<g class="h0" stroke="#1f3d78" stroke-width="0.6"><circle cx="10" cy="4.5" r="1.6" fill="#ff8ad0"/><circle cx="14" cy="4.5" r="1.6" fill="#ff8ad0"/><circle cx="12" cy="3" r="1.6" fill="#ffa6dc"/></g>
<path d="M5 47.5 C 6 44 18 44 19 47.5 Z" fill="#e8c890" stroke="#1f3d78" stroke-width="1"/>
SVG

# 73: an old bleached bone, 2 x 1, two hits.
brick bone 2 1 2 rect:6,7,37,10 '#4a3a2a' <<'SVG'
<defs>
  <linearGradient id="b" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#e0d2b4"/>
  </linearGradient>
  <clipPath id="kshape"><rect x="6" y="7" width="37" height="10"/></clipPath>
</defs>
<path d="M8 7.5 L41 7.5 C 42 2 48 2 48 7 C 48 9.5 46 11 45 12 C 46 13 48 14.5 48 17 C 48 22 42 22 41 16.5 L8 16.5 C 7 22 1 22 1 17 C 1 14.5 3 13 4 12 C 3 11 1 9.5 1 7 C 1 2 7 2 8 7.5 Z"
      fill="url(#b)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<path d="M9 10 H40" stroke="#ffffff" stroke-width="1.4" opacity="0.9"/>
<path d="M9 14.6 H40" stroke="#c8b894" stroke-width="0.9"/>
SVG

# 74: an ammonite fossil in a sandstone disc, 2 x 2, three hits.
brick fossil 2 2 3 disc '#5a3010' <<'SVG'
<defs>
  <radialGradient id="s" cx="0.38" cy="0.35" r="0.75">
    <stop offset="0" stop-color="#fae4b8"/><stop offset="0.6" stop-color="#e4b87c"/><stop offset="1" stop-color="#c08a50"/>
  </radialGradient>
  <radialGradient id="sh" cx="0.45" cy="0.4" r="0.6">
    <stop offset="0" stop-color="#fff2d8"/><stop offset="1" stop-color="#d8a46c"/>
  </radialGradient>
</defs>
<circle cx="24.5" cy="24.5" r="23.5" fill="url(#s)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M24.5 24.5 m-2 0 a2 2 0 1 1 4 0 a5 5 0 1 1 -9 -1 a8 8 0 1 1 15 3 a12 12 0 1 1 -22 -5 a15 15 0 1 1 27 6"
      fill="url(#sh)" stroke="#8a5a2a" stroke-width="1.6" stroke-linecap="round"/>
<g stroke="#a87440" stroke-width="0.8" opacity="0.8">
  <path d="M34 14 L31 17 M38 20 L34 21.5 M38 28 L34.5 27.5 M35 35 L32 32.5 M28 38.5 L27 34.5 M20 38 L21 34"/>
</g>
<path d="M10 13 C 14 7 20 4.5 26 4.2" fill="none" stroke="#ffffff" stroke-width="2" stroke-linecap="round" opacity="0.7"/>
SVG

# 75: a dry tumbleweed, a disc of 1 x 1, one hit.
brick tumbleweed 1 1 1 disc '#5a3a10' <<'SVG'
<circle cx="12" cy="12" r="10.8" fill="#f2dcaa" fill-opacity="0.55" stroke="#1f3d78" stroke-width="1.2"/>
<g fill="none" stroke="#a0703a" stroke-width="0.9" stroke-linecap="round" stroke-linejoin="round">
  <path d="M3 9 C 6 13 10 6 13 10 C 16 14 19 8 21.5 12 M4 17 C 8 13 11 19 15 15 C 18 12 20 17 20 18"/>
  <path d="M7 3.5 C 9 8 5 11 8 15 C 10 18 7 20 8 21.5 M16 3 C 13 7 18 9 15 13 C 13 16 17 18 15.5 21.8"/>
  <path d="M2 12.5 C 5 10 7 15 11 13 C 14 11 16 16 22 14 M10 2 C 12 5 9 7 12 9"/>
</g>
<g fill="none" stroke="#fff2d0" stroke-width="0.7" stroke-linecap="round"><path d="M5 7 C 8 5 11 4.4 14 5"/></g>
SVG

# 77: a block of sandstone in an iron frame, 1 x 1, solid.
brick sandstone 1 1 1 iron '#5a3010' <<'SVG'
<defs>
  <linearGradient id="ss" x1="0" y1="0" x2="0.2" y2="1">
    <stop offset="0" stop-color="#f0c890"/><stop offset="1" stop-color="#c08a50"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#ss)"/>
<path d="M4 8 C 9 9 14 7 20 8 M4 13 C 9 14 14 12 20 13 M4 18 C 9 19 14 17 20 18" fill="none" stroke="#b07a44" stroke-width="0.8"/>
SVG
