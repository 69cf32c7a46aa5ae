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
# Start of torq against a minimal Qt OpenGL program, on an X server of its own.
if [[ -x build/torq/app/torq ]] && command -v Xvfb >/dev/null; then
  echo "bench: startup.sh"
  bash bench/startup.sh build
fi
