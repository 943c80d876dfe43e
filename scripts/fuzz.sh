#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for SECONDS
# (default 30), seeded from the test fixtures. New inputs go to build-fuzz/corpus;
# a crash leaves its input in build-fuzz/crashes. A crash fails the script when the
# first frame of its stack outside the sanitizer runtime, libc, the C++ runtime and
# libFuzzer lies in our code; one inside Debian's Assimp, or one that leaves no stack
# to place it, is listed only; libFuzzer's out-of-memory and timeout reports pass. The
# model folders that crashed runs leave in /dev/shm are removed. FUZZ_FLAGS adds
# libFuzzer flags (e.g. "-fork=4 -ignore_ooms=1 -ignore_timeouts=1" for long
# runs). FUZZ_PLANT_CRASH=1 builds, in build-fuzz-planted, a crash into the model
# import of every mesh with faces (OSGEXPORT_PLANT_CRASH), to show that the script
# then fails. FUZZ_BUILD_DIR names another build folder. Warnings fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
root=$PWD
plant=OFF
[ "${FUZZ_PLANT_CRASH:-0}" = 1 ] && plant=ON
default_build="build-fuzz"
[ "$plant" = ON ] && default_build="build-fuzz-planted"
build=${FUZZ_BUILD_DIR:-$default_build}
case $build in /*) ;; *) build=$root/$build ;; esac
jobs=${FUZZ_JOBS:-$(nproc)}

# Each import/export fuzz process keeps its model folder in /dev/shm, with a ".lock"
# it holds while it lives; a crashed process leaves the folder behind. Removes the
# folders whose lock is free, and those without a lock that are over a minute old
# (from builds before the lock); a live run's folder stays.
sweep() {
  local dir
  for dir in /dev/shm/osgexport-fuzz-*; do
    [ -d "$dir" ] || continue
    if [ -e "$dir/.lock" ]; then
      flock -n "$dir/.lock" rm -rf "$dir" 2>/dev/null || true
    elif [ -n "$(find "$dir" -maxdepth 0 -mmin +1 2>/dev/null)" ]; then
      rm -rf "$dir"
    fi
  done
}
sweep
trap sweep EXIT

cmake --preset fuzz -B "$build" -DOSGEXPORT_PLANT_CRASH=$plant >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_options fuzz_import_export fuzz_maya_ascii fuzz_obj fuzz_mtl

# Seeds: the model fixtures, each behind the byte that picks its importer (the index of its
# extension in fuzz_import_export.cpp's list) with the high bit set to triangulate,
# option texts, and the Maya ASCII fixtures as they are.
seeds=$build/seeds
run=$build/run
crashes=$build/crashes
rm -rf "$seeds" "$run" && mkdir -p "$seeds/options" "$seeds/import_export" "$seeds/maya_ascii" "$seeds/obj" "$seeds/mtl" "$crashes" "$run"
mkdir -p "$build/corpus/options" "$build/corpus/import_export" "$build/corpus/maya_ascii" "$build/corpus/obj" "$build/corpus/mtl"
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
cp tests/tools/models/*.ma "$seeds/maya_ascii/"
cp tests/tools/models/*.obj "$seeds/obj/"
cp tests/tools/models/*.mtl "$seeds/mtl/"
# The targets run in $run: the files the Maya ASCII seeds reference are found there.
cp tests/tools/models/referenced_*.ma "$run/"

# Every frame names its module last, in brackets, so that a crash is placed by the
# library it happens in whether or not that library has debugging information.
# UndefinedBehaviorSanitizer prints no stack unless asked.
symbolizer=$(command -v llvm-symbolizer || command -v "llvm-symbolizer-$(clang++ -dumpversion | cut -d. -f1)" || true)
[ -n "$symbolizer" ] || { echo "fuzz.sh needs llvm-symbolizer to tell where a crash happens" >&2; exit 1; }
frames="stack_trace_format='    #%n %p %F %L [%m]':external_symbolizer_path=$symbolizer"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}$frames"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}$frames:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"

# Reads sanitizer and libFuzzer reports and prints, for each crash, "assimp" or "ours"
# and the frame that places it: the first of its stack outside the sanitizer runtime,
# libc, the C++ runtime (also inlined from its headers), libFuzzer, and the libraries
# that Assimp alone pulls in (placed by their caller). Only a crash's own stack counts
# (not where its memory was allocated or freed), and every leak's. libFuzzer's
# out-of-memory (malloc limit, RSS) and timeout reports are not crashes and pass.
place() {
  awk '
    /ERROR: libFuzzer: (out-of-memory|timeout)/ { want = 0; next }
    /==[0-9]+== ?ERROR: |runtime error: |Sanitizer: CHECK failed|(Direct|Indirect) leak of / { want = 1; next }
    !/^ *#[0-9]+ 0x/ { next }
    want {
      module = ""
      if (match($0, /\[[^][]*\]$/)) module = substr($0, RSTART + 1, RLENGTH - 2)
      if (module ~ /(^|\/)libassimp\.so/) { print "assimp " $0; want = 0; next }
      if (module == "" || module ~ /<unknown module>|\(null\)/) next
      if (module ~ /(^|\/)(libc|libm|libpthread|libdl|librt|ld-linux[^\/]*|libstdc\+\+|libgcc_s)\.so/) next
      if (module ~ /(^|\/)(libz|libminizip|libdraco)\.so/) next
      if ($0 ~ /\/include\/c\+\+\/|\/compiler-rt\//) next
      if ($0 ~ / in (__asan|__lsan|__ubsan|__sanitizer|__interceptor_|fuzzer::|main |_start)/) next
      if ($0 ~ / in (malloc|calloc|realloc|free|posix_memalign|memalign|aligned_alloc|valloc|pvalloc|operator new|operator delete)(\[\])?[ (]/) next
      print "ours " $0; want = 0
    }'
}

status=0
for target in options import_export maya_ascii obj mtl; do
  echo "== fuzz_$target for ${seconds}s"
  (cd "$run" && "$build/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 -timeout=10 \
      -artifact_prefix="$crashes/$target-" ${FUZZ_FLAGS:-} "$build/corpus/$target" "$seeds/$target" 2>&1 |
      tee "$run/$target.log" | grep -E "^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+== ?ERROR|SUMMARY|INFO: exiting)|Sanitizer: CHECK failed|Done [0-9]+ runs|^#[0-9]+: cov") ||
    true  # the crash inputs it leaves are judged below
done
# Each crash input is run again to place it. A crash that leaves no stack to tell
# where it happened (it does not happen again, or the process dies without a report)
# is listed only.
known=0
for crash in "$crashes"/*-crash-* "$crashes"/*-leak-* "$crashes"/*-deadly-*; do
  [ -e "$crash" ] || continue
  target=$(basename "$crash"); target=${target%%-*}
  places=$( (cd "$run" && timeout 60 "$build/bin/fuzz_$target" -timeout=10 "$crash") 2>&1 | place || true)
  if printf '%s\n' "$places" | grep -q '^ours '; then
    echo "crash in our code: $crash"
    printf '%s\n' "$places" | sed -n 's/^ours  */  /p'
    status=1
  elif [ -n "$places" ]; then
    known=$((known + 1))
    echo "crash inside Assimp (listed, not fatal): $crash"
    printf '%s\n' "$places" | sed -n '1s/^assimp  */  /p'
  else
    echo "no stack to place the crash: $crash"
  fi
done
# The stacks the runs printed themselves (a crash that stopped a run, or one a fork
# job reported) are placed the same way.
for target in options import_export maya_ascii obj mtl; do
  ours=$(place <"$run/$target.log" | sed -n 's/^ours  */  /p')
  if [ -n "$ours" ]; then
    echo "crash in our code, as fuzz_$target printed it:"
    printf '%s\n' "$ours" | head -20
    status=1
  fi
done
if [ "$known" -gt 0 ]; then
  echo "$known crash inputs fail inside Assimp itself, not in our code; they do not fail this run and are kept in $crashes"
fi
[ "$status" -ne 0 ] && echo "crashes in our code fail this run; their inputs are kept in $crashes (replay one with $build/bin/fuzz_TARGET FILE)"
rm -f "$run"/fuzz_maya_ascii-*.ma  # each process's input file
exit $status
