#!/usr/bin/env bash
# fontgen: renders a glyph set (one PNG per printable ASCII character) from a
# real font and writes the glyph-set movie script that shows it.
#
#   fontgen.sh FACE_FILE STAGE_DIR ENTRY_DIR OUT.kmv METRICS.txt
#
# FACE_FILE holds "key value" lines (lines starting with '#' are comments):
#   name        movie name of the glyph set (e.g. Font_Title)
#   family      font family as fontconfig knows it (e.g. "DejaVu Sans Mono")
#   weight      normal | bold
#   size        font size in pixels
#   advance     glyph_width: the fixed advance of every glyph, in pixels
#               (proportional faces: the advance of a blank)
#   proportional  true: each glyph keeps its own advance, with the face's
#               kerning (default false: one fixed advance)
#   tracking    proportional faces: pixels added to every advance (default 0)
#   tabulardigits  proportional faces: true gives the ten digits the widest
#               digit's advance, so numbers keep their width as they change
#   lineheight  line_height in pixels
#   fill        top and bottom colour of a vertical gradient
#   stroke      colour and width of an outline drawn under the fill (optional)
#   shadow      colour, dx, dy, blur, opacity of a drop shadow (optional)
#   foldcase    true | false
#
# A proportional face becomes a proportional glyph set: each glyph's image
# is its own advance (rounded to a pixel) wide plus a margin on both sides
# for the outline and the shadow, the set's spacing takes the two margins
# back (plus the tracking), so the text engine advances each glyph by the
# font's own advance, and the face's kerning pairs (tools/fontgen/kerning.py)
# go into the set.
#
# Otherwise the text engine places every glyph of the set at one fixed
# advance and draws its image centred on its slot, which reads evenly only
# in a face whose glyphs were designed for one common advance (a monospaced
# face).  Each glyph is drawn centred on its own advance box, as the font
# spaces it; a glyph whose own advance is wider than the set's advance is
# narrowed to fit.  A face whose advances differ widely gets a warning, as
# its text will look uneven.
#
# Images go to STAGE_DIR/ENTRY_DIR/NNN.png (NNN = decimal character code) and
# are named ENTRY_DIR/NNN.png in the archive; every image of a face has the
# same height and baseline (and, in a fixed face, the same width).  METRICS.txt records each glyph's own advance (from
# the font file), its ink width and the chosen squeeze, for choosing advances
# by hand.  The whole face is rendered as one SVG sheet and cut into cells,
# which keeps the build quick.
set -euo pipefail
face=$1
stage=$2
entry_dir=$3
out_kmv=$4
metrics=$5

name="" family="DejaVu Sans" weight=normal size=18 advance=10 lineheight=22
fill_top="#ffffff" fill_bottom="#ffffff" stroke_color="" stroke_width=0
shadow_color="" shadow_dx=0 shadow_dy=0 shadow_blur=0 shadow_opacity=0 foldcase=false
proportional=false tracking=0 tabulardigits=false
while IFS= read -r line || [ -n "$line" ]; do
  read -r -a w <<<"$line" || true
  [ ${#w[@]} -eq 0 ] && continue
  [ "${w[0]:0:1}" = "#" ] && continue
  case ${w[0]} in
    name) name=${w[1]} ;;
    family) family=${w[*]:1} ;;
    weight) weight=${w[1]} ;;
    size) size=${w[1]} ;;
    advance) advance=${w[1]} ;;
    lineheight) lineheight=${w[1]} ;;
    fill) fill_top=${w[1]}; fill_bottom=${w[2]:-${w[1]}} ;;
    stroke) stroke_color=${w[1]}; stroke_width=${w[2]} ;;
    shadow) shadow_color=${w[1]} shadow_dx=${w[2]} shadow_dy=${w[3]} shadow_blur=${w[4]} shadow_opacity=${w[5]} ;;
    foldcase) foldcase=${w[1]} ;;
    proportional) proportional=${w[1]} ;;
    tracking) tracking=${w[1]} ;;
    tabulardigits) tabulardigits=${w[1]} ;;
    *) echo "$face: unknown key '${w[0]}'" >&2; exit 1 ;;
  esac
done <"$face"
[ -n "$name" ] || { echo "$face: no name" >&2; exit 1; }

out_dir="$stage/$entry_dir"
mkdir -p "$out_dir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The font file fontconfig gives for the family and weight; it must really be
# that family, or the measured advances would belong to a fallback font.
case $weight in normal) fc_weight=regular ;; *) fc_weight=$weight ;; esac
font_file=$(fc-match -f '%{file}' "$family:weight=$fc_weight")
font_families=$(fc-match -f '%{family}' "$family:weight=$fc_weight")
case ",$font_families," in
  *",$family,"*) ;;
  *) echo "$face: font family '$family' is not installed (fontconfig offers '$font_families')" >&2; exit 1 ;;
esac

# Each glyph's own advance in pixels at the face's size (where the ink runs
# past the advance, its right edge), measured at 1000 px for precision.
# Annotate text treats '%', '\' and a leading '@' specially.
annotate=()
for ((code = 33; code < 127; code++)); do
  printf -v oct '%03o' "$code"
  printf -v ch "\\$oct"
  case $ch in '%') ch='%%' ;; '\') ch='\\' ;; '@') ch='\@' ;; esac
  annotate+=(-annotate 0 "$ch")
done
convert -debug annotate xc: -font "$font_file" -pointsize 1000 "${annotate[@]}" null: 2>&1 |
  sed -n 's/.*Metrics: text: .*; width: \([0-9.]*\);.*/\1/p' |
  awk -v s="$size" '{ printf "%d %.2f\n", NR + 32, $1 * s / 1000 }' >"$tmp/advances"
[ "$(wc -l <"$tmp/advances")" -eq 94 ] || { echo "$face: could not measure the glyphs of $font_file" >&2; exit 1; }

if [ "$proportional" = true ]; then
  # Every glyph keeps its own advance.
  : >"$tmp/scales"
  # Each glyph's box: its advance rounded to whole pixels.
  awk -v tab="$tabulardigits" '{ a = int($2 + 0.5); if (a < 1) a = 1; box[$1] = a
        if (tab == "true" && $1 >= 48 && $1 <= 57 && a > digit) digit = a }
    END { for (c = 33; c < 127; c++) print c, (digit && c >= 48 && c <= 57) ? digit : box[c] }' \
    "$tmp/advances" >"$tmp/boxes"
  widest=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$tmp/boxes")
else
  # A glyph wider than the set's advance is narrowed to it.
  awk -v a="$advance" '$2 > a { printf "%d %.3f\n", $1, a / $2 }' "$tmp/advances" >"$tmp/scales"
  # The letters and digits of a monospaced face all have one advance; a wide
  # spread means uneven text under the fixed advance.
  awk -v f="$face" -v fam="$family" '($1 >= 48 && $1 <= 57) || ($1 >= 65 && $1 <= 90) || ($1 >= 97 && $1 <= 122) {
      lo = (lo == "" || $2 < lo) ? $2 : lo; hi = (hi == "" || $2 > hi) ? $2 : hi }
    END { if (hi > lo * 1.1) printf "%s: warning: %s is not monospaced (advances %.1f to %.1f px); text set with one advance will look uneven\n", f, fam, lo, hi > "/dev/stderr" }' \
    "$tmp/advances"
  awk -v a="$advance" '{ print $1, a }' "$tmp/advances" >"$tmp/boxes"
  widest=$advance
fi

# Cell geometry: room for overhanging ink, the outline and the shadow around
# the advance.
pad=$(awk -v s="$size" -v sw="$stroke_width" -v b="$shadow_blur" -v dx="$shadow_dx" -v dy="$shadow_dy" \
  'BEGIN { p = int(s * 0.18 + sw + b * 2 + (dx > dy ? dx : dy) + 1.5); print p }')
cellw=$((widest + 2 * pad))
cellh=$(awk -v s="$size" -v p="$pad" 'BEGIN { print int(s * 1.22 + 2 * p + 0.5) }')
baseline=$(awk -v s="$size" -v p="$pad" 'BEGIN { print int(p + s * 0.95 + 0.5) }')
cols=16
rows=6   # codes 32..127

# Writes the sheet SVG; $1 = file with "code scale" lines (missing: 1).
write_sheet() {
  local scales=$1 svg=$2
  {
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">\n' $((cellw * cols)) $((cellh * rows))
    printf '<defs><linearGradient id="g" gradientUnits="userSpaceOnUse" x1="0" y1="%s" x2="0" y2="0">' "-$((size * 3 / 4))"
    printf '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>' "$fill_top" "$fill_bottom"
    if [ -n "$shadow_color" ]; then
      # One filter over the whole sheet: a filter per glyph costs seconds.
      printf '<filter id="s" filterUnits="userSpaceOnUse" x="0" y="0" width="%d" height="%d">' $((cellw * cols)) $((cellh * rows))
      printf '<feGaussianBlur in="SourceAlpha" stdDeviation="%s"/><feOffset dx="%s" dy="%s" result="b"/>' "$shadow_blur" "$shadow_dx" "$shadow_dy"
      printf '<feFlood flood-color="%s" flood-opacity="%s"/><feComposite in2="b" operator="in" result="sh"/>' "$shadow_color" "$shadow_opacity"
      printf '<feMerge><feMergeNode in="sh"/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
    fi
    printf '</defs>\n'
    if [ -n "$shadow_color" ]; then printf '<g filter="url(#s)">\n'; else printf '<g>\n'; fi
    local code ch sc oct
    local -A scale=()
    while read -r c v; do scale[$c]=$v; done <"$scales"
    for ((code = 33; code < 127; code++)); do
      local idx=$((code - 32))
      local x=$(((idx % cols) * cellw + cellw / 2)) y=$(((idx / cols) * cellh + baseline))
      printf -v oct '%03o' "$code"
      printf -v ch "\\$oct"
      case $ch in
        '&') ch='&amp;' ;; '<') ch='&lt;' ;; '>') ch='&gt;' ;; '"') ch='&quot;' ;; "'") ch='&apos;' ;;
      esac
      sc=${scale[$code]:-1}
      printf '<g transform="translate(%d %d) scale(%s 1)"' "$x" "$y" "$sc"
      printf '><text x="0" y="0" text-anchor="middle" font-family="%s" font-weight="%s" font-size="%s" fill="url(#g)"' \
        "$family" "$weight" "$size"
      if [ -n "$stroke_color" ]; then
        printf ' stroke="%s" stroke-width="%s" stroke-linejoin="round" paint-order="stroke"' "$stroke_color" "$stroke_width"
      fi
      printf '>%s</text></g>\n' "$ch"
    done
    printf '</g></svg>\n'
  } >"$svg"
}

# Renders the sheet and cuts it into one image per character code, each its
# glyph's box wide plus the margins, centred on its cell (one convert run for
# all of them).  No time stamps go into the PNG files, so a rebuild gives the
# same bytes.
write_sheet "$tmp/scales" "$tmp/sheet.svg"
rsvg-convert "$tmp/sheet.svg" -o "$tmp/sheet.png"
cuts=()
while read -r code box; do
  idx=$((code - 32))
  w=$((box + 2 * pad))
  x=$(((idx % cols) * cellw + cellw / 2 - box / 2 - pad))
  y=$(((idx / cols) * cellh))
  printf -v num '%03d' "$code"
  cuts+=(\( +clone -crop "${w}x${cellh}+${x}+${y}" +repage -write "$out_dir/$num.png" +delete \))
done <"$tmp/boxes"
convert "$tmp/sheet.png" -define png:exclude-chunks=date,time "${cuts[@]}" null:

identify -format '%t %@\n' "$out_dir"/0{3,4,5,6,7,8,9}?.png "$out_dir"/1[0-2]?.png 2>/dev/null |
  sed 's/^0*//' | awk '{ split($2, a, "x"); print $1, a[1] }' >"$tmp/widths"
{
  echo "# $name: $family $weight $size px, advance $advance, proportional $proportional, line height $lineheight, cell ${cellw}x${cellh}, baseline $baseline"
  echo "# code own_advance ink_width squeeze"
  awk 'FILENAME == ARGV[1] { s[$1] = $2; next }
       FILENAME == ARGV[2] { w[$1] = $2; next }
       { print $1, $2, ($1 in w) ? w[$1] : 0, ($1 in s) ? s[$1] : 1 }' "$tmp/scales" "$tmp/widths" "$tmp/advances"
} >"$tmp/metrics"

kmv_tmp="$tmp/out.kmv"
{
  echo "// Generated by tools/fontgen from $(basename "$face"); do not edit."
  echo "glyph-set $name {"
  echo "    -glyphwidth $advance -lineheight $lineheight -foldcase $foldcase"
  if [ "$proportional" = true ]; then
    echo "    -proportional true -spacing $((tracking - 2 * pad))"
    # Pairs with a quote or a backslash would need escapes: left out.
    python3 "$(dirname "$0")/kerning.py" "$font_file" "$size" |
      awk '$1 != 34 && $1 != 92 && $2 != 34 && $2 != 92 { printf "    -kern \"%c%c\" %s\n", $1, $2, $3 }'
  fi
  for ((code = 33; code < 127; code++)); do
    printf -v num '%03d' "$code"
    printf '    -ascii-0x%02x display { -f %s/%s.png }\n' "$code" "$entry_dir" "$num"
  done
  echo "}"
} >"$kmv_tmp"
mkdir -p "$(dirname "$metrics")"
mv "$tmp/metrics" "$metrics"
mkdir -p "$(dirname "$out_kmv")"
mv "$kmv_tmp" "$out_kmv"
