#!/bin/sh
# Builds the fuzz target of the online board's reply handling (reply body ->
# fields -> board rows) with libFuzzer, AddressSanitizer and UBSan and runs
# it for a bounded time.
#   tests/fuzz/run_qnet_fuzz.sh [SECONDS] [extra libFuzzer options...]
# The build goes to build-fuzz/ (outside git); new corpus entries are kept in
# build-fuzz/corpus_qnet, seeded from tests/fuzz/corpus_qnet.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-120}
[ $# -gt 0 ] && shift
# shellcheck source=fuzz_common.sh
. "$here/fuzz_common.sh"
fuzz_build qnet_reply_fuzz "$here/qnet_reply_fuzz.cpp" "$here/fuzz_support.cpp" "$root/tobo/screens/qnet_rows.cpp" \
    "$(engine qnet.cpp)" "$(engine qnet_codec.cpp)" "$(engine identity.cpp)" "$(engine text.cpp)" \
    "$(engine hash.cpp)" "$(engine dyn_array.cpp)" "$(engine curl_lib.cpp)" "$(engine settings.cpp)" -ldl
fuzz_run qnet_reply_fuzz qnet 8192 -dict="$here/qnet.dict" "$@"
