#!/usr/bin/env bash
# Draws one family of interface images (buttons, panels, switches, slider
# parts, power-up capsules) as SVG and renders it to PNG with rsvg-convert.
# All widgets share one palette and one look: rounded glossy shapes with a
# soft shadow, so the screens stay coherent.
#
#   mkwidget.sh OUTDIR button NAME STYLE WIDTH HEIGHT LABEL...
#       -> NAME_idle.png NAME_hover.png NAME_down.png
#          STYLE: primary (orange) or secondary (sky blue)
#   mkwidget.sh OUTDIR panel NAME WIDTH HEIGHT   -> NAME.png
#   mkwidget.sh OUTDIR switch NAME               -> NAME_{off,on}_{idle,hover}.png
#   mkwidget.sh OUTDIR slider NAME WIDTH         -> NAME_track.png NAME_knob.png NAME_knob_hover.png
#          (the track's groove is empty: the screen fills it up to the knob)
#   mkwidget.sh OUTDIR capsule NAME COLOUR SYMBOL... -> NAME.png
#
# Every image gets a margin of 12 px around the shape for shadow and glow;
# the movie scripts give the buttons explicit hit rectangles of the shape's
# own size.
set -euo pipefail
outdir=$1
kind=$2
name=$3
shift 3
mkdir -p "$outdir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
M=12

xml_escape() {
  local s=$1
  s=${s//&/&amp;}
  s=${s//</&lt;}
  s=${s//>/&gt;}
  printf '%s' "$s"
}

render() {  # svg-text out.png
  printf '%s\n' "$1" >"$tmp/w.svg"
  rsvg-convert "$tmp/w.svg" -o "$2"
}

shadow_filter='<filter id="sh" x="-20%" y="-20%" width="140%" height="160%">
  <feGaussianBlur in="SourceAlpha" stdDeviation="3"/><feOffset dy="3" result="b"/>
  <feFlood flood-color="#0b2550" flood-opacity="0.38"/><feComposite in2="b" operator="in" result="s"/>
  <feMerge><feMergeNode in="s"/><feMergeNode in="SourceGraphic"/></feMerge></filter>
<filter id="glow" x="-30%" y="-60%" width="160%" height="220%">
  <feGaussianBlur in="SourceAlpha" stdDeviation="5" result="b"/>
  <feFlood flood-color="#fff6a0" flood-opacity="0.95"/><feComposite in2="b" operator="in" result="g"/>
  <feMerge><feMergeNode in="g"/><feMergeNode in="g"/><feMergeNode in="SourceGraphic"/></feMerge></filter>
<filter id="tsh" x="-10%" y="-30%" width="120%" height="160%">
  <feGaussianBlur in="SourceAlpha" stdDeviation="1.2"/><feOffset dy="1.5" result="b"/>
  <feFlood flood-color="#3a1500" flood-opacity="0.5"/><feComposite in2="b" operator="in" result="s"/>
  <feMerge><feMergeNode in="s"/><feMergeNode in="SourceGraphic"/></feMerge></filter>'

case $kind in
button)
  style=$1 w=$2 h=$3
  shift 3
  label=$(xml_escape "$*")
  case $style in
    primary) top=#ffbe4a bottom=#ff7418 htop=#ffe066 hbottom=#ff9420 dtop=#f28a1c dbottom=#d45a0a edge=#a94400 ink=#8a3300 ;;
    secondary) top=#7fd8ff bottom=#2a8ee6 htop=#a8e8ff hbottom=#43a8f5 dtop=#3a98e0 dbottom=#1c6cc0 edge=#1a4f95 ink=#143f7a ;;
    *) echo "unknown button style $style" >&2; exit 1 ;;
  esac
  W=$((w + 2 * M)) H=$((h + 2 * M)) r=$((h / 2))
  fs=$(awk -v h="$h" 'BEGIN { printf "%.1f", h * 0.44 }')
  for state in idle hover down; do
    t=$top b=$bottom dy=0 filt=sh gloss=0.6
    case $state in
      hover) t=$htop b=$hbottom filt=glow gloss=0.75 ;;
      down) t=$dtop b=$dbottom dy=2 gloss=0.3 ;;
    esac
    svg="<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$W\" height=\"$H\"><defs>$shadow_filter
<linearGradient id=\"body\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"$t\"/><stop offset=\"1\" stop-color=\"$b\"/></linearGradient>
<linearGradient id=\"gloss\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fff\" stop-opacity=\"$gloss\"/><stop offset=\"1\" stop-color=\"#fff\" stop-opacity=\"0.05\"/></linearGradient>
</defs>
<g transform=\"translate($M $((M + dy)))\">
<rect x=\"1\" y=\"1\" width=\"$((w - 2))\" height=\"$((h - 2))\" rx=\"$((r - 1))\" fill=\"url(#body)\" stroke=\"$edge\" stroke-width=\"2\" filter=\"url(#$filt)\"/>
<rect x=\"6\" y=\"4\" width=\"$((w - 12))\" height=\"$((h * 45 / 100))\" rx=\"$((h * 22 / 100))\" fill=\"url(#gloss)\"/>
<text x=\"$((w / 2))\" y=\"$((h / 2))\" dy=\"0.36em\" text-anchor=\"middle\" font-family=\"Comfortaa\" font-weight=\"bold\" font-size=\"$fs\" fill=\"#ffffff\" stroke=\"$ink\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\" filter=\"url(#tsh)\">$label</text>
</g></svg>"
    render "$svg" "$outdir/${name}_$state.png"
  done
  ;;
panel)
  w=$1 h=$2
  W=$((w + 2 * M)) H=$((h + 2 * M))
  svg="<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$W\" height=\"$H\"><defs>
<filter id=\"ps\" x=\"-10%\" y=\"-10%\" width=\"120%\" height=\"125%\">
  <feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"5\"/><feOffset dy=\"5\" result=\"b\"/>
  <feFlood flood-color=\"#0b2550\" flood-opacity=\"0.45\"/><feComposite in2=\"b\" operator=\"in\" result=\"s\"/>
  <feMerge><feMergeNode in=\"s\"/><feMergeNode in=\"SourceGraphic\"/></feMerge></filter>
<linearGradient id=\"pb\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fffdf5\"/><stop offset=\"1\" stop-color=\"#fdeccb\"/></linearGradient>
<linearGradient id=\"hd\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#6fcaff\"/><stop offset=\"1\" stop-color=\"#2f86dc\"/></linearGradient>
<linearGradient id=\"hg\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fff\" stop-opacity=\"0.55\"/><stop offset=\"1\" stop-color=\"#fff\" stop-opacity=\"0\"/></linearGradient>
<clipPath id=\"c\"><rect x=\"0\" y=\"0\" width=\"$w\" height=\"$h\" rx=\"26\"/></clipPath>
</defs>
<g transform=\"translate($M $M)\">
<rect x=\"0\" y=\"0\" width=\"$w\" height=\"$h\" rx=\"26\" fill=\"url(#pb)\" filter=\"url(#ps)\"/>
<g clip-path=\"url(#c)\"><rect x=\"0\" y=\"0\" width=\"$w\" height=\"74\" fill=\"url(#hd)\"/>
<rect x=\"0\" y=\"0\" width=\"$w\" height=\"34\" fill=\"url(#hg)\"/>
<rect x=\"0\" y=\"74\" width=\"$w\" height=\"3\" fill=\"#1f5fae\" opacity=\"0.35\"/></g>
<rect x=\"1.5\" y=\"1.5\" width=\"$((w - 3))\" height=\"$((h - 3))\" rx=\"25\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"3\"/>
<rect x=\"0\" y=\"0\" width=\"$w\" height=\"$h\" rx=\"26\" fill=\"none\" stroke=\"#1f4f8f\" stroke-opacity=\"0.6\" stroke-width=\"1.5\"/>
</g></svg>"
  render "$svg" "$outdir/$name.png"
  ;;
switch)
  w=96 h=44
  W=$((w + 2 * M)) H=$((h + 2 * M))
  for value in off on; do
    for state in idle hover; do
      if [ "$value" = on ]; then t=#8ff07a b=#2fb54a kx=$((w - 22)) text=ON tx=32; else t=#c9d6e6 b=#8fa3bd kx=22 text=OFF tx=64; fi
      filt=sh
      [ "$state" = hover ] && filt=glow
      svg="<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$W\" height=\"$H\"><defs>$shadow_filter
<linearGradient id=\"tr\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"$b\"/><stop offset=\"1\" stop-color=\"$t\"/></linearGradient>
<radialGradient id=\"kn\" cx=\"0.4\" cy=\"0.3\" r=\"0.8\"><stop offset=\"0\" stop-color=\"#ffffff\"/><stop offset=\"1\" stop-color=\"#dfe7f2\"/></radialGradient>
</defs><g transform=\"translate($M $M)\">
<rect x=\"1\" y=\"1\" width=\"$((w - 2))\" height=\"$((h - 2))\" rx=\"21\" fill=\"url(#tr)\" stroke=\"#35557f\" stroke-width=\"2\" filter=\"url(#$filt)\"/>
<text x=\"$tx\" y=\"$((h / 2))\" dy=\"0.36em\" text-anchor=\"middle\" font-family=\"Comfortaa\" font-weight=\"bold\" font-size=\"15\" fill=\"#ffffff\" stroke=\"#35557f\" stroke-width=\"2.5\" paint-order=\"stroke\">$text</text>
<circle cx=\"$kx\" cy=\"$((h / 2))\" r=\"17\" fill=\"url(#kn)\" stroke=\"#35557f\" stroke-width=\"2\" filter=\"url(#sh)\"/>
</g></svg>"
      render "$svg" "$outdir/${name}_${value}_$state.png"
    done
  done
  ;;
slider)
  w=$1 h=18
  W=$((w + 2 * M)) H=$((h + 2 * M))
  svg="<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$W\" height=\"$H\"><defs>
<linearGradient id=\"tr\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#9fb4cf\"/><stop offset=\"1\" stop-color=\"#e3ecf7\"/></linearGradient>
<linearGradient id=\"fl\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" stop-color=\"#ffd36b\"/><stop offset=\"1\" stop-color=\"#ff7a1a\"/></linearGradient>
</defs><g transform=\"translate($M $M)\">
<rect x=\"0\" y=\"0\" width=\"$w\" height=\"$h\" rx=\"9\" fill=\"url(#tr)\" stroke=\"#35557f\" stroke-width=\"2\"/>
<rect x=\"4\" y=\"5\" width=\"$((w - 8))\" height=\"$((h - 10))\" rx=\"4\" fill=\"#7f95b3\" opacity=\"0.35\"/>
</g></svg>"
  render "$svg" "$outdir/${name}_track.png"
  for state in idle hover; do
    filt=sh t=#ffc24f b=#ff7a1a
    [ "$state" = hover ] && filt=glow t=#ffe27a b=#ff9828
    k=40
    svg="<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$((k + 2 * M))\" height=\"$((k + 2 * M))\"><defs>$shadow_filter
<radialGradient id=\"kb\" cx=\"0.4\" cy=\"0.3\" r=\"0.75\"><stop offset=\"0\" stop-color=\"$t\"/><stop offset=\"1\" stop-color=\"$b\"/></radialGradient>
<linearGradient id=\"gl\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fff\" stop-opacity=\"0.8\"/><stop offset=\"1\" stop-color=\"#fff\" stop-opacity=\"0\"/></linearGradient>
</defs><g transform=\"translate($M $M)\">
<circle cx=\"20\" cy=\"20\" r=\"18\" fill=\"url(#kb)\" stroke=\"#a94400\" stroke-width=\"2\" filter=\"url(#$filt)\"/>
<ellipse cx=\"20\" cy=\"12\" rx=\"11\" ry=\"6.5\" fill=\"url(#gl)\"/>
</g></svg>"
    suffix=""
    [ "$state" = hover ] && suffix=_hover
    render "$svg" "$outdir/${name}_knob$suffix.png"
  done
  ;;
capsule)
  colour=$1
  shift
  symbol=$(xml_escape "$*")
  w=56 h=28
  W=$((w + 2 * M)) H=$((h + 2 * M))
  svg="<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$W\" height=\"$H\"><defs>$shadow_filter
<linearGradient id=\"cb\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#ffffff\"/><stop offset=\"0.35\" stop-color=\"$colour\"/><stop offset=\"1\" stop-color=\"$colour\" stop-opacity=\"0.85\"/></linearGradient>
</defs><g transform=\"translate($M $M)\">
<rect x=\"1\" y=\"1\" width=\"$((w - 2))\" height=\"$((h - 2))\" rx=\"13\" fill=\"url(#cb)\" stroke=\"#24344f\" stroke-width=\"2\" filter=\"url(#sh)\"/>
<rect x=\"7\" y=\"4\" width=\"$((w - 14))\" height=\"8\" rx=\"4\" fill=\"#ffffff\" opacity=\"0.6\"/>
<text x=\"$((w / 2))\" y=\"$((h / 2))\" dy=\"0.36em\" text-anchor=\"middle\" font-family=\"Comfortaa\" font-weight=\"bold\" font-size=\"16\" fill=\"#ffffff\" stroke=\"#24344f\" stroke-width=\"3\" paint-order=\"stroke\">$symbol</text>
</g></svg>"
  render "$svg" "$outdir/$name.png"
  ;;
*)
  echo "mkwidget.sh: unknown kind '$kind'" >&2
  exit 1
  ;;
esac
