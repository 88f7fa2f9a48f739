#!/usr/bin/env bash
# LOST CAVE: the picture bricks of area 9, hit by hit (gfx/area_09/).
#   94 glow mushrooms  95 ore rock  96 stalactite  97 geode (disc)
#   12 crystal cluster (shatters with its own burst)
#   101 cave rock, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_09 "$@"

# 94: a clump of glowing cave mushrooms, 1 x 1, one hit.
brick glow_mushrooms 1 1 1 rect:2,3,20,19 '#0a3a4a' <<'SVG'
<defs>
  <radialGradient id="c" cx="0.4" cy="0.3" r="0.8">
    <stop offset="0" stop-color="#e0fff8"/><stop offset="0.5" stop-color="#6ae8d8"/><stop offset="1" stop-color="#2aa8b0"/>
  </radialGradient>
  <clipPath id="kshape"><path d="M2 11 C 2 5 11 5 11 11 Z M9 7 C 9 1 22 1 22 7 Z"/></clipPath>
</defs>
<g fill="#f0f4e8" stroke="#1f3d78" stroke-width="0.9"><path d="M5.4 10 L5 22 L8 22 L7.6 10 Z"/><path d="M14 6 L13.4 22 L17.4 22 L16.8 6 Z"/></g>
<path d="M2 11 C 2 5 11 5 11 11 C 8 12 5 12 2 11 Z" fill="url(#c)" stroke="#1f3d78" stroke-width="1.1"/>
<path d="M9 7 C 9 1 22 1 22 7 C 18 8.4 13 8.4 9 7 Z" fill="url(#c)" stroke="#1f3d78" stroke-width="1.1"/>
<path d="M3 22.6 H21" stroke="#5a6a8a" stroke-width="1.4" stroke-linecap="round"/>
<g fill="#ffffff"><circle cx="5" cy="8.4" r="0.8"/><circle cx="13" cy="3.6" r="0.9"/><circle cx="18" cy="4.4" r="0.6"/></g>
SVG

# 95: a lump of dark rock seamed with gold, 2 x 1, three hits.
brick ore 2 1 3 box '#1a1a2a' <<'SVG'
<defs>
  <linearGradient id="r" x1="0" y1="0" x2="0.2" y2="1">
    <stop offset="0" stop-color="#8a88a8"/><stop offset="1" stop-color="#4e4c6a"/>
  </linearGradient>
</defs>
<rect x="0.75" y="0.75" width="47.5" height="22.5" rx="6" fill="url(#r)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M4 16 L12 11 L18 14 L26 7 L34 12 L44 6" fill="none" stroke="#ffd23a" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/>
<g fill="#ffe680" stroke="#a87a10" stroke-width="0.5">
  <path d="M10 17 l2 -2 l2 2 l-2 2 Z"/><path d="M30 17 l2.4 -2.4 l2.4 2.4 l-2.4 2.4 Z"/><path d="M38 8 l1.6 -1.6 l1.6 1.6 l-1.6 1.6 Z"/>
</g>
<path d="M4 3.6 H44" stroke="#ffffff" stroke-width="1.1" opacity="0.5"/>
SVG

# 96: a stalactite hanging from a shelf of rock, 1 x 2, two hits.
brick stalactite 1 2 2 rect:3,1,18,44 '#1a1a3a' <<'SVG'
<defs>
  <linearGradient id="s" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#a8a4c8"/><stop offset="0.4" stop-color="#dcd8f0"/><stop offset="1" stop-color="#7a76a0"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M1 1 H23 V8 L16 12 L14 30 L12 46 L10 30 L8 12 L1 8 Z"/></clipPath>
</defs>
<path d="M1 1 H23 V7 C 20 9 18 8.6 16 11 L14 30 L12 46.5 L10 30 L8 11 C 6 8.6 4 9 1 7 Z" fill="url(#s)" stroke="#1f3d78" stroke-width="1.2" stroke-linejoin="round"/>
<path d="M10.6 12 L11.8 38" stroke="#ffffff" stroke-width="1" opacity="0.8"/>
<path d="M5 18 L6 24 L7 18 Z M17 16 L18 21 L19 16 Z" fill="url(#s)" stroke="#1f3d78" stroke-width="0.8"/>
<circle class="h0" cx="12" cy="47.3" r="0.9" fill="#8ad8ff"/>
SVG

# 97: a split geode full of violet crystals, a disc of 2 x 2, three hits.
brick geode 2 2 3 disc '#1a1a3a' <<'SVG'
<defs>
  <radialGradient id="shell" cx="0.4" cy="0.35" r="0.75">
    <stop offset="0" stop-color="#c8c0b0"/><stop offset="1" stop-color="#7a7068"/>
  </radialGradient>
  <radialGradient id="in" cx="0.5" cy="0.5" r="0.55">
    <stop offset="0" stop-color="#fff0ff"/><stop offset="0.4" stop-color="#d09aff"/><stop offset="1" stop-color="#7a3ac8"/>
  </radialGradient>
</defs>
<circle cx="24.5" cy="24.5" r="23.5" fill="url(#shell)" stroke="#1f3d78" stroke-width="1.5"/>
<circle cx="24.5" cy="24.5" r="17" fill="#f4f0ec" stroke="#a89c90" stroke-width="1"/>
<circle cx="24.5" cy="24.5" r="14.5" fill="url(#in)"/>
<g fill="#b878f0" stroke="#5a2a98" stroke-width="0.6" stroke-linejoin="round">
  <path d="M24.5 11 L27 18 L22 18 Z"/><path d="M38 24.5 L31 27 L31 22 Z"/><path d="M24.5 38 L22 31 L27 31 Z"/><path d="M11 24.5 L18 22 L18 27 Z"/>
  <path d="M15 15 L20.5 19 L17.5 21 Z"/><path d="M34 15 L28.5 19 L31.5 21 Z"/><path d="M34 34 L28.5 30 L31.5 28 Z"/><path d="M15 34 L20.5 30 L17.5 28 Z"/>
</g>
<circle cx="24.5" cy="24.5" r="4" fill="#ffffff" opacity="0.8"/>
<path d="M10 13 C 14 7 20 4.4 26 4.2" fill="none" stroke="#ffffff" stroke-width="2" stroke-linecap="round" opacity="0.6"/>
SVG

# 12: a cluster of amethyst crystals, 1 x 1, two hits; it shatters
# (ACR012_0).
brick crystal 1 1 2 rect:2,1,20,22 '#3a1a6a' <<'SVG'
<defs>
  <linearGradient id="a" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#e8c8ff"/><stop offset="0.5" stop-color="#b070f0"/><stop offset="1" stop-color="#7030c0"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M12 1 L15.5 6 L15.5 22 L8.5 22 L8.5 6 Z M4 7 L7 10 L7.5 22 L2.5 22 L2 10 Z M20 5 L22 9 L21.5 22 L16.5 22 L17 9 Z"/></clipPath>
</defs>
<g stroke="#1f3d78" stroke-width="1" stroke-linejoin="round" fill="url(#a)">
  <path d="M4.5 7 L7.5 10.5 L8 22 L2 22 L1.5 10.5 Z"/>
  <path d="M19.8 5 L22.6 9 L22 22 L16 22 L16.6 9 Z"/>
  <path d="M12 1 L15.8 6 L15.8 22 L8.2 22 L8.2 6 Z"/>
</g>
<path d="M12 1 L12 22 M8.2 6 L12 8 L15.8 6" fill="none" stroke="#5a2098" stroke-width="0.6"/>
<path d="M10 8 V19 M3.6 12 V19 M18.4 10.6 V19" stroke="#ffffff" stroke-width="1" opacity="0.8" stroke-linecap="round"/>
<path d="M1 22.6 C 6 21 18 21 23 22.6 V23.4 H1 Z" fill="#8a86a8" stroke="#1f3d78" stroke-width="0.8"/>
SVG

# 101: a block of cave rock in an iron frame, 1 x 1, solid.
brick cave_rock 1 1 1 iron '#1a1a2a' <<'SVG'
<defs>
  <linearGradient id="cr" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#8e8aaa"/><stop offset="1" stop-color="#4e4a6a"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#cr)"/>
<path d="M5 8 L10 6 L14 9 L19 7 M5 16 L9 14 L13 17 L19 15" fill="none" stroke="#3e3a5a" stroke-width="0.9"/>
<circle cx="15" cy="12" r="1.1" fill="#8ae8e0"/>
SVG
