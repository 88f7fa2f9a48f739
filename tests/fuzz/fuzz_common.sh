# Shared by the tests/fuzz/run_*_fuzz.sh scripts, which source it after
# setting `here` to their own folder and `seconds` to the time per target.
# The builds go to build-fuzz/ (outside git); each target's corpus there is
# seeded from tests/fuzz/corpus_NAME and keeps what the runs find.
# shellcheck shell=sh disable=SC2154
root=$(cd "$here/../.." && pwd)
out="$root/build-fuzz"
mkdir -p "$out"
# The engine's sources by name wherever its layers keep them; every engine
# folder is on the include path, as the build has it.
engine() { find "$root/libKVX" -name "$1" | head -n 1; }
includes=$(find "$root/libKVX" -type d | sed 's/^/-I/')

# fuzz_build TARGET SOURCES... [LIBRARIES...]: build-fuzz/TARGET with
# libFuzzer, AddressSanitizer and UBSan.
fuzz_build() {
    fuzz_target=$1
    shift
    # shellcheck disable=SC2086
    ${CXX:-clang++} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        $includes -I"$root/tobo" -isystem /usr/include/SDL "$@" -o "$out/$fuzz_target"
}

# fuzz_run TARGET NAME MAX_LEN [libFuzzer options...]: runs build-fuzz/TARGET
# for $seconds on build-fuzz/corpus_NAME, seeded first.
fuzz_run() {
    fuzz_target=$1 fuzz_corpus=corpus_$2 fuzz_max_len=$3
    shift 3
    mkdir -p "$out/$fuzz_corpus"
    cp -n "$here/$fuzz_corpus"/* "$out/$fuzz_corpus/" 2>/dev/null || true
    (cd "$out" && "./$fuzz_target" -max_total_time="$seconds" -max_len="$fuzz_max_len" -timeout=10 "$@" "$fuzz_corpus")
}
