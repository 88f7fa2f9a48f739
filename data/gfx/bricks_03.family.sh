#!/usr/bin/env bash
# PEEPO VILLAGE: the picture bricks of area 3, hit by hit (gfx/area_03/).
#   46 roof tiles  47 cottage window  48 chimney  49 water wheel (disc)
#   50 cheese (disc)  11 glass bell (shatters with its own burst)
#   53 cobblestone, iron-bound (solid)
# inputs: gfx/brick_kit.sh
set -euo pipefail
. "$(dirname "$0")/brick_kit.sh"
kit_start area_03 "$@"

# 46: red clay roof tiles with a ridge, 2 x 1, two hits.
brick roof 2 1 2 box '#5a1408' <<'SVG'
<defs>
  <linearGradient id="t" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#ff9a6a"/><stop offset="1" stop-color="#d2452a"/>
  </linearGradient>
  <linearGradient id="ridge" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#c8503a"/><stop offset="1" stop-color="#8a2a1a"/>
  </linearGradient>
  <g id="row">
    <path d="M0 0 a3 3 0 0 0 6 0 a3 3 0 0 0 6 0 a3 3 0 0 0 6 0 a3 3 0 0 0 6 0 a3 3 0 0 0 6 0 a3 3 0 0 0 6 0 a3 3 0 0 0 6 0 a3 3 0 0 0 6 0 a3 3 0 0 0 6 0"
          fill="none" stroke="#9a2e1a" stroke-width="0.9"/>
  </g>
</defs>
<rect x="0.75" y="0.75" width="47.5" height="22.5" rx="4" fill="url(#t)" stroke="#1f3d78" stroke-width="1.5"/>
<rect x="1.5" y="1.5" width="46" height="5" rx="2.5" fill="url(#ridge)"/>
<path d="M3 2.8 H46" stroke="#ff9a7a" stroke-width="0.9" opacity="0.8"/>
<use href="#row" x="0.5" y="9"/><use href="#row" x="-2.5" y="14"/><use href="#row" x="0.5" y="19"/>
<g fill="#ffd2b8" opacity="0.55">
  <path d="M3 9.6 a2 1.3 0 0 0 3 0 Z M15 9.6 a2 1.3 0 0 0 3 0 Z M27 9.6 a2 1.3 0 0 0 3 0 Z M39 9.6 a2 1.3 0 0 0 3 0 Z"/>
  <path d="M6 14.6 a2 1.3 0 0 0 3 0 Z M18 14.6 a2 1.3 0 0 0 3 0 Z M30 14.6 a2 1.3 0 0 0 3 0 Z M42 14.6 a2 1.3 0 0 0 3 0 Z"/>
</g>
SVG

# 47: a cottage window, timber-framed, with a box of flowers, 1 x 1, two hits.
brick window 1 1 2 box '#3a2410' <<'SVG'
<defs>
  <linearGradient id="wall" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#fff6e0"/><stop offset="1" stop-color="#ecd8b4"/>
  </linearGradient>
  <linearGradient id="glass" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#d8f2ff"/><stop offset="1" stop-color="#6aa8e0"/>
  </linearGradient>
</defs>
<rect x="0.75" y="0.75" width="22.5" height="22.5" rx="3.5" fill="url(#wall)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M1.5 3 H22.5" stroke="#8a5a30" stroke-width="2"/>
<rect x="5" y="5" width="14" height="11" rx="1" fill="url(#glass)" stroke="#7a4a22" stroke-width="1.6"/>
<path d="M12 5 V16 M5 10.5 H19" stroke="#7a4a22" stroke-width="1.2"/>
<path d="M6.4 9 L9.6 6.2 M13.4 9 L16.2 6.6" stroke="#ffffff" stroke-width="1" opacity="0.85"/>
<rect x="3.6" y="16.4" width="16.8" height="3.6" rx="0.8" fill="#b06a3a" stroke="#7a4a22" stroke-width="0.8"/>
<g stroke="#8e1f3a" stroke-width="0.4">
  <circle cx="6" cy="16" r="1.5" fill="#ff5a7a"/><circle cx="9.6" cy="15.6" r="1.5" fill="#ffd23a"/>
  <circle cx="13.4" cy="16" r="1.5" fill="#ff8ad0"/><circle cx="17.6" cy="15.6" r="1.5" fill="#ff5a7a"/>
</g>
<path d="M1.5 21.4 H22.5" stroke="#8a5a30" stroke-width="1.6"/>
SVG

# 48: a chimney of red bricks with a stone cap, 1 x 2, three hits.
brick chimney 1 2 3 rect:2,6,20,42 '#4a1408' <<'SVG'
<defs>
  <linearGradient id="b" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#e0694a"/><stop offset="0.45" stop-color="#f08a66"/><stop offset="1" stop-color="#b04028"/>
  </linearGradient>
  <linearGradient id="cap" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#e4e8f0"/><stop offset="1" stop-color="#98a2b8"/>
  </linearGradient>
  <clipPath id="kshape"><rect x="2.5" y="6" width="19" height="42.2" rx="1.5"/></clipPath>
</defs>
<rect x="2.5" y="5" width="19" height="43.2" rx="2" fill="url(#b)" stroke="#1f3d78" stroke-width="1.5"/>
<g stroke="#8a3020" stroke-width="0.8" opacity="0.85">
  <path d="M3 12 H21 M3 18 H21 M3 24 H21 M3 30 H21 M3 36 H21 M3 42 H21"/>
  <path d="M12 6 V12 M7.5 12 V18 M16.5 12 V18 M12 18 V24 M7.5 24 V30 M16.5 24 V30 M12 30 V36 M7.5 36 V42 M16.5 36 V42 M12 42 V48"/>
</g>
<path d="M4.6 7 V47" stroke="#ffb89a" stroke-width="0.9" opacity="0.6"/>
<rect x="0.75" y="0.75" width="22.5" height="6.5" rx="2" fill="url(#cap)" stroke="#1f3d78" stroke-width="1.5"/>
<path d="M2.5 2.4 H21.5" stroke="#ffffff" stroke-width="0.9" opacity="0.9"/>
<rect x="7" y="0.75" width="4" height="2.4" fill="#3a3040" opacity="0.5"/><rect x="13" y="0.75" width="4" height="2.4" fill="#3a3040" opacity="0.5"/>
SVG

# 49: a wooden water wheel with water on its paddles, a disc of 2 x 2,
# three hits.
brick water_wheel 2 2 3 ellipse:24.5,24.5,18.5,18.5 '#3a2008' <<'SVG'
<defs>
  <radialGradient id="w" cx="0.4" cy="0.35" r="0.7">
    <stop offset="0" stop-color="#e8b070"/><stop offset="1" stop-color="#a8642c"/>
  </radialGradient>
  <g id="paddle"><rect x="-3.2" y="-24" width="6.4" height="9" rx="1.2" fill="#c8874a" stroke="#1f3d78" stroke-width="1"/></g>
  <g id="spoke"><rect x="-1.3" y="-17" width="2.6" height="34" fill="#b8743a" stroke="#6a3a14" stroke-width="0.7"/></g>
</defs>
<circle cx="24.5" cy="24.5" r="19" fill="#8fd4f4" stroke="#1f3d78" stroke-width="1.5"/>
<clipPath id="kshape"><circle cx="24.5" cy="24.5" r="18.6"/></clipPath>
<circle cx="24.5" cy="24.5" r="17" fill="none" stroke="url(#w)" stroke-width="4"/>
<g transform="translate(24.5 24.5)">
  <use href="#spoke"/><use href="#spoke" transform="rotate(60)"/><use href="#spoke" transform="rotate(120)"/>
  <use href="#paddle"/><use href="#paddle" transform="rotate(45)"/><use href="#paddle" transform="rotate(90)"/>
  <use href="#paddle" transform="rotate(135)"/><use href="#paddle" transform="rotate(180)"/><use href="#paddle" transform="rotate(225)"/>
  <use href="#paddle" transform="rotate(270)"/><use href="#paddle" transform="rotate(315)"/>
</g>
<circle cx="24.5" cy="24.5" r="17" fill="none" stroke="#6a3a14" stroke-width="0.8"/>
<circle cx="24.5" cy="24.5" r="5" fill="url(#w)" stroke="#1f3d78" stroke-width="1.2"/>
<circle cx="24.5" cy="24.5" r="1.6" fill="#3b4f73"/>
<g fill="#ffffff" opacity="0.85">
  <path d="M36 32 C 38 35 37 38 35 39 C 36 36 35 34 36 32 Z"/><path d="M12 36 C 10 38 11 41 13 42 C 12 40 12.5 38 12 36 Z"/>
</g>
<path d="M14 11 C 18 8 22 7.4 26 7.6" fill="none" stroke="#ffffff" stroke-width="1.4" opacity="0.7"/>
SVG

# 50: a round of cheese with holes, a disc of 1 x 1, one hit.
brick cheese 1 1 1 disc '#7a5000' <<'SVG'
<defs>
  <radialGradient id="c" cx="0.38" cy="0.32" r="0.75">
    <stop offset="0" stop-color="#fff3a8"/><stop offset="0.6" stop-color="#ffd24a"/><stop offset="1" stop-color="#e4a014"/>
  </radialGradient>
</defs>
<circle cx="12" cy="12" r="11.2" fill="url(#c)" stroke="#1f3d78" stroke-width="1.3"/>
<g fill="#e0a010" stroke="#b07a08" stroke-width="0.5">
  <circle cx="7.5" cy="9" r="1.8"/><circle cx="13" cy="5.6" r="1.2"/><circle cx="9" cy="16" r="1.4"/><circle cx="15" cy="16.5" r="1"/>
</g>
<ellipse cx="7" cy="5.4" rx="2.4" ry="1.2" fill="#ffffff" opacity="0.7" transform="rotate(-30 7 5.4)"/>
SVG

# 11: a bell of blue glass with a golden crown, 1 x 1, two hits; it
# shatters with a chime (ACR011_0).
brick glass_bell 1 1 2 ellipse:12,13,8.5,8 '#123a6a' <<'SVG'
<defs>
  <linearGradient id="g" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#e8f8ff"/><stop offset="0.35" stop-color="#a8dcff"/><stop offset="1" stop-color="#3f8ee0"/>
  </linearGradient>
  <linearGradient id="gold" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#fff09a"/><stop offset="1" stop-color="#d09a18"/>
  </linearGradient>
  <clipPath id="kshape"><path d="M12 4 C 17 4 18.4 8 18.8 13 C 19 16.5 20.5 18.4 22 19.6 L 2 19.6 C 3.5 18.4 5 16.5 5.2 13 C 5.6 8 7 4 12 4 Z"/></clipPath>
</defs>
<circle cx="12" cy="21.4" r="2.2" fill="url(#gold)" stroke="#1f3d78" stroke-width="0.9"/>
<path d="M12 4 C 17 4 18.4 8 18.8 13 C 19 16.5 20.5 18.4 22.6 19.6 C 22.6 21 20 21.2 12 21.2 C 4 21.2 1.4 21 1.4 19.6 C 3.5 18.4 5 16.5 5.2 13 C 5.6 8 7 4 12 4 Z"
      fill="url(#g)" stroke="#1f3d78" stroke-width="1.3" stroke-linejoin="round"/>
<path d="M2.6 19.4 C 7 20.4 17 20.4 21.4 19.4" fill="none" stroke="#1f5fae" stroke-width="0.8"/>
<path d="M8 7.5 C 7 10 7 14 6.4 17" fill="none" stroke="#ffffff" stroke-width="1.6" stroke-linecap="round" opacity="0.9"/>
<path d="M15.6 8 C 16.4 10 16.6 12 16.6 14" fill="none" stroke="#ffffff" stroke-width="0.8" stroke-linecap="round" opacity="0.6"/>
<rect x="9" y="1" width="6" height="4" rx="1.6" fill="url(#gold)" stroke="#1f3d78" stroke-width="0.9"/>
SVG

# 53: a cobblestone in an iron frame, 1 x 1, solid.
brick cobble 1 1 1 iron '#3a3430' <<'SVG'
<defs>
  <linearGradient id="c" x1="0" y1="0" x2="0.3" y2="1">
    <stop offset="0" stop-color="#d8ccbc"/><stop offset="1" stop-color="#988a78"/>
  </linearGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="3" fill="#7a6e62"/>
<g fill="url(#c)" stroke="#6a5e52" stroke-width="0.6">
  <rect x="4.6" y="4.6" width="7" height="6.6" rx="2.4"/><rect x="12.4" y="4.6" width="7" height="6.6" rx="2.4"/>
  <rect x="4.6" y="12" width="4.6" height="7.4" rx="2"/><rect x="9.8" y="12" width="9.6" height="7.4" rx="2.6"/>
</g>
SVG
