// The command line of the torq program, read before any window exists (so
// that --help and usage errors work without a display).
//
//   torq [--game DIR] [--screenshot FILE.png [--select cars|weapons|peds NAME|INDEX]
//        [--size WxH] [--details]] [PACKAGE]
//   torq --help | --version
//
// The game folder is --game DIR, else the environment variable TORQ_GAME,
// else the program's own folder; without a game there the program looks
// further (game_start.h).
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "basics/usage_error.h"
#include "torq/catalogue/state.h"

namespace torq::app {

namespace fs = std::filesystem;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;  // usage error or no game

// A command line that cannot be used; what() says why.
using UsageError = basics::UsageError;

// What --select names: a list and an entry of it, by model name or by
// position (from 0).
struct SelectOption {
  catalogue::ListKind list = catalogue::ListKind::cars;
  std::string name;             // model name, compared ignoring case
  std::optional<int> position;  // set when the word is a whole number
};

struct ScreenshotOptions {
  fs::path file;
  std::optional<SelectOption> select;
  int width = 0;  // 0: the window's own size
  int height = 0;
  bool details = false;  // --details: the model details window instead
};

struct StartOptions {
  bool help = false;
  bool version = false;
  fs::path game_folder;
  // True when game_folder came from --game or TORQ_GAME (not the program's
  // own folder).
  bool game_given = false;
  // The first argument that is not an option: a package to install once
  // the cars list is loaded.
  std::optional<std::string> package;
  std::optional<ScreenshotOptions> screenshot;
};

// Reads the arguments (without the program name). `env_game` is TORQ_GAME
// (nullopt when unset), `program_folder` the folder of the executable.
// Throws UsageError.
StartOptions parse_options(const std::vector<std::string>& args, const std::optional<std::string>& env_game,
                           const fs::path& program_folder);

// The text of torq --help.
std::string help_text();

}  // namespace torq::app
