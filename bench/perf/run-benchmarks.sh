#!/usr/bin/env bash
# Runs every benchmark of bench/ from one release build, one after the other, each case three
# times (docs/PERFORMANCE.md quotes the medians), and keeps each program's output in OUT-DIR.
# Usage: bench/perf/run-benchmarks.sh [BUILD-DIR [OUT-DIR]]
set -euo pipefail
build="${1:-build/release}"
out="${2:-$build/bench-results}"
mkdir -p "$out"
for program in "$build"/bench/*/*_bench; do
  name="$(basename "$program")"
  echo "== $name" >&2
  "$program" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json | tee "$out/$name.txt"
done
