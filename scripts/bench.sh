#!/bin/bash
# Runs every benchmark binary the build produced.
set -euo pipefail
BUILD=${1:-build}
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] && "$b"
done
