#!/usr/bin/env bash
# Sets up everything, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
source ./scripts/start-audio.sh
jobs=$(nproc)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j"$jobs" "$@"
fi
exec ctest --test-dir build --output-on-failure -j"$jobs" "$@"
