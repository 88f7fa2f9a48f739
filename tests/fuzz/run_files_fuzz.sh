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
root=$(cd "$here/../.." && pwd)
seconds=${1:-120}
[ $# -gt 0 ] && shift
out="$root/build-fuzz"
mkdir -p "$out"
# The engine's sources by name wherever its folders put them; every engine
# folder is on the include path, as the build has it.
src() { find "$root/libKVX" -name "$1" | head -n 1; }
includes=$(find "$root/libKVX" -type d | sed 's/^/-I/')
build() {
    name=$1
    shift
    # shellcheck disable=SC2086
    ${CXX:-clang++} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        $includes -I"$root/tobo" -isystem /usr/include/SDL \
        "$here/$name.cpp" "$here/fuzz_support.cpp" "$here/files_fuzz_support.cpp" "$@" \
        "$(src platform.cpp)" "$(src settings.cpp)" "$(src identity.cpp)" "$(src text.cpp)" "$(src hash.cpp)" "$(src dyn_array.cpp)" \
        -lSDL -o "$out/$name"
}
build prefs_read_fuzz "$root/tobo/files/prefs.cpp"
build highscores_read_fuzz "$root/tobo/files/highscores.cpp"
build save_read_fuzz "$root/tobo/files/save.cpp" "$root/tobo/files/prefs.cpp" "$root/tobo/play/game_state.cpp"
for target in prefs highscores save; do
    mkdir -p "$out/corpus_$target"
    cp -n "$here/corpus_$target"/* "$out/corpus_$target/" 2>/dev/null || true
    (cd "$out" && ./"${target}_read_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
        "$@" "corpus_$target")
done
