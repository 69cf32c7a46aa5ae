#!/usr/bin/env bash
# The main job: install, build, write demo game folders for the three games,
# run torq-cli on them, and show the torq program on them. Without a display
# the program runs under xvfb-run and saves a screenshot of its main window
# for each game (cars list shown, first car selected); with a display it
# also starts on the Vice City folder for you to use.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

cli=build/torq/cli/torq-cli
torq=build/torq/app/torq
demo=build/demo-game
shots=build/screenshots
rm -rf "$demo"
mkdir -p "$shots"
for game in gta3 vc sa; do
  "$cli" demo "$demo/$game" --game "$game"
  echo "== $game: detect"
  "$cli" --game "$demo/$game" detect
  echo "== $game: archive"
  "$cli" img list "$demo/$game/models/gta3.img"
done

# Qt wants a private runtime folder.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
run_gui=()
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  run_gui=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi

echo "== screenshots of the main window"
for game in gta3 vc sa; do
  "${run_gui[@]}" "$torq" --game "$demo/$game" --screenshot "$shots/torq-$game.png"
done

if ((${#run_gui[@]} == 0)); then
  echo "== starting torq on $demo/vc (close the window to end)"
  "$torq" --game "$demo/vc"
fi
