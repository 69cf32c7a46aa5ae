#!/usr/bin/env bash
# Runs every benchmark once, briefly (pass BENCH_MIN_TIME for longer runs).
set -euo pipefail
cd "$(dirname "$0")/.."
min_time="${BENCH_MIN_TIME:-0.05}"
shopt -s nullglob
for b in build/bench/bench_*; do
  [[ -x "$b" && -f "$b" ]] || continue
  echo "bench: $(basename "$b")"
  "$b" --benchmark_min_time="$min_time"
done
