// The catalogue engine's state: what the reload read from the game folder
// (GameCatalogue) and what the model selection chose and loaded from it
// (Selection). The viewer, the details window, the package actions and
// torq-cli read it. Owned by the caller (the windows' session, a command, a
// test); nothing here is program-wide.
//
// Models and dictionaries are shared and read-only once loaded: a step that
// loads one makes a new object and replaces the pointer, so a copy of the
// state (the reload's, on another thread) can hold the same objects safely.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "torq/gamedata/gamefolder.h"
#include "torq/catalogue/catalogue.h"

namespace torq::img {
class ImgArchive;
}

namespace torq {
class DffModel;
class TextureDictionary;
}  // namespace torq

namespace torq::catalogue {

// The three entry lists: vehicles, weapons, pedestrians.
enum class ListKind { cars, weap, peds };

// What a catalogue reload reads from the game folder, as one value.
struct GameCatalogue {
  int game_kind = kNoGame;
  Tdefaultidefile ide;
  Tcarcolsfile car_colours;
  std::shared_ptr<const DffModel> wheels_dff;
  std::shared_ptr<const TextureDictionary> wheels_txd;
  std::shared_ptr<const TextureDictionary> vehicle_txd;
  bool has_vehicle_txd = false;

  // The archive as the reload opened it (directory only; none when it
  // could not be opened). Selections look entries up and export them
  // through it without opening it again.
  std::shared_ptr<img::ImgArchive> archive;

  // The lines of the three lists (weapons in reverse catalogue order) and
  // of the objects section.
  std::vector<std::string> car_lines;
  std::vector<std::string> weap_lines;
  std::vector<std::string> ped_lines;
  std::vector<std::string> ideobjs;

  std::vector<std::string>& lines(ListKind kind);
  const std::vector<std::string>& lines(ListKind kind) const;
};

// What the selected car's IDE and handling lines say about its model.
struct ModelFacts {
  std::int32_t model_id = 0;
  std::int32_t wheel_model_id = 0;
  float wheel_scale = 0.0f;
  bool is_heli = false;
  bool is_plane = false;
  bool bonnet_flag = false;
  bool boot_flag = false;
  float susp_lower_limit = 0.0f;
};

// Body colours the player sets instead of the car's own.
struct ColourOverrides {
  bool override_primary = false;
  std::uint32_t primary = 0x000000FF;  // starts red
  bool override_secondary = false;
  std::uint32_t secondary = 0x00FF0000;  // starts blue
};

// The body colours the model is drawn in: a colour set of the car from
// carcols.dat, then the overrides.
struct PickedColours {
  std::uint32_t primary = 0;
  std::uint32_t secondary = 0;
  std::uint32_t third = 0;
  int car = -1;  // index of the car in car_colours; -1: the car has none
  int set = 0;   // the chosen colour set of that car
  ColourOverrides overrides;
};

// The colour sets of the selected car as a grid: a column per set, a row
// per colour of a set.
struct ColourGrid {
  int columns = 0;
  int rows = 0;
};

// Which list is shown and which line of each list is selected, and what the
// selection of a line loaded.
struct Selection {
  // The list shown (none before the first list button).
  std::optional<ListKind> shown_list;
  // The list the package actions act on: cars or weapons.
  ListKind active_list = ListKind::cars;
  // Selected line of each list; -1 for none.
  int cars_line = -1;
  int weap_line = -1;
  int peds_line = -1;

  // The list line of the entry loaded last ("" before the first).
  std::string entry;

  std::shared_ptr<const DffModel> current_dff;
  std::shared_ptr<const TextureDictionary> current_txd;
  // The dictionary texture look-ups use; current_txd after a selection, or
  // none. Not owned.
  const TextureDictionary* active_txd = nullptr;
  bool model_loading = false;
  ModelFacts facts;  // cars only
  PickedColours colours;
  // Why the selected entry's model is not shown, or what of it could not be
  // read ("androm.dff is not in models\gta3.img"); "" when it is shown
  // whole. Set by every selection.
  std::string notice;
  std::vector<std::string> extras;  // lower-cased frame names with "extra"

  bool shows(ListKind kind) const { return shown_list == kind; }
  int& line(ListKind kind);
  int line(ListKind kind) const;
  // The caption of the entry loaded last, "Landstal (400)"; "" before the
  // first.
  std::string caption() const;
};

struct CatalogueState {
  GameCatalogue catalogue;
  Selection selection;

  // The selected line of a list, or nullptr when nothing (valid) is
  // selected.
  const std::string* selected(ListKind kind) const;
  // The selected car's colour sets as a grid; nullopt when the car has no
  // colours (or no car was selected).
  std::optional<ColourGrid> colour_grid() const;
};

}  // namespace torq::catalogue
