#!/bin/sh
# Builds one of the fuzz targets over the game's data readers with libFuzzer
# and AddressSanitizer and runs it for a bounded time.
#   tests/fuzz/run_play_fuzz.sh level|palette|levelc [SECONDS] [extra libFuzzer options...]
#     level    the level file reader (level_load over an archive entry)
#     palette  the brick palette reader (palette_parse)
#     levelc   the level source compiler, with its decompile round trip
#     replay   the replay file reader (replay_decode), with its encode round trip
# The build goes to build-fuzz/ (outside git); new corpus entries are kept
# in build-fuzz/corpus_TARGET, seeded from tests/fuzz/corpus_TARGET.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
target=${1:?"usage: $0 level|palette|levelc|replay [SECONDS] [libFuzzer options...]"}
shift
seconds=${1:-120}
[ $# -gt 0 ] && shift
# shellcheck source=fuzz_common.sh
. "$here/fuzz_common.sh"

common="$(engine wad.cpp) $(engine dyn_array.cpp) $(engine pool.cpp) $(engine text.cpp) $(engine platform.cpp)
        $(engine identity.cpp)
        $here/play_fuzz_support.cpp"
case "$target" in
    level)   sources="$here/level_fuzz.cpp $root/tobo/play/level.cpp" ;;
    palette) sources="$here/palette_fuzz.cpp $root/tobo/play/tobo-palette.cpp" ;;
    levelc)  sources="$here/levelc_fuzz.cpp $root/tools/levelc/level_text.cpp $root/tobo/play/level.cpp" ;;
    replay)  sources="$here/replay_fuzz.cpp $root/tobo/play/replay.cpp $root/tobo/play/level.cpp
                      $root/tobo/play/game_state.cpp" ;;
    *) echo "$0: unknown target $target (level, palette, levelc or replay)" >&2; exit 2 ;;
esac
# shellcheck disable=SC2086
fuzz_build "${target}_fuzz" -I"$root/tools/levelc" -I"$here" $sources $common -lSDL -lpcre2-8
dict=""
[ -f "$here/$target.dict" ] && dict="-dict=$here/$target.dict"
# shellcheck disable=SC2086
fuzz_run "${target}_fuzz" "$target" 12000 $dict "$@"
