#!/bin/bash
# Renders the built-in demo phrase through the plug-in, loaded by the host program as a host would.
set -euo pipefail
BUILD=${1:-build}
HOST="$BUILD/host/zelvo-host"
OUT=${ZELVO_DEMO_OUT:-$BUILD/demo.wav}
if [ ! -x "$HOST" ]; then
  echo "demo: $HOST is missing; build first (make build)" >&2
  exit 1
fi
"$HOST" render -o "$OUT"
echo "demo: listen to $OUT; to play live with a MIDI keyboard: $HOST play --connect (needs a JACK server: jackd -d alsa, or PipeWire's JACK)"
