/*
 * Wires a game folder and a temporary folder into the catalogue engine's context and state. It
 * reloads the catalogue on demand and selects a list entry by model name, as the main window
 * would.
 */
#include "torq/packages/install/session.h"

#include "torq/core/text.h"
#include "torq/packages/install/backups.h"

namespace torq::install {

Session::Session(GameFolder game_folder, fs::path temp)
    : game(std::move(game_folder)),
      temp_folder(std::move(temp)),
      // Nothing is drawn: the decoded textures are never uploaded.
      context{game, temp_folder, true, {}} {
  // Detected once here, so later package building uses this game kind without probing the folder
  // again.
  state.catalogue.game_kind = game.detect_game_kind();
}

catalogue::ReloadReport Session::reload(const ProgressSink& sink) {
  return catalogue::reload_catalogue(state, context, sink);
}

bool Session::select_model(catalogue::ListKind list, std::string_view name) {
  state.selection.shown_list = list;
  state.selection.active_list = list;
  int& selected = state.selection.line(list);
  // Reset first, so a failed search leaves the list with no selection.
  selected = -1;
  const std::vector<std::string>& lines = state.catalogue.lines(list);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (iequals(line_model_name(lines[i]), name)) {
      selected = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

}  // namespace torq::install
