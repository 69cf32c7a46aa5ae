// Synthetic game folders for Grand Theft Auto III, Vice City and San
// Andreas: executable marker, data files with realistic content (sections,
// comments, tabs, mixed-case names, special handling lines, colour sets in
// "col", "car" and "car4" sections), the model archive in the game's layout
// and the generic wheel files. Used by tests, benchmarks and `torq-cli demo`.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "torq/testsupport/img_fixture.h"

namespace torq::testsupport {

struct DemoCar {
  int id;
  std::string model;     // model and dictionary name
  std::string handling;  // handling id
  std::string type;      // "car", "heli", ... (San Andreas field 3)
};

struct GameFixtureOptions {
  // Extra generated cars ("car0001", ...) in the IDE, carcols.dat and
  // handling.cfg, with archive entries, for sizing benchmarks.
  int extra_cars = 0;
  // Extra filler archive entries ("filler00001.col", ...).
  int extra_archive_entries = 0;
  // Leave the model archive out (tests of its absence).
  bool write_archive = true;
};

// The cars every synthetic folder of that game lists, in file order.
std::vector<DemoCar> demo_cars(int game_kind);

// Writes a complete synthetic folder of the given game into `dir` (created
// when missing). Existing files of the same names are replaced.
void write_game_folder(const fs::path& dir, int game_kind, const GameFixtureOptions& options = {});

// The data file texts alone, for tests that want to edit one of them.
std::string demo_default_ide(int game_kind, const GameFixtureOptions& options = {});
std::string demo_vehicles_ide(const GameFixtureOptions& options = {});  // San Andreas
std::string demo_peds_ide();                                            // San Andreas
std::string demo_carcols(int game_kind, const GameFixtureOptions& options = {});
std::string demo_handling(int game_kind, const GameFixtureOptions& options = {});
std::string demo_carmods();  // San Andreas

}  // namespace torq::testsupport
