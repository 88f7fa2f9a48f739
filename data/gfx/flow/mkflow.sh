#!/usr/bin/env bash
# Draws one picture of the screens around play (map, scorecards, story,
# panels) from an SVG template in this folder and renders it to PNG.
#
#   mkflow.sh [--depfile FILE] OUTDIR NAME TEMPLATE [KEY=VALUE...]
#       -> OUTDIR/NAME.png; FILE (for the build) lists the sources it read
#
# The template is SVG with three additions, expanded before rendering:
#   @KEY@                      replaced by VALUE everywhere (also in the
#                              names of included files)
#   <!--#include FILE-->       (alone on a line) replaced by FILE's text,
#                              itself expanded the same way
#   <!--#road-->, <!--#plinths-->, <!--#plinth N-->
#                              (alone on a line) the map's road, the stone
#                              plinths of all its areas or of area N, drawn
#                              from stations.txt
# so that one drawing of each area serves its map badge and its scorecard
# thumbnail, and the map's road is the very path the travel animations
# follow (data/mvs/map.gen.sh reads the same stations.txt).
set -euo pipefail
depfile=""
if [ "${1:-}" = --depfile ]; then
  depfile=$2
  shift 2
fi
outdir=$1
name=$2
template=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$outdir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

read_files=()   # every source read, for the depfile
keys=()
values=()
for kv in "$@"; do
  keys+=("${kv%%=*}")
  values+=("${kv#*=}")
done

substitute() {  # line: sets sub to the line with every @KEY@ replaced
  local i
  sub=$1      # no command substitution: a fork a line is slow on big templates
  for i in "${!keys[@]}"; do
    sub=${sub//@${keys[$i]}@/${values[$i]}}
  done
}

# The stations table without comments: "area x y c1x c1y c2x c2y" lines.
stations() { grep -v '^[[:space:]]*#' "$here/stations.txt" | grep -v '^[[:space:]]*$'; }

road() {  # the road: a soft verge, the sandy track and its dashes
  local d
  d=$(stations | awk '
    NR == 1 { printf "M %s %s", $2, $3 }
    NR > 1 { printf " C %s %s %s %s %s %s", c1x, c1y, c2x, c2y, $2, $3 }
    { c1x = $4; c1y = $5; c2x = $6; c2y = $7 }')
  printf '<g fill="none" stroke-linecap="round" stroke-linejoin="round">\n'
  printf '<path d="%s" stroke="#7a5a2a" stroke-opacity="0.35" stroke-width="17"/>\n' "$d"
  printf '<path d="%s" stroke="#f6e2b0" stroke-width="12"/>\n' "$d"
  printf '<path d="%s" stroke="#9a6a2a" stroke-width="2.6" stroke-dasharray="7 9"/>\n' "$d"
  printf '</g>\n'
}

plinth() {  # area: a round stone plinth with a padlock, shown while locked
  stations | awk -v want="$1" '$1 == want {
    printf "<g transform=\"translate(%s %s)\">\n", $2, $3
    printf "<ellipse cx=\"0\" cy=\"6\" rx=\"30\" ry=\"12\" fill=\"#0b2550\" opacity=\"0.25\"/>\n"
    printf "<circle r=\"27\" fill=\"url(#plinthStone)\" stroke=\"#1f3d78\" stroke-width=\"3\"/>\n"
    printf "<circle r=\"20\" fill=\"none\" stroke=\"#ffffff\" stroke-opacity=\"0.45\" stroke-width=\"2\"/>\n"
    printf "<path d=\"M-7 -3 L -7 -8 C -7 -17 7 -17 7 -8 L 7 -3\" fill=\"none\" stroke=\"#1f3d78\" stroke-width=\"3.4\"/>\n"
    printf "<rect x=\"-11\" y=\"-4\" width=\"22\" height=\"17\" rx=\"4\" fill=\"url(#plinthLock)\" stroke=\"#1f3d78\" stroke-width=\"2.4\"/>\n"
    printf "<circle cx=\"0\" cy=\"3\" r=\"2.6\" fill=\"#1f3d78\"/><rect x=\"-1\" y=\"3\" width=\"2\" height=\"6\" fill=\"#1f3d78\"/>\n"
    printf "</g>\n"
  }'
}

expand() {  # file
  local line sub
  [ -f "$1" ] || { echo "mkflow.sh: $1: no such file" >&2; exit 1; }
  read_files+=("$1")
  while IFS= read -r line || [ -n "$line" ]; do
    substitute "$line"
    if [[ $sub =~ ^[[:space:]]*\<\!--#include[[:space:]]+([^[:space:]]+)[[:space:]]*--\>[[:space:]]*$ ]]; then
      expand "$here/${BASH_REMATCH[1]}"
    elif [[ $sub =~ ^[[:space:]]*\<\!--#road--\>[[:space:]]*$ ]]; then
      read_files+=("$here/stations.txt")
      road
    elif [[ $sub =~ ^[[:space:]]*\<\!--#plinths--\>[[:space:]]*$ ]]; then
      read_files+=("$here/stations.txt")
      local a
      for a in $(stations | awk '{ print $1 }'); do plinth "$a"; done
    elif [[ $sub =~ ^[[:space:]]*\<\!--#plinth[[:space:]]+([0-9]+)[[:space:]]*--\>[[:space:]]*$ ]]; then
      read_files+=("$here/stations.txt")
      plinth "${BASH_REMATCH[1]}"
    else
      printf '%s\n' "$sub"
    fi
  done <"$1"
}

# Expanded in this shell (not a subshell), so that read_files fills.
expand "$here/$template" >"$tmp/$name.svg"
rsvg-convert "$tmp/$name.svg" -o "$tmp/$name.png"
mv "$tmp/$name.png" "$outdir/$name.png"
if [ -n "$depfile" ]; then
  mkdir -p "$(dirname "$depfile")"
  printf '%s:' "$outdir/$name.png" >"$depfile.tmp"
  printf ' %s' $(printf '%s\n' "${read_files[@]}" | sort -u) >>"$depfile.tmp"
  printf '\n' >>"$depfile.tmp"
  mv "$depfile.tmp" "$depfile"
fi
