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
# A recorder on the monitor keeps the null sink consuming in real time; without it the sink
# plays in bursts about a second apart and the preview times its pictures by them. It is started
# again whenever this server has none (another runtime folder's server may have its own).
monitor=$(pactl list short sources 2>/dev/null | awk '$2 == "nullsink.monitor" { print $1 }')
if [ -n "$monitor" ] &&
  ! pactl list short source-outputs 2>/dev/null | awk -v m="$monitor" '$2 == m { found = 1 } END { exit !found }'; then
  (parec -d nullsink.monitor --latency-msec=20 --raw >/dev/null 2>&1 &)
  for _ in $(seq 25); do
    pactl list short source-outputs 2>/dev/null | awk -v m="$monitor" '$2 == m { found = 1 } END { exit !found }' && break
    sleep 0.2
  done
fi
