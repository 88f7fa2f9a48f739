# Shared by the area brick families (data/gfx/bricks_NN.family.sh): draws
# picture bricks hit by hit.  A family script sources this file, then:
#
#   kit_start DIR "$@"          DIR under gfx/ (area_01 ...); "$@" is the
#                               family's own arguments (--list or OUTDIR)
#   brick NAME W H FRAMES SHAPE INK <<'SVG'
#     ... the brick drawn whole in a (W x 25 - 1) by (H x 25 - 1) box ...
#   SVG
#
# FRAMES is the brick's number of hits (1 for a solid brick): frame 0 is the
# brick whole, every later frame more cracked, the last one close to
# falling apart.  The pictures are DIR/NAME_F.png, or DIR/NAME.png for a
# brick of one frame.
#
# SHAPE says where the cracks run: "box" (the whole rectangle), "disc" (the
# circle filling it), "rect:X,Y,W,H" or "ellipse:CX,CY,RX,RY" (a part of
# it).  They are clipped to the clip path "kshape" when the drawing defines
# one (an object's silhouette), else to that shape.  INK is the colour of
# the cracks' dark line: the material's deepest shade.  SHAPE "iron" is for
# solid bricks: the kit binds the drawing in a bolted iron frame, the one
# look every area's unbreakable brick shares.
#
# A family that sets kit_chips=0 before kit_start gets no chips at level 3
# (for pictures drawn over something else, where a bite out of the picture
# would show what lies under it rather than the backdrop).
#
# The cracks are grown from a seed taken from the brick's name, so each
# brick cracks its own way and a picture is the same at every build:
#   level 1  one crack from the edge, a third of the way in
#   level 2  that crack across, a branch, a second short crack
#   level 3  more and longer cracks, and chips bitten out of the edge
# A brick of 2 hits shows level 2 after its hit, of 3 levels 1 and 3, of 4
# levels 1, 2 and 3.  A drawing can add damage of its own: an element with
# class "d1", "d2" or "d3" shows from that level on, one with class "h0"
# only while the brick is whole.
#
# Shared pieces for the drawings (in every picture's defs):
#   #kbolt     an iron bolt head, 3 px (use with x, y at its centre)
#   #kgloss    a gradient from white to clear, top to bottom, for gloss
#   #kshade    a gradient from clear to navy, top to bottom, for shading

kit_start() {
  kit_dir=$1
  kit_chips=${kit_chips:-1}
  shift
  if [ "${1:-}" = --list ]; then
    kit_mode=list
  elif [ -n "${1:-}" ]; then
    kit_mode=draw
    kit_out=$1/$kit_dir
    mkdir -p "$kit_out"
    kit_tmp=$(mktemp -d)
  else
    echo "usage: ${0##*/} --list | OUTDIR" >&2
    exit 2
  fi
}

# The crack level of frame F of a brick of N frames.
kit_level() {
  local f=$1 n=$2
  if [ "$f" -eq 0 ]; then echo 0
  elif [ "$n" -eq 2 ]; then echo 2
  elif [ "$n" -eq 3 ]; then [ "$f" -eq 1 ] && echo 1 || echo 3
  else echo $((f > 3 ? 3 : f))
  fi
}

kit_picture_name() {  # NAME FRAMES F
  if [ "$2" -eq 1 ]; then echo "$1.png"; else echo "$1_$3.png"; fi
}

brick() {
  local name=$1 w=$2 h=$3 frames=$4 shape=$5 ink=$6
  local body
  body=$(cat)
  local f
  if [ "$kit_mode" = list ]; then
    for ((f = 0; f < frames; f++)); do
      echo "$kit_dir/$(kit_picture_name "$name" "$frames" "$f")"
    done
    return
  fi
  local pw=$((w * 25 - 1)) ph=$((h * 25 - 1))
  local seed
  seed=$(printf '%s' "$kit_dir/$name" | cksum | cut -d' ' -f1)
  local own_clip=0
  case $body in *'id="kshape"'*) own_clip=1 ;; esac
  for ((f = 0; f < frames; f++)); do
    local level svg
    level=$(kit_level "$f" "$frames")
    svg=$kit_tmp/$name.$f.svg
    {
      printf '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="%d" height="%d">\n' "$pw" "$ph"
      kit_defs "$level"
      awk -v W="$pw" -v H="$ph" -v shape="$shape" -v level="$level" -v seed="$seed" \
          -v ink="$ink" -v own_clip="$own_clip" -v chips="$kit_chips" -v part=defs -f "$kit_awk"
      if [ "$level" -eq 3 ] && [ "$kit_chips" = 1 ]; then printf '<g mask="url(#kchips)">\n'; else printf '<g>\n'; fi
      printf '%s\n' "$body"
      printf '</g>\n'
      [ "$shape" = iron ] && kit_iron_frame "$pw" "$ph"
      awk -v W="$pw" -v H="$ph" -v shape="$shape" -v level="$level" -v seed="$seed" \
          -v ink="$ink" -v own_clip="$own_clip" -v chips="$kit_chips" -v part=cracks -f "$kit_awk"
      printf '</svg>\n'
    } > "$svg"
    rsvg-convert "$svg" -o "$kit_out/$(kit_picture_name "$name" "$frames" "$f")"
  done
}

# The iron frame of a solid brick of PW x PH pixels: a steel band around
# the edge, a bolt in each corner and one more every cell along the edges.
kit_iron_frame() {
  awk -v W="$1" -v H="$2" 'BEGIN {
    printf "<defs><linearGradient id=\"kiron\" x1=\"0\" y1=\"0\" x2=\"0.4\" y2=\"1\">"
    printf "<stop offset=\"0\" stop-color=\"#c9d4e8\"/><stop offset=\"0.5\" stop-color=\"#8e9dbb\"/>"
    printf "<stop offset=\"1\" stop-color=\"#5d6d92\"/></linearGradient></defs>\n"
    printf "<path fill-rule=\"evenodd\" fill=\"url(#kiron)\" d=\"M4.25 0.75 H%.2f A3.5 3.5 0 0 1 %.2f 4.25 V%.2f A3.5 3.5 0 0 1 %.2f %.2f H4.25 A3.5 3.5 0 0 1 0.75 %.2f V4.25 A3.5 3.5 0 0 1 4.25 0.75 Z", W - 4.25, W - 0.75, H - 4.25, W - 4.25, H - 0.75, H - 4.25
    printf " M5 4 H%.2f A1 1 0 0 1 %.2f 5 V%.2f A1 1 0 0 1 %.2f %.2f H5 A1 1 0 0 1 4 %.2f V5 A1 1 0 0 1 5 4 Z\"/>\n", W - 5, W - 4, H - 5, W - 5, H - 4, H - 5
    printf "<rect x=\"4\" y=\"4\" width=\"%.2f\" height=\"%.2f\" rx=\"1\" fill=\"none\" stroke=\"#1f3d78\" stroke-width=\"0.8\"/>\n", W - 8, H - 8
    printf "<rect x=\"0.75\" y=\"0.75\" width=\"%.2f\" height=\"%.2f\" rx=\"3.5\" fill=\"none\" stroke=\"#1f3d78\" stroke-width=\"1.5\"/>\n", W - 1.5, H - 1.5
    printf "<path d=\"M4 1.9 H%.2f\" stroke=\"#ffffff\" stroke-width=\"0.8\" opacity=\"0.7\"/>\n", W - 4
    for (x = 0; x < W; x += 25)
      for (y = 0; y < H; y += 25) {
        printf "<use href=\"#kbolt\" x=\"%.2f\" y=\"2.45\"/><use href=\"#kbolt\" x=\"%.2f\" y=\"%.2f\"/>\n", x + 2.45, x + 2.45, H - 2.45
        printf "<use href=\"#kbolt\" x=\"%.2f\" y=\"2.45\"/><use href=\"#kbolt\" x=\"%.2f\" y=\"%.2f\"/>\n", x + 21.55, x + 21.55, H - 2.45
        printf "<use href=\"#kbolt\" x=\"2.45\" y=\"%.2f\"/><use href=\"#kbolt\" x=\"%.2f\" y=\"%.2f\"/>\n", y + 21.55, W - 2.45, y + 21.55
      }
  }'
}

# Pieces every drawing may use, and the style that shows the damage of the
# level (classes d1..d3, h0).
kit_defs() {
  local level=$1 hide="" k
  for k in 1 2 3; do
    [ "$k" -gt "$level" ] && hide="$hide${hide:+,}.d$k"
  done
  [ "$level" -gt 0 ] && hide="$hide${hide:+,}.h0"
  [ -n "$hide" ] && printf '<style>%s{display:none}</style>\n' "$hide"
  cat <<'EOF'
<defs>
  <radialGradient id="kboltfill" cx="0.35" cy="0.35" r="0.7">
    <stop offset="0" stop-color="#8a9cc0"/><stop offset="0.5" stop-color="#46587e"/><stop offset="1" stop-color="#243457"/>
  </radialGradient>
  <g id="kbolt"><circle r="1.85" fill="url(#kboltfill)" stroke="#1f3d78" stroke-width="0.7"/><circle cx="-0.55" cy="-0.55" r="0.5" fill="#ffffff" opacity="0.9"/></g>
  <linearGradient id="kgloss" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#ffffff" stop-opacity="0.7"/><stop offset="1" stop-color="#ffffff" stop-opacity="0"/>
  </linearGradient>
  <linearGradient id="kshade" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#1f3d78" stop-opacity="0"/><stop offset="1" stop-color="#1f3d78" stop-opacity="0.35"/>
  </linearGradient>
</defs>
EOF
}

kit_awk=$(mktemp)
trap 'rm -f "$kit_awk"; [ -n "${kit_tmp:-}" ] && rm -rf "$kit_tmp"' EXIT
cat > "$kit_awk" <<'AWK'
# The cracks of one brick at one level.  part=defs prints the clip path and
# the chip mask; part=cracks the cracks and the chips' rims.
function rnd() { rs = (rs * 16807) % 2147483647; return rs / 2147483647 }
function between(a, b) { return a + (b - a) * rnd() }
function fmt(v) { return sprintf("%.2f", v) }
# A point on the edge of the crack region, kept in (ex, ey), with the inward
# direction in (nx, ny); t in 0..1 goes once around.
function edge_point(t,   a, p) {
  t -= int(t); if (t < 0) t += 1
  if (kind == "disc" || kind == "ellipse") {
    a = t * 6.2832
    ex = cx + rx * cos(a); ey = cy + ry * sin(a)
    nx = -cos(a); ny = -sin(a)
    return
  }
  p = t * 2 * (bw + bh)
  if (p < bw) { ex = bx + p; ey = by; nx = 0; ny = 1 }
  else if (p < bw + bh) { ex = bx + bw; ey = by + p - bw; nx = -1; ny = 0 }
  else if (p < 2 * bw + bh) { ex = bx + bw - (p - bw - bh); ey = by + bh; nx = 0; ny = -1 }
  else { ex = bx; ey = by + bh - (p - 2 * bw - bh); nx = 1; ny = 0 }
}
# Grows crack `id` of n steps from (x, y) heading at angle a; its points go
# to PX/PY[id, i] and their count to N[id].  Each crack draws from its own
# numbers, so a crack is the same at every level and only shows longer.
function grow(id, x, y, a, n,   i, d, base) {
  rs = (seed + id * 7919) % 2147483646 + 1
  rnd(); rnd()
  PX[id, 0] = x; PY[id, 0] = y
  base = a
  for (i = 1; i <= n; i++) {
    a += between(-0.55, 0.55)
    a = a * 0.7 + base * 0.3
    d = step * between(0.75, 1.25)
    x += d * cos(a); y += d * sin(a)
    PX[id, i] = x; PY[id, i] = y
  }
  N[id] = n + 1
}
function from_edge(id, t, spread, frac,   a) {
  edge_point(t)
  rs = (seed + id * 104729) % 2147483646 + 1
  a = atan2(ny, nx) + between(-spread, spread)
  grow(id, ex, ey, a, steps_of(frac))
}
function branch(id, parent, where, frac, turn,   at, a) {
  at = int(N[parent] * where)
  if (at < 1) at = 1
  if (at > N[parent] - 1) at = N[parent] - 1
  a = atan2(PY[parent, at] - PY[parent, at - 1], PX[parent, at] - PX[parent, at - 1]) + turn
  grow(id, PX[parent, at], PY[parent, at], a, steps_of(frac))
}
function steps_of(frac,   n) { n = int(steps * frac + 0.5); return n < 2 ? 2 : n }
# The path of the first part (frac) of crack id; "" when none of it shows.
function path(id, frac,   n, i, s) {
  if (frac <= 0) return ""
  n = int((N[id] - 1) * frac + 0.5) + 1
  if (n < 2) n = 2
  s = "M" fmt(PX[id, 0]) " " fmt(PY[id, 0])
  for (i = 1; i < n; i++) s = s " L" fmt(PX[id, i]) " " fmt(PY[id, i])
  return s
}
BEGIN {
  rs = seed % 2147483646 + 1
  for (i = 0; i < 7; i++) rnd()
  split(shape, sp, ":")
  kind = sp[1]
  if (kind == "box") { bx = 0; by = 0; bw = W; bh = H }
  else if (kind == "disc") { cx = W / 2; cy = H / 2; rx = W / 2 - 0.5; ry = H / 2 - 0.5 }
  else { split(sp[2], v, ",")
    if (kind == "rect") { bx = v[1]; by = v[2]; bw = v[3]; bh = v[4] }
    else { cx = v[1]; cy = v[2]; rx = v[3]; ry = v[4] } }
  if (kind == "rect" || kind == "box") { cx = bx + bw / 2; cy = by + bh / 2; rx = bw / 2; ry = bh / 2 }
  size = (rx + ry)
  step = size < 30 ? 3.2 : 4.2
  steps = int(1.7 * size / step + 0.5)

  # Where the cracks start and how they turn, from the brick's seed.
  t0 = rnd(); t1 = t0 + between(0.35, 0.65); t2 = t0 + between(0.15, 0.3); t3 = t1 + between(0.12, 0.25)
  if (t1 > 1) t1 -= 1; if (t2 > 1) t2 -= 1; if (t3 > 1) t3 -= 1
  turn1 = between(0.6, 1.0) * (rnd() < 0.5 ? -1 : 1)
  turn2 = between(0.6, 1.0) * (rnd() < 0.5 ? -1 : 1)
  chip_r1 = rnd(); chip_r2 = rnd(); chip_r3 = rnd(); chip_r4 = rnd(); chip_r5 = rnd(); chip_r6 = rnd()

  # The whole pattern (level 3); each level shows a part of it.
  #   crack  from            length  shown at levels 1 / 2 / 3
  #   1      edge t0         1.0     0.38 / 0.85 / 1
  #   2      45% along 1     0.45    -    / 0.67 / 1
  #   3      edge t1         0.6     -    / 0.5  / 1
  #   4      80% along 1     0.3     -    / -    / 1
  #   5      60% along 3     0.25    -    / -    / 1
  #   6      edge t2         0.35    -    / -    / 1
  #   7      edge t3         0.3     -    / -    / 1
  from_edge(1, t0, 0.35, 1.0)
  branch(2, 1, 0.45, 0.45, turn1)
  from_edge(3, t1, 0.4, 0.6)
  branch(4, 1, 0.8, 0.3, turn2)
  branch(5, 3, 0.6, 0.25, -turn1)
  from_edge(6, t2, 0.4, 0.35)
  from_edge(7, t3, 0.4, 0.3)
  split("0.38 0 0 0 0 0 0", show1, " ")
  split("0.85 0.67 0.5 0 0 0 0", show2, " ")
  split("1 1 1 1 1 1 1", show3, " ")
  ncracks = 0
  for (id = 1; id <= 7; id++) {
    f = level == 1 ? show1[id] : level == 2 ? show2[id] : level == 3 ? show3[id] : 0
    p = path(id, f)
    if (p != "") cracks[ncracks++] = p
  }

  # Chips at level 3: triangles bitten out of the edge.
  nchips = 0
  if (level >= 3 && chips) {
    nchips = size < 30 ? 2 : 3
    for (c = 0; c < nchips; c++) {
      edge_point(c == 0 ? t0 + 0.04 : c == 1 ? t1 - 0.05 : t2 + 0.5)
      r = c == 0 ? chip_r1 : c == 1 ? chip_r2 : chip_r3
      r2 = c == 0 ? chip_r4 : c == 1 ? chip_r5 : chip_r6
      half = size < 30 ? 2.2 + 0.8 * r : 3.0 + 1.2 * r
      deep = half * (0.8 + 0.3 * r2)
      tx = -ny; ty = nx
      ax[c] = ex - tx * half - nx * 2; ay[c] = ey - ty * half - ny * 2
      qx[c] = ex + tx * half - nx * 2; qy[c] = ey + ty * half - ny * 2
      mx[c] = ex + nx * deep + tx * (2 * r2 - 1); my[c] = ey + ny * deep + ty * (2 * r2 - 1)
    }
  }

  if (part == "defs") {
    print "<defs>"
    if (!own_clip) {
      if (kind == "disc" || kind == "ellipse")
        print "<clipPath id=\"kshape\"><ellipse cx=\"" fmt(cx) "\" cy=\"" fmt(cy) "\" rx=\"" fmt(rx) "\" ry=\"" fmt(ry) "\"/></clipPath>"
      else
        print "<clipPath id=\"kshape\"><rect x=\"" fmt(bx) "\" y=\"" fmt(by) "\" width=\"" fmt(bw) "\" height=\"" fmt(bh) "\" rx=\"3\"/></clipPath>"
    }
    if (nchips) {
      print "<mask id=\"kchips\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" W "\" height=\"" H "\">"
      print "<rect width=\"" W "\" height=\"" H "\" fill=\"#fff\"/>"
      for (c = 0; c < nchips; c++)
        print "<path d=\"M" fmt(ax[c]) " " fmt(ay[c]) " L" fmt(mx[c]) " " fmt(my[c]) " L" fmt(qx[c]) " " fmt(qy[c]) " Z\" fill=\"#000\"/>"
      print "</mask>"
    }
    print "</defs>"
    exit
  }
  if (ncracks) {
    print "<g clip-path=\"url(#kshape)\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
    for (i = 0; i < ncracks; i++)
      print "<path d=\"" cracks[i] "\" stroke=\"#ffffff\" stroke-opacity=\"0.55\" stroke-width=\"2\" transform=\"translate(0.4 0.5)\"/>"
    for (i = 0; i < ncracks; i++)
      print "<path d=\"" cracks[i] "\" stroke=\"" ink "\" stroke-width=\"1.1\"/>"
    print "</g>"
  }
  if (nchips) {
    print "<g clip-path=\"url(#kshape)\" fill=\"none\" stroke-linejoin=\"round\">"
    for (c = 0; c < nchips; c++)
      print "<path d=\"M" fmt(ax[c]) " " fmt(ay[c]) " L" fmt(mx[c]) " " fmt(my[c]) " L" fmt(qx[c]) " " fmt(qy[c]) "\" stroke=\"#1f3d78\" stroke-width=\"1.4\"/>"
    print "</g>"
  }
}
AWK
