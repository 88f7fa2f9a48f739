#!/usr/bin/env bash
# SUNSET HILLS: the picture bricks of area 1, hit by hit (gfx/area_01/).
#   30 sunflower (disc)  31 hedge  32 tulip pot  33 rose bush  34 rose lantern
#   37 garden wall stone, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_01 "$@"

# 30: a sunflower, a disc of 1 x 1, one hit.
brick sunflower 1 1 1 disc '#6a3a0a' <<'SVG'
<defs>
  <radialGradient id="petal" cx="0.5" cy="0.45" r="0.55">
    <stop offset="0.5" stop-color="#fff27a"/><stop offset="1" stop-color="#ffa51a"/>
  </radialGradient>
  <radialGradient id="seeds" cx="0.4" cy="0.35" r="0.7">
    <stop offset="0" stop-color="#b5713a"/><stop offset="1" stop-color="#5a300e"/>
  </radialGradient>
  <g id="ring">
  <circle cx="20.40" cy="12.00" r="3.1"/><circle cx="19.27" cy="16.20" r="3.1"/><circle cx="16.20" cy="19.27" r="3.1"/><circle cx="12.00" cy="20.40" r="3.1"/>
  <circle cx="7.80" cy="19.27" r="3.1"/><circle cx="4.73" cy="16.20" r="3.1"/><circle cx="3.60" cy="12.00" r="3.1"/><circle cx="4.73" cy="7.80" r="3.1"/>
  <circle cx="7.80" cy="4.73" r="3.1"/><circle cx="12.00" cy="3.60" r="3.1"/><circle cx="16.20" cy="4.73" r="3.1"/><circle cx="19.27" cy="7.80" r="3.1"/>
  <circle cx="12" cy="12" r="8.6"/>
  </g>
</defs>
<!-- A ring of rounded petals: outlined once, then filled over. -->
<use href="#ring" fill="#1f3d78" stroke="#1f3d78" stroke-width="2.2"/>
<use href="#ring" fill="url(#petal)"/>
<g stroke="#e08a10" stroke-width="0.7" stroke-linecap="round" opacity="0.8">
  <path d="M12 3.6 V5.6 M12 18.4 V20.4 M3.6 12 H5.6 M18.4 12 H20.4 M6 6 L7.4 7.4 M18 18 L16.6 16.6 M18 6 L16.6 7.4 M6 18 L7.4 16.6"/>
</g>
<circle cx="12" cy="12" r="5.4" fill="url(#seeds)" stroke="#1f3d78" stroke-width="1"/>
<g fill="#f2b36a" opacity="0.85">
  <circle cx="10.4" cy="10.6" r="0.6"/><circle cx="12.6" cy="10" r="0.55"/><circle cx="13.9" cy="12" r="0.55"/>
  <circle cx="11.5" cy="12.6" r="0.55"/><circle cx="13" cy="14.1" r="0.5"/><circle cx="10.5" cy="14" r="0.5"/>
</g>
<ellipse cx="10.2" cy="9.4" rx="1.6" ry="0.9" fill="#ffffff" opacity="0.55"/>
<ellipse cx="8" cy="4.6" rx="2" ry="1" fill="#ffffff" opacity="0.6" transform="rotate(-30 8 4.6)"/>
SVG

# 31: a trimmed hedge with little pink blossoms, 2 x 1, two hits.
brick hedge 2 1 2 box '#174a1c' <<'SVG'
<defs>
  <linearGradient id="leaf" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#9be06a"/><stop offset="0.55" stop-color="#4fae3c"/><stop offset="1" stop-color="#2f7d2c"/>
  </linearGradient>
</defs>
<path d="M1 7 C 1 3 4 1.5 7 2.6 C 9 0.6 13 0.6 15 2.6 C 17.5 0.8 21 0.8 23.5 2.6 C 26 0.8 29.5 0.8 32 2.6
         C 34.5 0.8 38 0.8 40.5 2.6 C 44 1.2 48 3.5 48 7 L 48 20 C 48 22 46.5 23.2 44.5 23.2 L 4.5 23.2 C 2.5 23.2 1 22 1 20 Z"
      fill="url(#leaf)" stroke="#1f3d78" stroke-width="1.5" stroke-linejoin="round"/>
<g fill="none" stroke="#2a7a2c" stroke-width="0.9" stroke-linecap="round" opacity="0.8">
  <path d="M5 12 q2 -2 4 0 M13 16 q2 -2 4 0 M22 11 q2 -2 4 0 M31 16 q2 -2 4 0 M39 12 q2 -2 4 0 M8 19 q2 -2 4 0 M27 19.5 q2 -2 4 0 M43 18.5 q1.5 -1.5 3 0"/>
</g>
<g fill="#c8f59a" opacity="0.75">
  <ellipse cx="7" cy="5.2" rx="3" ry="1.3"/><ellipse cx="19" cy="4.6" rx="3.4" ry="1.3"/>
  <ellipse cx="31" cy="4.6" rx="3.4" ry="1.3"/><ellipse cx="42" cy="5.2" rx="3" ry="1.3"/>
</g>
<g stroke="#b8336a" stroke-width="0.5">
  <circle cx="10" cy="9" r="1.5" fill="#ff8fc0"/><circle cx="25.5" cy="14.5" r="1.5" fill="#ffa6cf"/>
  <circle cx="36" cy="8.5" r="1.5" fill="#ff8fc0"/><circle cx="17" cy="19" r="1.3" fill="#ffa6cf"/>
  <circle cx="44" cy="15" r="1.3" fill="#ff8fc0"/><circle cx="5" cy="16" r="1.2" fill="#ffa6cf"/>
</g>
<g fill="#fff5a0">
  <circle cx="10" cy="9" r="0.5"/><circle cx="25.5" cy="14.5" r="0.5"/><circle cx="36" cy="8.5" r="0.5"/>
  <circle cx="17" cy="19" r="0.45"/><circle cx="44" cy="15" r="0.45"/><circle cx="5" cy="16" r="0.4"/>
</g>
<!-- After a hit, a few blossoms drop out: bare twigs show. -->
<g class="d2" fill="none" stroke="#6b4220" stroke-width="0.9" stroke-linecap="round">
  <path d="M21 21 l2 -3 l1 1.5 M40 21 l-1.5 -3"/>
</g>
SVG

# 32: tulips in a terracotta pot, 1 x 2, two hits; only the pot cracks.
brick tulip_pot 1 2 2 rect:2,24,20,24 '#6e2410' <<'SVG'
<defs>
  <linearGradient id="pot" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#e2703c"/><stop offset="0.4" stop-color="#f7a070"/><stop offset="1" stop-color="#b94a22"/>
  </linearGradient>
  <linearGradient id="rim" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#ffb48a"/><stop offset="1" stop-color="#d8602e"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M3.5 29 L20.5 29 L18.3 47.5 L5.7 47.5 Z M1.5 23 L22.5 23 L22.5 29.5 L1.5 29.5 Z"/></clipPath>
</defs>
<!-- Leaves and stems. -->
<g stroke="#1f3d78" stroke-width="0.9" stroke-linejoin="round">
  <path d="M7 25 C 5 18 3 15 1.5 12 C 5 13 8 17 9 24 Z" fill="#4fae3c"/>
  <path d="M17 25 C 19 19 21 16 22.6 13 C 19 14 16 18 15 24 Z" fill="#4fae3c"/>
</g>
<g stroke="#2f7d2c" stroke-width="1.3" fill="none"><path d="M12 24 L12 11 M8.5 24 L6.5 14 M15.5 24 L17.5 15"/></g>
<!-- Three tulips. -->
<g stroke="#1f3d78" stroke-width="0.9" stroke-linejoin="round">
  <path d="M8.6 4.2 L10 6.6 L12 3.6 L14 6.6 L15.4 4.2 C 16 8.5 15 11.8 12 12 C 9 11.8 8 8.5 8.6 4.2 Z" fill="#ff5a6e"/>
  <path d="M3.4 9.2 L4.6 11.2 L6.4 8.6 L8.2 11.2 L9.4 9.2 C 9.9 12.8 9 15.2 6.4 15.4 C 3.8 15.2 2.9 12.8 3.4 9.2 Z" fill="#ffc23a"/>
  <path d="M14.6 10.2 L15.8 12.2 L17.6 9.6 L19.4 12.2 L20.6 10.2 C 21.1 13.8 20.2 16.2 17.6 16.4 C 15 16.2 14.1 13.8 14.6 10.2 Z" fill="#ff8ad0"/>
</g>
<g fill="#ffffff" opacity="0.55">
  <ellipse cx="10.6" cy="7.6" rx="0.9" ry="2"/><ellipse cx="5" cy="12" rx="0.7" ry="1.5"/><ellipse cx="16.2" cy="13" rx="0.7" ry="1.5"/>
</g>
<!-- The pot. -->
<path d="M3.5 29 L20.5 29 L18.3 47.5 L5.7 47.5 Z" fill="url(#pot)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<rect x="1.5" y="23" width="21" height="6.5" rx="1.6" fill="url(#rim)" stroke="#1f3d78" stroke-width="1.3"/>
<path d="M3 24.6 H21" stroke="#ffffff" stroke-width="0.9" opacity="0.6"/>
<path d="M6 35 C 9 37 15 37 18 35" fill="none" stroke="#ffd2b0" stroke-width="1" opacity="0.6"/>
<g fill="#ffffff" opacity="0.8"><circle cx="9" cy="40" r="1"/><circle cx="12" cy="41.5" r="1"/><circle cx="15" cy="40" r="1"/></g>
SVG

# 33: a round rose bush, 2 x 2, three hits; petals fall as it is hit.
brick rose_bush 2 2 3 ellipse:24.5,25,22,21 '#174a1c' <<'SVG'
<defs>
  <radialGradient id="bush" cx="0.38" cy="0.3" r="0.75">
    <stop offset="0" stop-color="#8fd862"/><stop offset="0.6" stop-color="#3f9c36"/><stop offset="1" stop-color="#23682a"/>
  </radialGradient>
  <radialGradient id="rose" cx="0.4" cy="0.35" r="0.7">
    <stop offset="0" stop-color="#ff9aa8"/><stop offset="1" stop-color="#d61f45"/>
  </radialGradient>
  <g id="r">
    <circle r="4.6" fill="url(#rose)" stroke="#1f3d78" stroke-width="0.9"/>
    <path d="M-2.4 -0.6 C -1.8 -3 2 -3 2.4 -0.4 C 2.4 2 -0.8 2.6 -1.6 0.8 C -1.8 -0.6 0.2 -1.4 0.8 -0.2" fill="none" stroke="#8e0f2e" stroke-width="0.8" stroke-linecap="round"/>
    <ellipse cx="-1.6" cy="-2.6" rx="1.4" ry="0.7" fill="#ffffff" opacity="0.6"/>
  </g>
  <clipPath id="kshape"><path d="M24.5 3 C 36 2 47 10 47 24 C 47.5 36 40 47.2 24.5 47.2 C 9 47.2 1.5 37 2 24 C 2 10 13 2 24.5 3 Z"/></clipPath>
</defs>
<path d="M24.5 2 C 29 0.8 33 2.5 35.5 5 C 40 4.5 45 8.5 45.5 13.5 C 48.5 17 48.5 24 46.5 27.5 C 48.5 32 46 38.5 41.5 40.5
         C 40 45 34 48.3 29 47 C 26 48.5 22 48.5 19.5 47 C 14.5 48.3 8.5 45 7.5 40.5 C 2.5 38.5 0.2 32 2.5 27.5
         C 0.5 24 0.5 17 3.5 13.5 C 4 8.5 9 4.5 13.5 5 C 16 2.5 20 0.8 24.5 2 Z"
      fill="url(#bush)" stroke="#1f3d78" stroke-width="1.5" stroke-linejoin="round"/>
<g fill="none" stroke="#2a7a2c" stroke-width="0.9" stroke-linecap="round" opacity="0.85">
  <path d="M8 20 q2.5 -2.5 5 0 M34 15 q2.5 -2.5 5 0 M17 36 q2.5 -2.5 5 0 M36 33 q2.5 -2.5 5 0 M24 10 q2 -2 4 0 M7 31 q2 -2 4 0"/>
</g>
<g fill="#c8f59a" opacity="0.6"><ellipse cx="15" cy="9" rx="4" ry="1.6"/><ellipse cx="31" cy="7.5" rx="3" ry="1.2"/></g>
<use href="#r" x="16" y="17"/><use href="#r" x="33" y="22"/><use href="#r" x="21" y="30" class="h0"/>
<use href="#r" x="12" y="33" transform="scale(1)"/><use href="#r" x="34" y="38" class="h0"/>
<g class="d1" fill="#e8365a" stroke="#8e0f2e" stroke-width="0.5">
  <ellipse cx="21" cy="31" rx="2.2" ry="1.4" transform="rotate(-20 21 31)"/>
</g>
<g class="d3" fill="#e8365a" stroke="#8e0f2e" stroke-width="0.5">
  <ellipse cx="35" cy="39" rx="2" ry="1.2" transform="rotate(30 35 39)"/>
</g>
SVG

# 34: a rose lantern of pink paper, 1 x 1, two hits.
brick rose_lantern 1 1 2 ellipse:12,12.5,9.5,8.5 '#8e1f4a' <<'SVG'
<defs>
  <radialGradient id="paper" cx="0.45" cy="0.5" r="0.6">
    <stop offset="0" stop-color="#fff2c8"/><stop offset="0.45" stop-color="#ffb0c8"/><stop offset="1" stop-color="#e85a8e"/>
  </radialGradient>
  <linearGradient id="cap" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#ffe27a"/><stop offset="1" stop-color="#c98a10"/>
  </linearGradient>
</defs>
<ellipse cx="12" cy="12.5" rx="10.6" ry="8.8" fill="url(#paper)" stroke="#1f3d78" stroke-width="1.3"/>
<g fill="none" stroke="#c23c72" stroke-width="0.7" opacity="0.75">
  <path d="M12 3.8 V21.2 M7 4.6 C 4 9 4 16 7 20.4 M17 4.6 C 20 9 20 16 17 20.4"/>
  <path d="M1.8 12.5 H22.2" opacity="0.5"/>
</g>
<rect x="7" y="1" width="10" height="3.4" rx="1.2" fill="url(#cap)" stroke="#1f3d78" stroke-width="0.9"/>
<rect x="7" y="20.2" width="10" height="3" rx="1.2" fill="url(#cap)" stroke="#1f3d78" stroke-width="0.9"/>
<ellipse cx="8.4" cy="8.6" rx="2.2" ry="1.3" fill="#ffffff" opacity="0.7"/>
SVG

# 37: a garden wall stone held by iron corners, 1 x 1, solid.
brick wall_stone 1 1 1 iron '#3a3a2a' <<'SVG'
<defs>
  <linearGradient id="st" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#efe3c6"/><stop offset="1" stop-color="#b09a72"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="url(#st)"/>
<path d="M4 11 C 7 10 9 11.5 12 10.5 M12 10.5 L13 20 M12 10.5 C 15 9.5 17 10.5 20 9.8" fill="none" stroke="#8a7650" stroke-width="0.8"/>
<path d="M4 20 C 6 16.5 9 17 10.5 20 Z M14 4 C 16 6.5 19 6 20 4 Z" fill="#7fb548" opacity="0.9"/>
<circle cx="8" cy="7" r="0.7" fill="#8a7650"/><circle cx="16.5" cy="15.5" r="0.7" fill="#8a7650"/>
SVG
