#!/usr/bin/env bash
# Sets up everything and starts Velora on a generated data root with a few sample clips.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
source ./scripts/start-audio.sh
build=${VELORA_BUILD_DIR:-build}
mkdir -p run
"$build/tools/velora-make-dataroot" "$PWD/run/programdata" >/dev/null
./scripts/make-sample-clips.sh "$PWD/run/clips"
export PROGRAMDATA="$PWD/run/programdata"
echo "Data root: $PROGRAMDATA/Zentarine"
echo "Sample clips: $PWD/run/clips"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: starting Velora under Xvfb, a virtual X server (nothing will be visible; stop it with Ctrl+C)."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/app/Velora" "$@"
fi
exec "$build/app/Velora" "$@"
