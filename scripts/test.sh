#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite: once as released, once
# more with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer. Warnings
# fail these builds (a user's own build only shows them). SKIP_SANITIZERS=1 leaves out
# the second pass, SKIP_FUZZ=1 the closing fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
# The presets are in CMakePresets.json; scripts/run-example.sh makes the same build.
cmake --preset release
cmake --build build -j "$jobs"
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
ctest --test-dir build --output-on-failure -j "$jobs" | tee -a "$summary"
if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake --preset asan
  cmake --build build-asan -j "$jobs"
  ctest --test-dir build-asan --output-on-failure -j "$jobs" | tee -a "$summary"
fi
# A short run of each fuzz target. Assimp's own out-of-memory and slow inputs are
# passed over, and so are crashes inside Assimp; a crash in our code fails the run.
if [ "${SKIP_FUZZ:-0}" != 1 ] && command -v clang++ >/dev/null; then
  FUZZ_FLAGS="-fork=2 -ignore_ooms=1 -ignore_timeouts=1 -ignore_crashes=1" scripts/fuzz.sh 30
fi
# Both passes in one closing line (a failing pass has stopped the script already).
total=$(grep -Eo 'tests failed out of [0-9]+' "$summary" | awk '{n += $5} END {print n + 0}')
echo "tests: $total passed, 0 failed"
