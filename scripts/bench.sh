#!/bin/bash
# Runs every benchmark binary the build produced, pinned to one core (BENCH_CPU, default 0), and
# reports medians of BENCH_REPETITIONS runs (default 3). The load is printed first: figures from a
# busy machine are only comparable with the load they were taken under.
set -euo pipefail
BUILD=${1:-build}
CPU=${BENCH_CPU:-0}
REPS=${BENCH_REPETITIONS:-3}
PIN=()
command -v taskset >/dev/null && PIN=(taskset -c "$CPU")
echo "load: $(uptime)"
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] && "${PIN[@]}" "$b" --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
    ${BENCH_FILTER:+--benchmark_filter="$BENCH_FILTER"}
done
