#!/usr/bin/env bash
# The long run: the campaign played headless by the bot for a long time under
# AddressSanitizer and UndefinedBehaviorSanitizer, with memory in use sampled
# every minute.  It fails on any sanitizer error, on any game the watch saw a
# fault in (a stall, a ball at rest or outside the field), and on memory in
# use growing more than 1 MiB over what it was once the first level had been
# played.  Every picture and sound the game keeps once shown is loaded
# before the first game, so a picture first met late is not taken for
# growth, and the block pool's free blocks (kept for reuse: the busiest
# level so far) do not count as in use; what is left to grow is the tables
# that grow to a level's size and the tool's own table (a row a game).
# The levels go round area by area: level 0 of areas 0..14, then level 1 of
# each, and so on, so that every area is played early even when a round of
# all 120 takes longer than the run.  Games the bot did not finish are not
# failures here (the table shows them; autoplay's own runs judge the levels).
#
#   scripts/long_run.sh [MINUTES]      (default 60)
#
# Environment: BUILD_DIR (default build-asan) is a sanitizer build tree
# (cmake -DKVX_SANITIZE=ON) holding tools/autoplay/autoplay; it is configured
# and built when missing.  DATA_DIR (default BUILD_DIR) holds data.wad (the
# archive is the same in every build: build/ will do).  SKILL (default
# average), LEVELS (default the whole campaign in the order above),
# MEMORY_EVERY (default 60 seconds), MAX_GROWTH_KB (default 1024), OUT
# (default BUILD_DIR/long-run) for the log, the table and the replays.  CI runs a short version (ctest long_run_short): a minute
# over two levels (LEVELS="0-0 0-5", so that they are played more than once).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-60}
build=$(realpath -m "${BUILD_DIR:-$root/build-asan}")
data=$(realpath -m "${DATA_DIR:-$build}")
out=${OUT:-$build/long-run}
skill=${SKILL:-average}
if [ -n "${LEVELS:-}" ]; then
  levels=$LEVELS
else
  levels=$(for l in 0 1 2 3 4 5 6 7; do for a in $(seq 0 14); do printf '%s-%s ' "$a" "$l"; done; done)
fi
every=${MEMORY_EVERY:-60}
growth=${MAX_GROWTH_KB:-1024}

if [ ! -x "$build/tools/autoplay/autoplay" ] || [ ! -f "$data/data.wad" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$build" -G Ninja -DKVX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}"
  fi
  targets=(autoplay)
  [ -f "$data/data.wad" ] || targets+=(data_wad)
  cmake --build "$build" -j2 --target "${targets[@]}"
fi

mkdir -p "$out"
rm -f "$out"/replays/*.tvr
log=$out/long-run.log
echo "long run: $minutes minutes, $skill bot, memory every ${every}s, at most +${growth} KiB; levels: $levels"
start=$(date +%s)
status=0
# halt_on_error: the first sanitizer report ends the run with a failure.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:abort_on_error=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:fast_unwind_on_malloc=0} \
  "$build/tools/autoplay/autoplay" --data "$data" --skill "$skill" --seeds 1..1 --lives 3 --minutes 10 \
    --for-minutes "$minutes" --memory-every "$every" --max-growth-kb "$growth" \
    --replays "$out/replays" --csv "$out/games.csv" $levels >"$log" 2>&1 || status=$?
end=$(date +%s)

games=$(awk -F, 'NR > 1' "$out/games.csv" 2>/dev/null | wc -l)
sanitizer=$(grep -cE '^(==[0-9]+==ERROR|.*runtime error:|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer)' "$log" || true)
faults=$(awk -F, 'NR > 1 && ($11 + $12 + $13) > 0' "$out/games.csv" 2>/dev/null | wc -l)
unfinished=$(awk -F, 'NR > 1 && $4 != "finished"' "$out/games.csv" 2>/dev/null | wc -l)
levels_played=$(awk -F, 'NR > 1 { print $1 "-" $2 }' "$out/games.csv" 2>/dev/null | sort -u | wc -l)
grep -E '^(memory|peak resident)' "$log" | tail -n 4 || true
grep 'steps a second' "$log" || true
echo "games $games over $levels_played levels in $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s;" \
     "not finished $unfinished; faults $faults; sanitizer reports $sanitizer; autoplay status $status"
echo "log: $log"

# autoplay: 1 = some game failed (judged below by faults only), 3 = memory grew.
if [ "$sanitizer" -gt 0 ]; then
  echo "FAILED: sanitizer reports (see the log)"; exit 1
fi
if [ "$status" -eq 3 ]; then
  echo "FAILED: memory in use grew more than $growth KiB"; exit 1
fi
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
  echo "FAILED: autoplay ended with status $status"; tail -n 20 "$log"; exit 1
fi
if [ "$faults" -gt 0 ]; then
  echo "FAILED: $faults games with faults; replays in $out/replays"; exit 1
fi
echo "PASSED"
