#!/usr/bin/env bash
# Writes items.kmv: the movies of what falls in play and of what its catch
# shows: the power-up capsules "PUp_*", the gems "Gem_00".."Gem_14", the
# bouncers "Bouncer_0".."Bouncer_2" with their points "Bouncer_Rising_*",
# and the caught messages "*_Caught_Msg", "Animal_Rescued_Msg".
#
#   items.gen.sh OUT.kmv
#
# The pictures come from data/gfx/*.family.sh (pup/, gem/, bouncer/, msg/).
# Conventions the game relies on:
# - A falling item's movie is centred on its root: the game moves the root
#   with the item's sphere.  The movies never end by themselves.
# - The points and the messages are played where the game puts their root
#   (the bouncer, the bat's top); they rise from there and end by
#   themselves within about a second.
# - Depths (a greater z is further back), between the play field's: items
#   -1975 (in front of the bricks, -100..-1824, and the bat, -1950; behind
#   the balls, -2000), their twinkles one step nearer; messages and points
#   -2200, over everything but "Ready-Go".
set -euo pipefail
out=$1

# twinkle NAME RX RY SCALE MIN MAX: a star that flashes up now and then at a
# random place in an RX x RY ellipse round its parent, every MIN..MAX ms.
twinkle() {
  local name=$1 rx=$2 ry=$3 k=$4 lo=$5 hi=$6
  local a b
  a=$(awk -v k="$k" 'BEGIN { printf "%.2f", k * 0.5 }')
  b=$(awk -v k="$k" 'BEGIN { printf "%.2f", k * 0.75 }')
  cat <<EOF
sequence $name {
    -loop forever
    delay { -dur random-range $lo $hi }
    box {
        -pos random-in-ellipse $rx $ry
        sequence {
            display { -f gfx/sparkle.png -prescale ($a, $a) -dur 60 -blend additive }
            display { -f gfx/sparkle.png -prescale ($k, $k) -dur 110 -blend additive }
            display { -f gfx/sparkle.png -prescale ($b, $b) -dur 70 -blend additive }
        }
    }
}
EOF
}

# roll IMAGE-PREFIX: the capsule's roll, PREFIX_00.png .. PREFIX_07.png:
# the letter rests at the front for a while, then rolls over to the next.
roll() {
  local prefix=$1 f
  echo "    sequence {"
  echo "        -loop forever"
  printf '        display { -f %s_00.png -dur 650 }\n' "$prefix"
  for ((f = 1; f < 8; f++)); do
    printf '        display { -f %s_%02d.png -dur 55 }\n' "$prefix" "$f"
  done
  echo "    }"
}

# Power-ups: movie name, picture name, what it does (for the comment).
powerups=(
  "PUp_Laser laser lasers: the bat fires"
  "PUp_Extend extend extend: a wider bat"
  "PUp_Catch catch catch: balls stick to the bat"
  "PUp_Disrupt disrupt disrupt: one ball makes three"
  "PUp_Extra extra extra life"
  "PUp_Fireball fireball fireball: balls smash any brick"
  "PUp_Slow_Ball slow slow ball"
  "PUp_Shields shields shields: a wall under the bat"
  "PUp_Lightning lightning lightning: every brick breaks"
)

# Gems: name of the stone (for the comment) by kind.
gem_names=(ruby sapphire emerald topaz amethyst aquamarine citrine "rose quartz" tanzanite diamond
           "large diamond" "sun stone" "great aquamarine" "royal amethyst" "heart of rubies")
# Twinkle reach (x, y) and size by kind: small stones one little star,
# precious ones larger and more often.
gem_twinkle() {  # kind -> twinkle movie name
  if (($1 <= 9)); then echo Twinkle_Gem_Small
  elif (($1 == 10)); then echo Twinkle_Gem_Medium
  else echo Twinkle_Gem_Large
  fi
}

# popup NAME IMAGE RISE MS [EXTRA]: a word that pops up where it is played,
# rises RISE px, slowing down (the gravity brings it to rest at the top),
# and fades out in its last 350 ms; it ends by itself after MS ms.
popup() {
  local name=$1 img=$2 rise=$3 ms=$4 extra=${5:-}
  local g hold
  g=$(awk -v d="$rise" -v t="$ms" 'BEGIN { printf "%.1f", 2 * d / (t / 1000) ^ 2 }')
  hold=$((ms - 130 - 350))
  echo "parallel $name {"
  echo "    -z -2200"
  echo "    tween-linear {"
  echo "        -from (0, -6) -to (0, $((-6 - rise))) -dur $ms -gravity (0, $g)"
  echo "        sequence {"
  echo "            display { -f $img -prescale (0.55, 0.55) -dur 40 }"
  echo "            display { -f $img -prescale (0.85, 0.85) -dur 40 }"
  echo "            display { -f $img -prescale (1.12, 1.12) -dur 50 }"
  echo "            display { -f $img -dur $hold }"
  echo "            tween-alpha { -from 1 -to 0 -dur 350 display { -f $img } }"
  echo "        }"
  echo "    }"
  if [ -n "$extra" ]; then
    echo "    $extra"
  fi
  echo "}"
}

# floaters IMAGE: three little shapes drifting up and fading beside a word.
floaters() {
  local img=$1 x
  echo "parallel {"
  for x in -46 6 50; do
    echo "        tween-alpha { -from 1 -to 0 -dur random-range 600 900"
    echo "            display { -f $img -prescale (0.5, 0.5) -pos ($x, -10) -velocity random-range (-25, -110) (25, -60) } }"
  done
  echo "    }"
}

# Caught messages: movie name, picture, what was caught.
messages=(
  "Lasers_Caught_Msg lasers lasers"
  "Extend_Caught_Msg extend extend"
  "Catch_Caught_Msg catch catch"
  "Disrupt_Caught_Msg disrupt disrupt"
  "ExtraLife_Caught_Msg extralife an extra life"
  "Fireball_Caught_Msg fireball fireball"
  "SlowBall_Caught_Msg slowball slow ball"
  "Shields_Caught_Msg shields shields"
  "Animal_Rescued_Msg rescued an animal"
  "Treasure_Caught_Msg treasure a treasure"
)

tmp="$out.tmp"
{
  echo "// Generated by data/mvs/items.gen.sh; do not edit."
  echo
  echo "/** The twinkles of items: a star flashing up now and then round its parent. */"
  twinkle Twinkle_Capsule 17 7 0.55 900 2000
  twinkle Twinkle_Gem_Small 5 5 0.4 700 1800
  twinkle Twinkle_Gem_Medium 8 8 0.5 500 1400
  twinkle Twinkle_Gem_Large 14 14 0.6 250 900
  echo

  for p in "${powerups[@]}"; do
    read -r name pic what <<<"$p"
    echo "/** Falling power-up, $what.  A capsule 42 x 23 px that shows its"
    echo "    letter, rolls over to it again now and then, and twinkles. */"
    echo "parallel $name {"
    echo "    -z -1975"
    roll "gfx/pup/$pic"
    echo "    box { -z -1 \$Twinkle_Capsule }"
    echo "}"
  done
  echo

  for k in "${!gem_names[@]}"; do
    g=$(printf '%02d' "$k")
    echo "/** Gem kind $k, ${gem_names[$k]}: a glint sweeps over it every second or two. */"
    echo "parallel Gem_$g {"
    echo "    -z -1975"
    echo "    sequence {"
    echo "        -loop forever"
    echo "        display { -f gfx/gem/${g}_0.png -dur random-range 900 2400 }"
    echo "        display { -f gfx/gem/${g}_1.png -dur 50 }"
    echo "        display { -f gfx/gem/${g}_2.png -dur 50 }"
    echo "        display { -f gfx/gem/${g}_3.png -dur 50 }"
    echo "    }"
    echo "    box { -z -1 \$$(gem_twinkle "$k") }"
    echo "}"
  done

  echo
  bouncer_looks=("a sky-blue and white beach ball" "an orange and gold beach ball in a warm glow"
                 "a rainbow ball in a bright halo, little stars turning round it")
  for l in 0 1 2; do
    echo "/** Bouncer of level $l: ${bouncer_looks[$l]}, spinning; 26 px"
    echo "    across (the item's radius is 13). */"
    echo "parallel Bouncer_$l {"
    echo "    -z -1975"
    echo "    sequence {"
    echo "        -loop forever"
    for ((f = 0; f < 12; f++)); do
      printf '        display { -f gfx/bouncer/%d_%02d.png -dur %d }\n' "$l" "$f" $((60 - 10 * l))
    done
    echo "    }"
    if ((l > 0)); then
      echo "    box { -z -1 \$Twinkle_Gem_Medium }"
    fi
    if ((l > 1)); then
      echo "    box { -z -1 \$Twinkle_Gem_Large }"
    fi
    echo "}"
  done
  echo
  points=(100 250 1000)
  for l in 0 1 2; do
    echo "/** The points of a level-$l bouncer's bounce, \"${points[$l]}\", rising from it. */"
    popup "Bouncer_Rising_$l" "gfx/msg/points_$l.png" $((30 + 8 * l)) $((800 + 100 * l))
  done
  echo
  for m in "${messages[@]}"; do
    read -r name pic what <<<"$m"
    extra=""
    case $pic in
      rescued) extra=$(floaters gfx/pf/05_5.png) ;;   # pink hearts
      treasure) extra=$(floaters gfx/pf/02_7.png) ;;  # gold stars
    esac
    echo "/** Shown above the bat when $what is caught: pops up, rises and fades"
    echo "    within 1.1 seconds. */"
    popup "$name" "gfx/msg/$pic.png" 40 1100 "$extra"
  done
  echo
  echo "/** Everything the play field drops, shoots and shows at a catch, for loading"
  echo "    in one go (require_movie) before play, so that no first drop waits for"
  echo "    its pictures.  Never played.  The sparkle particles are left out: a burst"
  echo "    loads the few it picks. */"
  echo "parallel Preload-Items {"
  for p in "${powerups[@]}"; do
    read -r name _ <<<"$p"
    printf '    $%s\n' "$name"
  done
  for k in "${!gem_names[@]}"; do printf '    $Gem_%02d\n' "$k"; done
  for l in 0 1 2; do printf '    $Bouncer_%d $Bouncer_Rising_%d\n' "$l" "$l"; done
  for m in "${messages[@]}"; do
    read -r name _ <<<"$m"
    printf '    $%s\n' "$name"
  done
  echo "    \$LZR_0 \$LZX_0 \$Shield \$Shield_Up \$Shield_Vanish"
  for k in $(seq 0 29); do printf '    $Animal_%02d\n' "$k"; done
  for k in $(seq 0 14); do printf '    $Treasure_%02d\n' "$k"; done
  echo "}"
} >"$tmp"
mv "$tmp" "$out"
