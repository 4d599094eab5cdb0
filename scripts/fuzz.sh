#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in their own build folder (only what the targets need), runs each
# over its committed corpus, then fuzzes each for VELORA_FUZZ_SECONDS (30) and prints its
# executions and coverage. New inputs stay in the build folder; a crash fails the run and leaves
# its input there. Skipped when clang is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: fuzz targets skipped."
  exit 0
fi
build=${VELORA_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${VELORA_FUZZ_SECONDS:-30}
# libFuzzer runs one thread a target: one target a core.
jobs=${VELORA_FUZZ_JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_FUZZ=ON "$@" >/dev/null
cmake --build "$build" --target velora_fuzzers

# An allocation that cannot be had returns null, as from the system's allocator: Qt then throws.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
work="$build/fuzz-runs"
rm -rf "$work"
mkdir -p "$work"

run_target() {
  local name=$1 program="$build/fuzz/fuzz_$1" corpus="fuzz/corpus/$1" dir="$work/$1"
  mkdir -p "$dir/new" "$dir/artifacts"
  if ! "$program" -runs=0 "$corpus" >"$dir/replay.log" 2>&1; then
    echo "$name: FAILED on its corpus (see $dir/replay.log)"
    return 1
  fi
  if ! "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/" "$dir/new" "$corpus" >"$dir/fuzz.log" 2>&1; then
    echo "$name: FOUND a fault (see $dir/fuzz.log and $dir/artifacts/)"
    return 1
  fi
  local runs coverage features
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/fuzz.log")
  coverage=$(grep -o 'cov: [0-9]*' "$dir/fuzz.log" | tail -1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$dir/fuzz.log" | tail -1 | cut -d' ' -f2)
  echo "$name: ${runs:-0} executions in ${seconds} s, coverage ${coverage:-0} edges, ${features:-0} features"
}
export -f run_target
export build seconds work

targets=$(ls fuzz/corpus)
status=0
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_target {}' || status=1
exit $status
