#!/usr/bin/env bash
# Starts a PulseAudio server with a null sink (48 kHz stereo) for this user, once.
# Source it: it exports XDG_RUNTIME_DIR so that clients find the server.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
if ! pactl info >/dev/null 2>&1; then
  pulseaudio --daemonize=yes --system=false --exit-idle-time=-1 --disallow-exit -n \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=nullsink rate=48000 channels=2" >/dev/null 2>&1 || true
  for _ in $(seq 25); do pactl info >/dev/null 2>&1 && break; sleep 0.2; done
  pactl set-default-sink nullsink >/dev/null 2>&1 || true
fi
# A recorder on the monitor keeps the null sink consuming in real time; without it the sound
# tests' clocks run otherwise, so it is started again whenever it is gone.
if ! pgrep -u "$(id -u)" -f "parec -d nullsink.monitor" >/dev/null 2>&1; then
  (parec -d nullsink.monitor --latency-msec=20 --raw >/dev/null 2>&1 &)
fi
