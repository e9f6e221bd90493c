#!/bin/bash
# Runs the credential store's Secret Service tests against a real daemon: a private session bus and a
# keyring daemon unlocked with a throwaway password, in a throwaway home, gone when the test ends.
set -euo pipefail
TEST_BINARY="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/run" && chmod 700 "$WORK/run"
export HOME="$WORK" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
exec dbus-run-session -- bash -c '
  printf "zelvo-test-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  ZELVO_REQUIRE_SECRET_SERVICE=1 "$0" --gtest_filter="SecretServiceBackend.RoundTrip*"' "$TEST_BINARY"
