// The main window's shared state that the catalogue reload and the model
// selection fill, and that the viewer, the details window and the package
// actions read. Owned by the caller (the main window, a command, a test);
// nothing here is program-wide.
#pragma once

#include <cstdint>
#include <memory>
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

// The three lists of the main window.
enum class ListKind { cars, weap, peds };

// A list of the main window as data: its lines, the selected position (-1
// for none) and whether it is the one shown.
struct TListBox {
  std::vector<std::string> items;
  int item_index = -1;
  bool visible = false;

  // The selected line, or nullptr when nothing (valid) is selected.
  const std::string* selected() const;
};

// The colour grid of the details window (colors_dat) as far as the
// selection drives it.
struct TColourGrid {
  bool visible = false;
  int col_count = 1;
  int row_count = 2;
  int tag = -1;  // index of the car in car_colours
  int col = 0;   // selected column (colour set)
};

// The override options of the details window that the colour pick reads.
struct TColourOverrides {
  bool override_primary = false;
  std::uint32_t primary = 0x000000FF;  // starts red
  bool override_secondary = false;
  std::uint32_t secondary = 0x00FF0000;  // starts blue
};

// (A new member is copied in DetachedReload's constructor too, reload.cpp.)
struct TorqState {
  TorqState();
  ~TorqState();
  TorqState(TorqState&&) noexcept;
  TorqState& operator=(TorqState&&) noexcept;
  TorqState(const TorqState&) = delete;
  TorqState& operator=(const TorqState&) = delete;

  int game_kind = kNoGame;

  // Catalogue (reload).
  Tdefaultidefile ide_catalogue;
  Tcarcolsfile car_colours;
  std::unique_ptr<DffModel> wheels_dff;
  std::unique_ptr<TextureDictionary> wheels_txd;
  std::unique_ptr<TextureDictionary> vehicle_txd;
  bool has_vehicle_txd = false;

  // The archive as the last reload opened it (directory only; none when it
  // could not be opened). Selections look entries up and export them
  // through it without opening it again.
  std::shared_ptr<img::ImgArchive> img_archive;

  // The lists the reload fills.
  TListBox box_cars;
  TListBox box_weap;
  TListBox box_peds;
  std::vector<std::string> ideobjs;

  // Selection.
  std::unique_ptr<DffModel> current_dff;
  std::unique_ptr<TextureDictionary> current_txd;
  // The dictionary texture look-ups use; current_txd after a selection, or
  // none. Not owned.
  TextureDictionary* active_txd = nullptr;
  bool model_loading = false;
  std::int32_t model_id = 0;
  std::int32_t wheel_model_id = 0;
  float wheel_scale = 0.0f;
  bool is_heli = false;
  bool is_plane = false;
  std::uint32_t primary_colour = 0;
  std::uint32_t secondary_colour = 0;
  std::uint32_t third_colour = 0;
  bool bonnet_flag = false;
  bool boot_flag = false;
  float susp_lower_limit = 0.0f;
  ListKind active_list = ListKind::cars;
  std::string label_carname;  // caption, "Landstal (400)"
  // Why the selected entry's model is not shown, or what of it could not be
  // read ("androm.dff is not in models\gta3.img"); "" when it is shown
  // whole. Set by every selection.
  std::string selection_notice;
  std::vector<std::string> box_extras;  // lower-cased frame names with "extra"
  TColourGrid colors_dat;
  TColourOverrides colour_overrides;

  TListBox& list(ListKind kind);
  const TListBox& list(ListKind kind) const;
};

}  // namespace torq::catalogue
