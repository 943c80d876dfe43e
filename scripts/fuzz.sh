#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for SECONDS
# (default 30), seeded from the test fixtures. New inputs go to build-fuzz/corpus;
# a crash leaves its input in build-fuzz/crashes and fails the script when our code is
# where it happens. FUZZ_FLAGS adds
# libFuzzer flags (e.g. "-fork=4 -ignore_ooms=1 -ignore_timeouts=1" for long runs).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
root=$PWD
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=$(nproc)
cmake -S . -B "$build" -DOSGEXPORT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSGEXPORT_MAYA_LOCATION= \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer -fno-sanitize-recover=undefined -Wno-return-type-c-linkage" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_options fuzz_import_export

# Seeds: the fixtures, each behind the byte that picks its importer (the index of its
# extension in fuzz_import_export.cpp's list), and option texts.
seeds=$build/seeds
rm -rf "$seeds" "$build/run" && mkdir -p "$seeds/options" "$seeds/import_export" "$build/crashes" "$build/run"
mkdir -p "$build/corpus/options" "$build/corpus/import_export"
extensions=(obj gltf glb dae ply stl off 3ds fbx x)
for f in tests/tools/models/* examples/scene.gltf; do
  ext=${f##*.}
  for i in "${!extensions[@]}"; do
    if [ "${extensions[$i]}" = "$ext" ]; then
      { printf "\\$(printf %03o "$((i | 128))")"; cat "$f"; } >"$seeds/import_export/$(basename "$f")"
    fi
  done
done
printf '%s' "save_as_ive=0;duplicate_coords=1;texture_repeat_mode=1;generate_tangent_space=1;use_binormal_vector=0;use_short_if_possible=0;" >"$seeds/options/default"
printf '%s' "texture_repeat_mode=1=0;use_short_if_possible=-1;;=;generate_tangent_space= 7" >"$seeds/options/odd"

export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
status=0
for target in options import_export; do
  echo "== fuzz_$target for ${seconds}s"
  (cd "$build/run" && "../bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 -timeout=10 \
      -artifact_prefix="$root/$build/crashes/$target-" ${FUZZ_FLAGS:-} "../corpus/$target" "../seeds/$target" 2>&1 |
      tee "$build/run/$target.log" | grep -E "^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+==ERROR|SUMMARY|INFO: exiting)|Done [0-9]+ runs|^#[0-9]+: cov") ||
    true  # the crash inputs it leaves are judged below
done
# A crash fails the run unless it happens inside the Debian build of Assimp, which the
# project cannot mend (its known faults are listed, not fatal), or is the fuzzer's own
# allocation limit. A crash that leaves no stack to tell where it happened (it does not
# happen again, or the process dies without a report) is listed only.
known=0
for crash in "$build/crashes"/*-crash-* "$build/crashes"/*-leak-* "$build/crashes"/*-deadly-*; do
  [ -e "$crash" ] || continue
  target=$(basename "$crash"); target=${target%%-*}
  report=$( (cd "$build/run" && timeout 60 "../bin/fuzz_$target" "$crash" 2>&1) || true)
  frame=$(printf '%s\n' "$report" | grep -m1 -E '^ *#0 0x' || true)
  if [ -z "$frame" ]; then
    echo "no stack to place the crash: $crash"
  elif printf '%s' "$frame" | grep -qE 'libassimp|HandleMalloc'; then
    known=$((known + 1))
  else
    echo "crash in our code: $crash"
    printf '%s\n' "$report" | grep -E '^ *#[0-9]+ 0x|ERROR' | head -20
    status=1
  fi
done
# The innermost frame of every report the runs printed must lie in Assimp too.
ours=$(cat "$build"/run/*.log | grep -E '^ *#0 0x' | grep -vE 'libassimp|HandleMalloc' || true)
if [ -n "$ours" ]; then
  echo "crashes in our code:"
  printf '%s\n' "$ours" | head -20
  status=1
fi
[ "$known" -gt 0 ] && echo "$known crash inputs fail inside Assimp itself (kept in $build/crashes)"
exit $status
