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
# shellcheck source=measure_setup.sh
. "$(dirname "$0")/measure_setup.sh" measure_cpu "$@"
mkdir -p "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
if [ "${MEASURE_RENDER:-software}" = software ]; then
  export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
fi
echo "measure_cpu: $game, $runs run(s), ${MEASURE_RENDER:-software} rendering, load $(cut -d' ' -f1-3 /proc/loadavg)"
measure_xvfb "$root/scripts/measure_cpu.py" "$game" "$work/game" "$runs"
