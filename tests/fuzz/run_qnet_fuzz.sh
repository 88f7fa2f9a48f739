#!/bin/sh
# Builds the fuzz target of the online board's reply handling (reply body ->
# fields -> board rows) with libFuzzer, AddressSanitizer and UBSan and runs
# it for a bounded time.
#   tests/fuzz/run_qnet_fuzz.sh [SECONDS] [extra libFuzzer options...]
# The build goes to build-fuzz/ (outside git); new corpus entries are kept in
# build-fuzz/corpus_qnet, seeded from tests/fuzz/corpus_qnet.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-120}
[ $# -gt 0 ] && shift
out="$root/build-fuzz"
mkdir -p "$out/corpus_qnet"
cp -n "$here"/corpus_qnet/* "$out/corpus_qnet/" 2>/dev/null || true
engine() { find "$root/libKVX" -name "$1" | head -n 1; }
includes=$(find "$root/libKVX" -type d | sed 's/^/-I/')
# shellcheck disable=SC2086
${CXX:-clang++} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    $includes -I"$root/tobo" -isystem /usr/include/SDL \
    "$here/qnet_reply_fuzz.cpp" "$here/fuzz_support.cpp" "$root/tobo/screens/qnet_rows.cpp" \
    "$(engine qnet.cpp)" "$(engine qnet_codec.cpp)" "$(engine identity.cpp)" "$(engine text.cpp)" \
    "$(engine hash.cpp)" "$(engine dyn_array.cpp)" \
    -lcurl -o "$out/qnet_reply_fuzz"
cd "$out"
exec ./qnet_reply_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=10 -dict="$here/qnet.dict" "$@" corpus_qnet
