#!/usr/bin/env bash
# Our game against a peer brick-breaker, measured side by side under a
# virtual X server: time to the first frame and to the main menu, CPU in the
# idle menu and with the pointer moving over it, and peak memory; prints
# every round, the medians and the ratios ours / peer with their targets.
#
#   scripts/compare_peer.sh [-n ROUNDS] [GAME [DATA_WAD]]
#
# The peer is Debian's lbreakout2 (an independent open-source game, GPL),
# used only as a yardstick: it is not a dependency of the game and
# scripts/setup.sh does not install it.  Install it for the measurement with
#
#   sudo apt-get install lbreakout2
#
# (or point PEER at another binary that opens the same kind of window).
# GAME defaults to build/tobo/tamsi, DATA_WAD to the data.wad beside the
# build; ROUNDS to 3.  Each round runs both programs, one after the other,
# each with a fresh home folder, no sound device (SDL's dummy driver) and
# whatever renderer the program picks for itself on this machine.  On a busy
# machine, MEASURE_NICE=-15 (needs root) runs the X server, both programs
# and the probe ahead of everything else, in a session group of their own
# (see scripts/measure_cpu.sh).
set -euo pipefail
# shellcheck source=measure_setup.sh
. "$(dirname "$0")/measure_setup.sh" compare_peer "$@"
peer=${PEER:-/usr/games/lbreakout2}
[ -x "$peer" ] || { echo "compare_peer: no peer at $peer; install it with 'sudo apt-get install lbreakout2'" >&2; exit 1; }
echo "compare_peer: $game against $peer, $runs round(s), load $(cut -d' ' -f1-3 /proc/loadavg)"
measure_xvfb "$root/scripts/compare_peer.py" "$game" "$work/game" "$peer" "$runs"
