#!/bin/sh
# Builds the movie parser fuzz target with libFuzzer and AddressSanitizer
# and runs it for a bounded time.
#   tests/fuzz/run_movie_fuzz.sh [SECONDS] [extra libFuzzer options...]
# The build goes to build-fuzz/ (outside git); new corpus entries are kept
# in build-fuzz/corpus_movie, seeded from tests/fuzz/corpus_movie.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-120}
[ $# -gt 0 ] && shift
out="$root/build-fuzz"
mkdir -p "$out/corpus_movie"
cp -n "$here"/corpus_movie/* "$out/corpus_movie/" 2>/dev/null || true
lib="$root/libKVX"
${CXX:-clang++} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$lib/base" -I"$lib/resources" -I"$lib/render" -I"$lib/movies" -isystem /usr/include/SDL \
    "$here/movie_parse_fuzz.cpp" "$here/fuzz_support.cpp" \
    "$lib/movies/movie.cpp" "$lib/movies/movie_parse.cpp" "$lib/base/dyn_array.cpp" "$lib/base/text.cpp" \
    "$lib/base/hash.cpp" \
    -o "$out/movie_parse_fuzz"
cd "$out"
exec ./movie_parse_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -dict="$here/movie.dict" "$@" corpus_movie
