#!/bin/sh
# Builds the movie parser fuzz target with libFuzzer and AddressSanitizer
# and runs it for a bounded time.
#   tests/fuzz/run_movie_fuzz.sh [SECONDS] [extra libFuzzer options...]
# The build goes to build-fuzz/ (outside git); new corpus entries are kept
# in build-fuzz/corpus_movie, seeded from tests/fuzz/corpus_movie.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-120}
[ $# -gt 0 ] && shift
# shellcheck source=fuzz_common.sh
. "$here/fuzz_common.sh"
fuzz_build movie_parse_fuzz "$here/movie_parse_fuzz.cpp" "$here/fuzz_support.cpp" \
    "$(engine movie.cpp)" "$(engine movie_parse.cpp)" "$(engine dyn_array.cpp)" "$(engine text.cpp)" "$(engine hash.cpp)"
fuzz_run movie_parse_fuzz movie 4096 -dict="$here/movie.dict" "$@"
