#!/usr/bin/env bash
# FOREBODING FOREST: the picture bricks of area 10, hit by hit
# (gfx/area_10/).
#   102 pine cone  103 bramble  104 owl's tree  105 oak stump (disc)
#   106 acorn  109 oak block, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_10 "$@"

# 102: a pine cone, 1 x 1, one hit.
brick pine_cone 1 1 1 ellipse:12,12.5,7.5,10 '#3a1a08' <<'SVG'
<defs>
  <linearGradient id="p" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#d8944a"/><stop offset="1" stop-color="#8a4e22"/>
  </linearGradient>
</defs>
<path d="M12 1.5 L14 3.5 L10 3.5 Z" fill="#5a8a3a"/>
<ellipse cx="12" cy="12.5" rx="8" ry="10.5" fill="url(#p)" stroke="#1f3d78" stroke-width="1.2"/>
<g fill="none" stroke="#6a3414" stroke-width="0.9" stroke-linecap="round">
  <path d="M5 9 Q8.5 11 12 8 Q15.5 11 19 9 M4.4 13.5 Q8 16 12 12.6 Q16 16 19.6 13.5 M5.4 18 Q8.6 20.4 12 17.4 Q15.4 20.4 18.6 18 M7 5 Q9.5 7 12 4.6 Q14.5 7 17 5"/>
</g>
<path d="M7 7 C 8 5.4 9.5 4.6 11 4.4" fill="none" stroke="#ffd8a0" stroke-width="1" opacity="0.8"/>
SVG

# 103: a thorny bramble with dark berries, 2 x 1, two hits.
brick bramble 2 1 2 rect:1,3,47,18 '#1a2a0a' <<'SVG'
<defs>
  <clipPath id="kshape"><rect x="1" y="6" width="47" height="12" rx="6"/></clipPath>
</defs>
<g fill="none" stroke-linecap="round">
  <path d="M1.5 15 C 10 4 18 22 26 10 C 32 2 40 20 47.5 9" stroke="#1f3d78" stroke-width="4.2"/>
  <path d="M1.5 15 C 10 4 18 22 26 10 C 32 2 40 20 47.5 9" stroke="#7a4a6a" stroke-width="2.6"/>
  <path d="M2 8 C 10 18 20 2 30 14 C 36 20 42 6 47 16" stroke="#1f3d78" stroke-width="3.6"/>
  <path d="M2 8 C 10 18 20 2 30 14 C 36 20 42 6 47 16" stroke="#8a5a7a" stroke-width="2"/>
</g>
<g fill="#f0e0e8" stroke="#1f3d78" stroke-width="0.4">
  <path d="M8 8 l-1 -3 l2 2 Z M18 14 l1 3 l0.6 -3 Z M30 6 l1 -3 l0.4 3 Z M40 14 l1.6 2.6 l0 -3 Z M14 8 l0 -3 l1.4 2.6 Z"/>
</g>
<g fill="#5aa83a" stroke="#1f3d78" stroke-width="0.7">
  <path d="M11 10 C 9 5 14 3 15 6 C 15 9 13 10 11 10 Z"/><path d="M36 12 C 34 7 39 5 40 8 C 40 11 38 12 36 12 Z"/>
</g>
<g stroke="#1f3d78" stroke-width="0.6" fill="#4a2a7a">
  <circle cx="22" cy="15" r="2.4"/><circle cx="24.4" cy="17" r="2"/><circle cx="44" cy="7" r="2.2"/><circle cx="5" cy="17" r="2"/>
</g>
<g fill="#ffffff" opacity="0.8"><circle cx="21.2" cy="14.2" r="0.6"/><circle cx="43.2" cy="6.2" r="0.6"/></g>
SVG

# 104: a hollow tree trunk with an owl peering out, 1 x 2, three hits.
brick owl_tree 1 2 3 rect:2,1,20,46 '#2a1808' <<'SVG'
<defs>
  <linearGradient id="t" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#8a6a4a"/><stop offset="0.4" stop-color="#b8926a"/><stop offset="1" stop-color="#6a4a30"/>
  </linearGradient>
</defs>
<rect x="2" y="0.75" width="20" height="46.5" rx="3" fill="url(#t)" stroke="#1f3d78" stroke-width="1.3"/>
<path d="M6 4 C 5 14 7 20 6 30 M18 8 C 19 16 17 26 18 40 M11 34 C 10 38 11 42 10 46" fill="none" stroke="#5a3a20" stroke-width="0.9"/>
<ellipse cx="12" cy="18" rx="7" ry="9" fill="#2a1a10" stroke="#5a3a20" stroke-width="1.2"/>
<g class="h0">
  <ellipse cx="12" cy="20" rx="5.4" ry="6" fill="#a88a6a"/>
  <circle cx="9.8" cy="17.6" r="2.3" fill="#ffe680" stroke="#1f3d78" stroke-width="0.6"/><circle cx="14.2" cy="17.6" r="2.3" fill="#ffe680" stroke="#1f3d78" stroke-width="0.6"/>
  <circle cx="9.8" cy="17.8" r="1.1" fill="#1f3d78"/><circle cx="14.2" cy="17.8" r="1.1" fill="#1f3d78"/>
  <path d="M11.2 20 L12.8 20 L12 21.8 Z" fill="#ff9a2a"/>
  <path d="M7.6 14.6 L9 12.6 L10.4 14.6 M13.6 14.6 L15 12.6 L16.4 14.6" fill="#a88a6a" stroke="#1f3d78" stroke-width="0.5"/>
</g>
<g class="d1"><circle cx="10" cy="19" r="0.9" fill="#ffe680"/><circle cx="14" cy="19" r="0.9" fill="#ffe680"/></g>
<path d="M2 40 C 6 38 9 41 8 47 L2 47 Z M22 36 C 19 36 17 40 18 47 L22 47 Z" fill="#6aa84a"/>
SVG

# 105: the top of an old oak stump, rings and all, a disc of 2 x 2, three
# hits.
brick oak_stump 2 2 3 disc '#2a1808' <<'SVG'
<defs>
  <radialGradient id="w" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#f8dca8"/><stop offset="0.8" stop-color="#e0b47a"/><stop offset="1" stop-color="#c8945a"/>
  </radialGradient>
</defs>
<circle cx="24.5" cy="24.5" r="23.5" fill="#8a5a34" stroke="#1f3d78" stroke-width="1.5"/>
<circle cx="24.5" cy="24.5" r="19.5" fill="url(#w)" stroke="#6a4020" stroke-width="1"/>
<g fill="none" stroke="#b88450" stroke-width="0.9">
  <circle cx="25" cy="24" r="3"/><circle cx="25" cy="24.5" r="6.5"/><circle cx="24.5" cy="24.5" r="10"/><circle cx="24.5" cy="25" r="13.5"/><circle cx="24.5" cy="24.5" r="16.8"/>
</g>
<path d="M3.4 18 C 2 14 4 10 7 8 M41 8 C 44 10 46 14 45.6 18" fill="none" stroke="#5a3414" stroke-width="1.2"/>
<path d="M36 40 C 40 37 44 38 44 42 C 41 44 38 43 36 40 Z" fill="#6aa84a" stroke="#1f3d78" stroke-width="0.6"/>
<g class="h0" stroke="#1f3d78" stroke-width="0.5"><circle cx="15" cy="14" r="2.2" fill="#ff5a4a"/><circle cx="15" cy="14" r="0.6" fill="#ffffff"/></g>
SVG

# 106: a plump acorn, 1 x 1, two hits.
brick acorn 1 1 2 ellipse:12,14.5,7.5,7.5 '#3a1a08' <<'SVG'
<defs>
  <radialGradient id="n" cx="0.4" cy="0.3" r="0.8">
    <stop offset="0" stop-color="#f4c88a"/><stop offset="1" stop-color="#b8743a"/>
  </radialGradient>
  <linearGradient id="cap" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#a07048"/><stop offset="1" stop-color="#6a4426"/>
  </linearGradient>
</defs>
<path d="M4.5 10 C 4 17 7.5 22.8 12 22.8 C 16.5 22.8 20 17 19.5 10 Z" fill="url(#n)" stroke="#1f3d78" stroke-width="1.2"/>
<path d="M2.6 10.4 C 2.6 5.6 7 3.4 12 3.4 C 17 3.4 21.4 5.6 21.4 10.4 C 16 12 8 12 2.6 10.4 Z" fill="url(#cap)" stroke="#1f3d78" stroke-width="1.2"/>
<path d="M12 3.6 C 12 2 13 1 14.6 0.8" fill="none" stroke="#1f3d78" stroke-width="1.4" stroke-linecap="round"/>
<g stroke="#4a2c14" stroke-width="0.6" fill="none"><path d="M5 7 L7 9 M8 5.4 L10 8 M12 5 L13 8 M15.6 5.4 L16.4 8 M19 7 L18.6 9"/></g>
<path d="M7.6 14 C 7.6 17 9 19.5 10.6 20.4" fill="none" stroke="#ffffff" stroke-width="1.2" opacity="0.6"/>
SVG

# 109: a block of dark oak in an iron frame, 1 x 1, solid.
brick oak_block 1 1 1 iron '#2a1808' <<'SVG'
<defs>
  <linearGradient id="ob" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#a8845e"/><stop offset="1" stop-color="#6a4a2e"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#ob)"/>
<path d="M4 7 C 9 8 14 6 20 7.4 M4 12 C 8 13.6 10 11 14 12.4 C 16 13 18 12 20 12.6 M4 17 C 9 18 14 16 20 17.4" fill="none" stroke="#5a3a20" stroke-width="0.8"/>
<ellipse cx="14" cy="12.4" rx="1.6" ry="1" fill="none" stroke="#5a3a20" stroke-width="0.7"/>
SVG
