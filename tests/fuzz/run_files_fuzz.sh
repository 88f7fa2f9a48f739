#!/bin/sh
# Builds the fuzz targets of the game's file readers (preferences, high
# scores, and the save and career files) with libFuzzer and AddressSanitizer
# and runs each for a bounded time.
#   tests/fuzz/run_files_fuzz.sh [SECONDS] [extra libFuzzer options...]
# SECONDS (default 120) is per target.  The builds go to build-fuzz/
# (outside git); new corpus entries are kept in build-fuzz/corpus_prefs,
# build-fuzz/corpus_highscores and build-fuzz/corpus_save, seeded from
# tests/fuzz/ (a save input's first byte picks the reader: even the save,
# odd the career).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-120}
[ $# -gt 0 ] && shift
# shellcheck source=fuzz_common.sh
. "$here/fuzz_common.sh"
build() {
    name=$1
    shift
    fuzz_build "$name" "$here/$name.cpp" "$here/fuzz_support.cpp" "$here/files_fuzz_support.cpp" "$@" \
        "$(engine platform.cpp)" "$(engine settings.cpp)" "$(engine identity.cpp)" "$(engine text.cpp)" \
        "$(engine hash.cpp)" "$(engine dyn_array.cpp)" -lSDL
}
build prefs_read_fuzz "$root/tobo/files/prefs.cpp"
build highscores_read_fuzz "$root/tobo/files/highscores.cpp"
build save_read_fuzz "$root/tobo/files/save.cpp" "$root/tobo/files/prefs.cpp" "$root/tobo/play/game_state.cpp"
for target in prefs highscores save; do
    fuzz_run "${target}_read_fuzz" "$target" 65536 "$@"
done
