#!/usr/bin/env bash
# Runs one test program with a private HOME, XDG folders, PROGRAMDATA and temporary folder, so
# that nothing touches the real user's files and tests running side by side share no scratch
# files (a profile download's zip is named by the profile alone). With --display it makes sure an
# X server is there (Xvfb); with --own-display it always starts one of its own, for tests that
# move the keyboard focus of whole windows, which other tests' windows on a shared server could
# take away.
set -u
mode=$1; shift
root=$(mktemp -d "${TMPDIR:-/tmp}/velora-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache" "$root/programdata" "$root/tmp"
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
       XDG_CACHE_HOME="$root/cache" PROGRAMDATA="$root/programdata" VELORA_TEST_ROOT="$root" \
       TMPDIR="$root/tmp"
unset XDG_DATA_DIRS XDG_CONFIG_DIRS
cd "$root"
if [ "$mode" = "--own-display" ] || { [ "$mode" = "--display" ] && [ -z "${DISPLAY:-}" ]; }; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
  exit $?
fi
[ "$mode" = "--plain" ] && [ -z "${DISPLAY:-}" ] && export QT_QPA_PLATFORM=offscreen
"$@"
