#!/usr/bin/env bash
# Renders one sound recipe to a 22050 Hz, 16-bit, mono WAV file with sox.
#
#   mksound.sh RECIPE OUT.wav
#
# A recipe is text: '#' starts a comment; every "layer EFFECTS" line is one
# voice rendered from silence ("sox -n ... EFFECTS", so EFFECTS normally
# begins with "synth"); the voices are mixed sample by sample, and an optional
# "final EFFECTS" line is applied to the mix.  Randomness (noise) is repeatable
# (-R) and no dither is added (-D), so the same recipe gives the same bytes.
set -euo pipefail
recipe=$1
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

layers=()
final=()
n=0
while IFS= read -r line || [ -n "$line" ]; do
  line=${line%%#*}
  read -r -a words <<<"$line" || true
  [ ${#words[@]} -eq 0 ] && continue
  case ${words[0]} in
    layer)
      f="$tmp/layer$n.wav"
      sox -R -D -n -r 22050 -b 16 -c 1 "$f" "${words[@]:1}"
      layers+=(-v 1 "$f")
      n=$((n + 1))
      ;;
    final)
      final=("${words[@]:1}")
      ;;
    *)
      echo "$recipe: unknown line '${words[0]}' (expected 'layer' or 'final')" >&2
      exit 1
      ;;
  esac
done <"$recipe"

if [ "$n" -eq 0 ]; then
  echo "$recipe: no layer" >&2
  exit 1
fi
mix=()
[ "$n" -gt 1 ] && mix=(-m)
sox -R -D "${mix[@]}" "${layers[@]}" -r 22050 -b 16 -c 1 -e signed-integer "$tmp/out.wav" "${final[@]}"
mv "$tmp/out.wav" "$out"
