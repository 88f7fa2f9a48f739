#!/usr/bin/env bash
# Rebuilds data.wad from clean in an existing build folder and checks that
# the new archive is byte for byte the one it replaces.  Prints how long the
# clean data build took (wall clock and CPU), the machine's load before and
# after, and the archive's size; when the archives differ, the entries that
# differ.
#
#   scripts/data_rebuild_check.sh [BUILD_DIR]     (default: build)
#
# The folder must hold a built data.wad (and the tools the data build uses:
# the first build makes them).  Only the data is rebuilt: the staged tree
# (BUILD_DIR/data-stage) is moved aside, CMake runs again to write the pack
# step's manifest, and the target data_wad is built at -j2 under nice.  The
# old tree is kept until the comparison is done.  Exit status 0 when the
# archives are identical, 1 when they differ, 2 on a usage or build error.
set -euo pipefail

build=$(realpath -m "${1:-build}")
wad=$build/data.wad
[ -f "$wad" ] && [ -d "$build/data-stage" ] || {
  echo "data_rebuild_check: $wad or its data-stage is missing: build first" >&2
  exit 2
}
old=$(mktemp -d)
trap 'rm -rf "$old"' EXIT
mv "$build/data-stage" "$old/data-stage"
mv "$wad" "$old/data.wad"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s.%N)
times_before=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
if ! { cmake "$build" >/dev/null && nice -n 10 cmake --build "$build" -j2 --target data_wad >"$old/build.log" 2>&1; }; then
  tail -n 20 "$old/build.log" >&2
  echo "data_rebuild_check: the data build failed" >&2
  exit 2
fi
end=$(date +%s.%N)
# CPU time of the build's processes (children of this shell), in clock ticks.
ticks=$(getconf CLK_TCK)
cpu=$(awk -v t="$times_before" -v k="$ticks" '{ printf "%.0f", ($14 + $15 + $16 + $17 - t) / k }' /proc/$$/stat)
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v s="$start" -v e="$end" -v c="$cpu" \
  'BEGIN { w = e - s; printf "clean data build: %dm%02ds wall, %dm%02ds CPU\n", w / 60, w % 60, c / 60, c % 60 }'
echo "data.wad: $(stat -c %s "$wad") bytes"

if cmp -s "$wad" "$old/data.wad"; then
  echo "identical: the rebuilt archive is byte for byte the old one"
  exit 0
fi
echo "DIFFERENT: the rebuilt archive is not the old one; entries that differ:"
diff -rq "$old/data-stage/wad" "$build/data-stage/wad" | sed "s|$old/data-stage/wad/||; s|$build/data-stage/wad/||" || true
exit 1
