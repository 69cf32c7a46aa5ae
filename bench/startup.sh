#!/usr/bin/env bash
# Start of the program against the floor, side by side on one X server:
# `torq --screenshot` on a demo San Andreas folder (start, first car drawn,
# picture written) and torq-bench-qt-gl-program (bench/floor/qt_gl_program.cpp:
# a Qt program whose one OpenGL widget clears, grabs itself after its first
# frame and exits, writing nothing), both at the same window size, started one after the
# other RUNS times (default 10) on one Xvfb. Prints the minimum and the
# median of each in milliseconds (the machine is shared: the minimum is the
# least disturbed run), the ratio of the minimums, the target (1.5) and met.
# Usage: bench/startup.sh [build-folder]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-10}
target=1.5

cmake --build "$build" -j2 --target torq torq-cli torq-bench-qt-gl-program >/dev/null
torq=$build/torq/app/torq
floor=$build/bench/torq-bench-qt-gl-program

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
"$build/torq/cli/torq-cli" demo "$tmp/game" --game sa >/dev/null
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR=$tmp/runtime

# One X server for both, on the first free display it finds.
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 display <"$tmp/display" || { echo "startup: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display

ms_since() { echo $(((${EPOCHREALTIME/./} - ${1/./}) / 1000)); }
torq_ms=()
floor_ms=()
for ((i = 0; i < runs; ++i)); do
  t=$EPOCHREALTIME
  "$floor" 800 600
  floor_ms+=("$(ms_since "$t")")
  t=$EPOCHREALTIME
  "$torq" --game "$tmp/game" --screenshot "$tmp/torq.png" --size 800x600 >/dev/null
  torq_ms+=("$(ms_since "$t")")
done

stats() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[1], v[int((NR + 1) / 2)] }'; }
read -r torq_min torq_med < <(stats "${torq_ms[@]}")
read -r floor_min floor_med < <(stats "${floor_ms[@]}")
awk -v t="$torq_min" -v tm="$torq_med" -v f="$floor_min" -v fm="$floor_med" -v target="$target" -v runs="$runs" 'BEGIN {
  x = t / f
  printf "startup: runs=%d torq_screenshot_ms=%d torq_med=%d floor_ms=%d floor_med=%d x_floor=%.2f target=%.1f met=%d\n",
    runs, t, tm, f, fm, x, target, (x <= target) ? 1 : 0
}'
