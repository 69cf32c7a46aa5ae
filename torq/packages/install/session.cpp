#include "torq/packages/install/session.h"

#include "torq/core/text.h"
#include "torq/packages/install/backups.h"

namespace torq::install {

Session::Session(GameFolder game_folder, fs::path temp)
    : game(std::move(game_folder)),
      temp_folder(std::move(temp)),
      // Nothing is drawn: the decoded textures are never uploaded.
      context{game, temp_folder, true, {}} {
  state.game_kind = game.detect_game_kind();
}

catalogue::ReloadReport Session::reload(const ProgressSink& sink) {
  return catalogue::reload_catalogue(state, context, sink);
}

bool Session::select_model(catalogue::ListKind list, std::string_view name) {
  state.box_cars.visible = list == catalogue::ListKind::cars;
  state.box_weap.visible = list == catalogue::ListKind::weap;
  state.box_peds.visible = list == catalogue::ListKind::peds;
  state.active_list = list;
  catalogue::TListBox& box = state.list(list);
  box.item_index = -1;
  for (std::size_t i = 0; i < box.items.size(); ++i) {
    if (iequals(line_model_name(box.items[i]), name)) {
      box.item_index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

}  // namespace torq::install
