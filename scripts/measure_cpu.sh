#!/usr/bin/env bash
# Processor use and start-up time of the game under a virtual X server.
#
#   scripts/measure_cpu.sh [-n RUNS] [GAME [DATA_WAD]]
#
# GAME defaults to build/tobo/tamsi, DATA_WAD to the data.wad beside the
# build.  Each run starts the game in an 800 x 600 window with SDL's software
# renderer (MEASURE_RENDER=default leaves the choice to SDL, which under Xvfb
# means OpenGL drawn by Mesa on the processor, far dearer per frame than any
# real display), no sound device and a fresh per-user folder, and reports: the
# time to the first splash frame and to the main menu, and the CPU of the
# game (100 % = one core) during the splash, in the idle main menu and with
# the pointer moving over the menu.  Prints every run and the medians
# (default 3 runs).  Compare two builds by running it for each, one after
# the other, on an otherwise quiet machine.  On a busy machine a game that
# never rests only gets its share of the cores, which hides what it would
# take alone: MEASURE_NICE=-15 (needs root) runs the X server, the game and
# the probe ahead of everything else.  With the kernel's automatic session
# groups a nice value only ranks processes inside one session, so the script
# then also starts a session of its own and gives the whole group that value.
set -euo pipefail
if [ -n "${MEASURE_NICE:-}" ] && [ -z "${MEASURE_SESSION:-}" ] && [ -w /proc/self/autogroup ]; then
  exec setsid --wait env MEASURE_SESSION=1 "$0" "$@"
fi
if [ -n "${MEASURE_SESSION:-}" ]; then
  echo "$MEASURE_NICE" >/proc/self/autogroup || echo "measure_cpu: could not raise the session group" >&2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
game=$(realpath "${1:-$root/build/tobo/tamsi}")
wad=$(realpath "${2:-$(dirname "$game")/../data.wad}")
for tool in xvfb-run python3; do
  command -v "$tool" >/dev/null || { echo "measure_cpu: '$tool' is not installed (scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$game" ] || { echo "measure_cpu: no game at $game; build first" >&2; exit 1; }
[ -f "$wad" ] || { echo "measure_cpu: no archive at $wad" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game" "$work/home"
cp "$wad" "$work/game/data.wad"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export SDL_AUDIODRIVER=dummy KVX_NO_MESSAGE_BOX=1
if [ "${MEASURE_RENDER:-software}" = software ]; then
  export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
fi
echo "measure_cpu: $game, $runs run(s), ${MEASURE_RENDER:-software} rendering, load $(cut -d' ' -f1-3 /proc/loadavg)"
${MEASURE_NICE:+nice -n "$MEASURE_NICE"} xvfb-run -a -s "-screen 0 800x600x24" python3 "$root/scripts/measure_cpu.py" "$game" "$work/game" "$runs"
