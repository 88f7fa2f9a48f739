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
if [ -n "${MEASURE_NICE:-}" ] && [ -z "${MEASURE_SESSION:-}" ] && [ -w /proc/self/autogroup ]; then
  exec setsid --wait env MEASURE_SESSION=1 "$0" "$@"
fi
if [ -n "${MEASURE_SESSION:-}" ]; then
  echo "$MEASURE_NICE" >/proc/self/autogroup || echo "compare_peer: could not raise the session group" >&2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
game=$(realpath "${1:-$root/build/tobo/tamsi}")
wad=$(realpath "${2:-$(dirname "$game")/../data.wad}")
peer=${PEER:-/usr/games/lbreakout2}
for tool in xvfb-run python3; do
  command -v "$tool" >/dev/null || { echo "compare_peer: '$tool' is not installed (scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$game" ] || { echo "compare_peer: no game at $game; build first" >&2; exit 1; }
[ -f "$wad" ] || { echo "compare_peer: no archive at $wad" >&2; exit 1; }
[ -x "$peer" ] || { echo "compare_peer: no peer at $peer; install it with 'sudo apt-get install lbreakout2'" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game"
cp "$wad" "$work/game/data.wad"
export SDL_AUDIODRIVER=dummy KVX_NO_MESSAGE_BOX=1
echo "compare_peer: $game against $peer, $runs round(s), load $(cut -d' ' -f1-3 /proc/loadavg)"
${MEASURE_NICE:+nice -n "$MEASURE_NICE"} xvfb-run -a -s "-screen 0 800x600x24" \
  python3 "$root/scripts/compare_peer.py" "$game" "$work/game" "$peer" "$runs"
