# Shared by scripts/measure_cpu.sh and scripts/compare_peer.sh, which source
# it with their name and their own arguments:
#
#   . "$(dirname "$0")/measure_setup.sh" NAME "$@"
#
# With MEASURE_NICE set, the script first runs itself again in a session of
# its own and gives the session group that nice value: with the kernel's
# automatic session groups a nice value only ranks processes inside one
# session.  Then [-n RUNS] [GAME [DATA_WAD]] become runs (default 3), game
# (build/tobo/tamsi) and wad (the data.wad beside the build); root is the
# repository.  xvfb-run, python3, the game and the archive must be there.
# The archive is copied into $work/game ($work goes at exit), and the games
# run with no sound device and no message boxes.  measure_xvfb SCRIPT ARGS...
# runs a Python probe in an 800 x 600 virtual X server, at MEASURE_NICE.
# shellcheck shell=bash disable=SC2034
measure_name=$1
shift
if [ -n "${MEASURE_NICE:-}" ] && [ -z "${MEASURE_SESSION:-}" ] && [ -w /proc/self/autogroup ]; then
  exec setsid --wait env MEASURE_SESSION=1 "$0" "$@"
fi
if [ -n "${MEASURE_SESSION:-}" ]; then
  echo "$MEASURE_NICE" >/proc/self/autogroup || echo "$measure_name: could not raise the session group" >&2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
game=$(realpath "${1:-$root/build/tobo/tamsi}")
wad=$(realpath "${2:-$(dirname "$game")/../data.wad}")
for tool in xvfb-run python3; do
  command -v "$tool" >/dev/null || { echo "$measure_name: '$tool' is not installed (scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$game" ] || { echo "$measure_name: no game at $game; build first" >&2; exit 1; }
[ -f "$wad" ] || { echo "$measure_name: no archive at $wad" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game"
cp "$wad" "$work/game/data.wad"
export SDL_AUDIODRIVER=dummy KVX_NO_MESSAGE_BOX=1

measure_xvfb() {
  ${MEASURE_NICE:+nice -n "$MEASURE_NICE"} xvfb-run -a -s "-screen 0 800x600x24" python3 "$@"
}
