#!/usr/bin/env bash
# Writes a few short sample clips into the given folder (skips those already there).
set -euo pipefail
out=${1:?usage: make-sample-clips.sh <folder>}
mkdir -p "$out"
make_clip() {
  local name=$1; shift
  [ -f "$out/$name" ] || ffmpeg -hide_banner -loglevel error -y "$@" "$out/$name"
}
make_clip street-h264.mp4 -f lavfi -i testsrc2=size=1280x720:rate=25:duration=6 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=6 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest
make_clip colours-prores.mov -f lavfi -i smptehdbars=size=960x540:rate=24:duration=4 \
  -f lavfi -i sine=frequency=220:sample_rate=48000:duration=4 -c:v prores_ks -profile:v 2 -c:a pcm_s16le -shortest
make_clip gradient-mjpeg.avi -f lavfi -i "gradients=size=640x360:rate=30:duration=3" -c:v mjpeg -pix_fmt yuvj422p
