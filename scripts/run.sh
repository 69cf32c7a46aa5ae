#!/usr/bin/env bash
# The main job: install, build, write a demo game folder and run torq-cli on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

cli=build/torq/cli/torq-cli
demo=build/demo-game
rm -rf "$demo"
for game in gta3 vc sa; do
  "$cli" demo "$demo/$game" --game "$game"
  echo "== $game: detect"
  "$cli" --game "$demo/$game" detect
  echo "== $game: archive"
  "$cli" img list "$demo/$game/models/gta3.img"
done
