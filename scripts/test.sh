#!/usr/bin/env bash
# Sets up everything, builds, and runs the whole test suite; then builds the quick non-GL tests
# (CTest label "sanitize") again with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
# in their own build folder and runs them there; last, with clang installed, the fuzz targets
# over their corpora and for 30 s each (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh -DVELORA_WERROR=ON
source ./scripts/start-audio.sh
build=${VELORA_BUILD_DIR:-build}
jobs=$(nproc)
status=0
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@" || status=$?
else
  ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@" || status=$?
fi

asan=${VELORA_ASAN_BUILD_DIR:-build-asan}
# -O1 and line tables only, as the sanitizers advise: reports keep file and line, and the build
# takes half the time of -O2 -g with the tests no slower.
flags="-O1 -g1 -DNDEBUG"
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
mapfile -t sanitized < <(ctest --test-dir "$asan" -L sanitize -N | sed -n 's/^ *Test *#[0-9]*: //p')
if [ ${#sanitized[@]} -gt 0 ]; then
  # Only the programs it runs, not the whole tree.
  cmake --build "$asan" --target "${sanitized[@]}"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$asan" -L sanitize --output-on-failure -j"$jobs" || status=$?
fi
./scripts/fuzz.sh || status=$?
exit $status
