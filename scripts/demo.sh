#!/bin/bash
# Renders the built-in demo phrase through the plug-in, loaded by the host program as a host would.
set -euo pipefail
BUILD=${1:-build}
HOST="$BUILD/host/zelvo-host"
OUT=${ZELVO_DEMO_OUT:-$BUILD/demo.wav}
if [ -x "$HOST" ]; then
  "$HOST" render -o "$OUT"
  echo "Wrote $OUT"
else
  # Until the host program exists: show the configuration file the core writes for a new user.
  TMP=$(mktemp -d)
  APPDATA="$TMP/appdata" LOCALAPPDATA="$TMP/local" "$BUILD/tools/zelvo-config-demo"
  rm -rf "$TMP"
fi
