#!/usr/bin/env bash
# STORMY CLIFFS: the picture bricks of area 4, hit by hit (gfx/area_04/).
#   54 scallop shell  55 storm cloud  56 coral  57 slate ledge  58 conch
#   59 starfish (disc)  61 wet slate, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_04 "$@"

# 54: a pink scallop shell, 1 x 1, one hit.
brick scallop 1 1 1 rect:1,2,22,20 '#7a2a3a' <<'SVG'
<defs>
  <radialGradient id="sh" cx="0.5" cy="0.9" r="0.9">
    <stop offset="0" stop-color="#fff0e4"/><stop offset="0.6" stop-color="#ffb8b0"/><stop offset="1" stop-color="#f0788a"/>
  </radialGradient>
  <clipPath id="kshape"><path d="M12 21.5 L2 9 C 2 4 6 1.5 12 1.5 C 18 1.5 22 4 22 9 Z"/></clipPath>
</defs>
<path d="M9 20 L15 20 L14 23 L10 23 Z" fill="#f59aa6" stroke="#1f3d78" stroke-width="0.9" stroke-linejoin="round"/>
<path d="M12 21.5 L1.5 9.5 C 1 4 6 1 12 1 C 18 1 23 4 22.5 9.5 Z" fill="url(#sh)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<g fill="none" stroke="#d85a72" stroke-width="0.8" stroke-linecap="round">
  <path d="M12 20 L4 6 M12 20 L7.6 3.6 M12 20 L12 2.4 M12 20 L16.4 3.6 M12 20 L20 6"/>
</g>
<path d="M5 6 C 7 3.4 10 2.6 12 2.6" fill="none" stroke="#ffffff" stroke-width="1.3" opacity="0.8"/>
SVG

# 55: a grey storm cloud with a spark of lightning, 2 x 1, two hits.
brick storm_cloud 2 1 2 box '#2a3450' <<'SVG'
<defs>
  <linearGradient id="c" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#e4eaf4"/><stop offset="0.6" stop-color="#a8b4ca"/><stop offset="1" stop-color="#7a88a4"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M6 22.5 C 1.5 22.5 0.8 15 5 13.5 C 4 7 11 4 15 7.5 C 17 1.5 27 0.5 30 6.5 C 34 3.5 41 5.5 41 11.5 C 47 11.5 48.5 21.5 43 22.5 Z"/></clipPath>
</defs>
<path d="M22 17 L19.5 23.3 L23 21.5 L21.5 24" fill="none" stroke="#ffd23a" stroke-width="1.6" stroke-linejoin="round" stroke-linecap="round"/>
<path d="M6 22.5 C 1.5 22.5 0.8 15 5 13.5 C 4 7 11 4 15 7.5 C 17 1.5 27 0.5 30 6.5 C 34 3.5 41 5.5 41 11.5 C 47 11.5 48.5 21.5 43 22.5 Z"
      fill="url(#c)" stroke="#1f3d78" stroke-width="1.4" stroke-linejoin="round"/>
<path d="M8 12 C 9 9 12 8 14.5 9.5 M18 6.5 C 20 3.5 25 3 28 6" fill="none" stroke="#ffffff" stroke-width="1.4" stroke-linecap="round" opacity="0.85"/>
<path d="M7 19.5 C 16 21 30 21 43 19.5" fill="none" stroke="#5d6a88" stroke-width="0.9" opacity="0.6"/>
<path d="M26 14 L23.5 19 L27 18 L25 22" fill="none" stroke="#ffe680" stroke-width="1.4" stroke-linejoin="round" stroke-linecap="round" class="h0"/>
SVG

# 56: a branch of red coral, 1 x 2, two hits.
brick coral 1 2 2 rect:2,39,20,9 '#1f2a44' <<'SVG'
<defs>
  <linearGradient id="co" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#ff8a72"/><stop offset="1" stop-color="#e0463c"/>
  </linearGradient>
  <linearGradient id="rk" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#b4c0d4"/><stop offset="1" stop-color="#7a88a2"/>
  </linearGradient>
</defs>
<g fill="none" stroke-linecap="round" stroke-linejoin="round">
  <path d="M12 42 L12 26 L6 17 L5 8 M12 30 L18 20 L18.5 10 M6 17 L2.8 13 M18 20 L21 15.5 M12 26 L12.5 14 L15.5 9"
        stroke="#1f3d78" stroke-width="5"/>
  <path class="h0" d="M12.5 14 L10.5 4" stroke="#1f3d78" stroke-width="5"/>
  <path d="M12 42 L12 26 L6 17 L5 8 M12 30 L18 20 L18.5 10 M6 17 L2.8 13 M18 20 L21 15.5 M12 26 L12.5 14 L15.5 9"
        stroke="url(#co)" stroke-width="3.2"/>
  <path class="h0" d="M12.5 14 L10.5 4" stroke="url(#co)" stroke-width="3.2"/>
  <path d="M11 40 L11 27 L5.3 18 M11.5 24 L11.6 14" stroke="#ffc0a8" stroke-width="0.9" opacity="0.8"/>
</g>
<!-- A hit snaps the tallest tip off. -->
<g class="d2" stroke="#1f3d78" stroke-width="0.8" fill="#ffc0a8"><circle cx="11.6" cy="9.5" r="1.5"/></g>
<g fill="#ffd2c0"><circle cx="5" cy="8" r="1"/><circle cx="18.5" cy="10" r="1"/><circle cx="10.5" cy="4" r="1" class="h0"/><circle cx="21" cy="15.5" r="0.8"/></g>
<path d="M2 47.5 C 2 41 7 39 12 39.5 C 17 39 22 41 22 47.5 Z" fill="url(#rk)" stroke="#1f3d78" stroke-width="1.2" stroke-linejoin="round"/>
<path d="M5 42.5 C 7 41 10 40.6 12 40.8" fill="none" stroke="#ffffff" stroke-width="1" opacity="0.7"/>
SVG

# 57: a ledge of dark slate with a tuft of sea pinks, 2 x 1, three hits.
brick slate 2 1 3 box '#1a2236' <<'SVG'
<defs>
  <linearGradient id="sl" x1="0" y1="0" x2="0.15" y2="1">
    <stop offset="0" stop-color="#9aa8c0"/><stop offset="1" stop-color="#556480"/>
  </linearGradient>
</defs>
<rect x="0.75" y="0.75" width="47.5" height="22.5" rx="4" fill="url(#sl)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M2 8 C 12 9 24 7 47 8.5 M2 15.5 C 14 16.5 30 14.5 47 16" fill="none" stroke="#48546e" stroke-width="0.9" opacity="0.8"/>
<path d="M2 9 C 12 10 24 8 47 9.5 M2 16.5 C 14 17.5 30 15.5 47 17" fill="none" stroke="#c4d0e2" stroke-width="0.7" opacity="0.6"/>
<path d="M3 3 H45" stroke="#ffffff" stroke-width="1.2" opacity="0.6"/>
<g stroke="#1f3d78" stroke-width="0.5"><circle cx="39" cy="4.8" r="1.4" fill="#ff9ad0"/><circle cx="41.8" cy="5.6" r="1.2" fill="#ffb8dc"/><circle cx="36.6" cy="5.8" r="1.1" fill="#ff9ad0"/></g>
<path d="M35 7.2 C 37 6 40 6 43.5 7.2" fill="none" stroke="#4fae3c" stroke-width="1.2" stroke-linecap="round"/>
SVG

# 58: a big conch shell, 2 x 2, three hits.
brick conch 2 2 3 ellipse:24.5,25,20,17 '#6a3a1a' <<'SVG'
<defs>
  <linearGradient id="cs" x1="0" y1="0" x2="0.4" y2="1">
    <stop offset="0" stop-color="#fff4e0"/><stop offset="0.55" stop-color="#ffd0a0"/><stop offset="1" stop-color="#e8965a"/>
  </linearGradient>
  <radialGradient id="mouth" cx="0.4" cy="0.4" r="0.7">
    <stop offset="0" stop-color="#fff0f0"/><stop offset="1" stop-color="#f07a92"/>
  </radialGradient>
  <clipPath id="kshape"><path d="M3 19 L11 7 L21 5 L31 8 L44 20 C 48 26 47 36 40 41 C 34 46 20 46 12 42 C 5 38 1 28 3 19 Z"/></clipPath>
</defs>
<path d="M3 19 L8 12 L11 7 L16 8.5 L21 5 L25.5 8.5 L31 8 L36 13 L44 20 C 48 26 47 36 40 41 C 34 46 20 46 12 42 C 5 38 1 28 3 19 Z"
      fill="url(#cs)" stroke="#1f3d78" stroke-width="1.5" stroke-linejoin="round"/>
<g fill="none" stroke="#d08a52" stroke-width="1" stroke-linecap="round">
  <path d="M6 20 C 14 14 28 13 41 21 M5 28 C 14 22 30 22 44 29 M8 36 C 16 31 30 31 42 36"/>
</g>
<path d="M18 24 C 22 20 32 21 36 27 C 39 33 34 40 26 40 C 20 40 16 35 17 30 Z" fill="url(#mouth)" stroke="#1f3d78" stroke-width="1.2"/>
<path d="M21 27 C 24 24 30 25 32 29" fill="none" stroke="#ffffff" stroke-width="1.2" opacity="0.8"/>
<path d="M9 15 C 12 11 17 10 21 9" fill="none" stroke="#ffffff" stroke-width="1.6" stroke-linecap="round" opacity="0.8"/>
SVG

# 59: an orange starfish, a disc of 1 x 1, two hits.
brick starfish 1 1 2 disc '#7a3208' <<'SVG'
<defs>
  <radialGradient id="sf" cx="0.45" cy="0.45" r="0.6">
    <stop offset="0" stop-color="#ffe08a"/><stop offset="1" stop-color="#ff8a2a"/>
  </radialGradient>
  <clipPath id="kshape"><path d="M12 1.2 L14.8 8.8 L22.8 9 L16.4 14 L18.8 22 L12 17.2 L5.2 22 L7.6 14 L1.2 9 L9.2 8.8 Z"/></clipPath>
</defs>
<path d="M12 1.2 L14.8 8.8 L22.8 9 L16.4 14 L18.8 22 L12 17.2 L5.2 22 L7.6 14 L1.2 9 L9.2 8.8 Z"
      fill="url(#sf)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<g fill="#fff4c0"><circle cx="12" cy="6" r="0.7"/><circle cx="17.5" cy="10.6" r="0.7"/><circle cx="15.6" cy="17" r="0.7"/><circle cx="8.4" cy="17" r="0.7"/><circle cx="6.5" cy="10.6" r="0.7"/><circle cx="12" cy="12" r="1"/></g>
SVG

# 61: a block of wet slate in an iron frame, 1 x 1, solid.
brick wet_slate 1 1 1 iron '#1a2236' <<'SVG'
<defs>
  <linearGradient id="ws" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#8a98b4"/><stop offset="1" stop-color="#4a5874"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#ws)"/>
<path d="M4 9 C 9 10 14 8 20 9.5 M4 15 C 9 16 14 14 20 15.5" fill="none" stroke="#3a4660" stroke-width="0.8"/>
<path d="M6 6 C 8 5 10 5 12 5.6" fill="none" stroke="#ffffff" stroke-width="1" opacity="0.6"/>
<circle cx="16" cy="18.5" r="1" fill="#c4d8f4" opacity="0.8"/>
SVG
