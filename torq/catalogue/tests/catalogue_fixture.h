// Small game folders for the catalogue and selection tests: every data file
// given as text, the archive built from named entries, tiny models and
// dictionaries that show which entry was loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "torq/testsupport/img_fixture.h"

namespace torq::cattest {

namespace fs = std::filesystem;

// A model with one clump whose frames carry these names (root first, each
// later frame a child of the first).
std::vector<std::uint8_t> tiny_dff(const std::vector<std::string>& frame_names);

// A Direct3D 8 dictionary of 1 x 1 32-bit textures with these names.
std::vector<std::uint8_t> tiny_txd(const std::vector<std::string>& texture_names);

// "<name>.dff" (frames "<name>", "extra1" ...) and "<name>.txd" (one
// texture "<name>_body") for each name.
std::vector<testsupport::ImgEntryDesc> model_entries(const std::vector<std::string>& names,
                                                     const std::vector<std::string>& extras = {});

struct MiniGame {
  int game_kind = 0;
  std::string default_ide;
  std::optional<std::string> vehicles_ide;
  std::optional<std::string> peds_ide;
  std::optional<std::string> carcols = std::string("col\r\n0,0,0\r\nend\r\n");
  std::optional<std::string> handling = std::string(";\r\n");
  std::vector<testsupport::ImgEntryDesc> archive;  // written when not empty or write_archive
  bool write_archive = true;
  bool wheels_dff = true;
  bool wheels_txd = true;
  bool misc_txd = false;
  bool vehicle_txd = false;
};

// Writes the folder: the game's executable, data\*, models\gta3.img (the
// game's layout), models\generic\*.
void write_mini_game(const fs::path& dir, const MiniGame& game);

// Joins lines with CR LF after each.
std::string crlf(const std::vector<std::string>& lines);

}  // namespace torq::cattest

#include <memory>

#include "torq/catalogue/context.h"
#include "torq/catalogue/state.h"
#include "torq/core/file_io.h"

namespace torq::cattest {

// A game folder and a private temporary folder, with the engine context
// that points at them.
struct Env {
  TempDir game_dir{"torq-cat-game"};
  TempDir temp_dir{"torq-cat-temp"};

  catalogue::EngineContext context() const {
    catalogue::EngineContext c{GameFolder(game_dir.path()), temp_dir.path(), true, {}};
    return c;
  }
  const fs::path& root() const { return game_dir.path(); }
};

// The entry names of the archive the last reload opened, in directory
// order; empty when it opened none.
std::vector<std::string> archive_names(const catalogue::CatalogueState& state);

// A handling line of `count` fields: field 0 the id, fields in `set` as
// given, every other field "1.0".
std::string handling_line(const std::string& id, const std::vector<std::pair<int, std::string>>& set, int count = 36);

}  // namespace torq::cattest
