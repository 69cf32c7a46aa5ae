#!/usr/bin/env bash
# Makes the pictures of the player's guide (docs/guide.md) from the current
# build and writes them to docs/pictures/:
#   torq-main.png        torq's main window (torq --screenshot) on a demo
#                        Vice City folder
#   torq-details.png     its model details window (torq --screenshot --details)
#   torq-cli-render.png  a demo car drawn by torq-cli render
#   povcam-menu.png      povcam's settings menu (povcam-sim --picture) in the
#                        example script povcam/sim/examples/menu_picture.json
# Builds the three programs first (configuring build/ when it is not there).
# torq needs a display: without one the script runs it under xvfb-run.
# Usage: scripts/make-docs-pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out="$root/docs/pictures"

if [[ ! -f build/build.ninja ]]; then
  bash scripts/build.sh
else
  cmake --build build -j"$(nproc)" --target torq torq-cli povcam-sim
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

torq_cli="$root/build/torq/cli/torq-cli"
"$torq_cli" demo "$tmp/vc" --game vc >/dev/null

display=()
if [[ -z "${DISPLAY:-}" ]]; then display=(xvfb-run -a); fi
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
"${display[@]}" build/torq/app/torq --game "$tmp/vc" --screenshot "$out/torq-main.png" --select cars cheetah >/dev/null
"${display[@]}" build/torq/app/torq --game "$tmp/vc" --screenshot "$out/torq-details.png" --details \
  --select cars cheetah >/dev/null
"$torq_cli" --game "$tmp/vc" render cars cheetah -o "$out/torq-cli-render.png" \
  --size 640x400 --yaw -40 --pitch 345 >/dev/null
echo "make-docs-pictures: torq-main.png, torq-details.png, torq-cli-render.png"

# In the script's frame 2 the menu is open with every kind of control in view.
sim="$root/build/povcam/povcam-sim"
mkdir "$tmp/game"
(cd "$tmp/game" &&
  "$sim" --script "$root/povcam/sim/examples/menu_picture.json" --picture 2 "$out/povcam-menu.png" >/dev/null)
echo "make-docs-pictures: povcam-menu.png"
