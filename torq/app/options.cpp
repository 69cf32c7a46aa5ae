/*
 * Turns the argument list into StartOptions and throws UsageError for anything it cannot use.
 * Options are read in one pass in any order, and a repeated option replaces the earlier one. Plain
 * arguments, and every argument after "--", are package candidates. Afterwards the game folder is
 * decided, and the screenshot-only options are checked against --screenshot.
 */
#include "torq/app/options.h"

#include <charconv>

namespace torq::app {

namespace {

// Accepts a word only when all of it is digits within int's range. For example, "12" gives 12,
// while "12a", "+3", "-3" and a number past the int maximum are refused.
bool whole_number(const std::string& word, int& out) {
  if (word.empty()) return false;
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, out);
  return ec == std::errc() && ptr == end && out >= 0;
}

// The word "weapons" maps to ListKind::weap. Any other word, including a different case, is a
// usage error.
catalogue::ListKind list_from_word(const std::string& word) {
  if (word == "cars") return catalogue::ListKind::cars;
  if (word == "weapons") return catalogue::ListKind::weap;
  if (word == "peds") return catalogue::ListKind::peds;
  throw UsageError("--select: expected cars, weapons or peds, not '" + word + "'");
}

// "WxH", both at least 1.
void parse_size(const std::string& word, int& width, int& height) {
  // Splits at the first 'x'. For example, "800x600" gives 800 and 600. "800x", "x600" and "8x6x2"
  // fail whole_number, and "0x600" fails the at-least-1 check.
  const std::size_t x = word.find('x');
  if (x == std::string::npos || !whole_number(word.substr(0, x), width) || !whole_number(word.substr(x + 1), height) ||
      width < 1 || height < 1) {
    throw UsageError("--size: expected WIDTHxHEIGHT (for example 800x600), not '" + word + "'");
  }
}

}  // namespace

StartOptions parse_options(const std::vector<std::string>& args, const std::optional<std::string>& env_game,
                           const fs::path& program_folder) {
  StartOptions options;
  std::optional<std::string> game;
  std::optional<std::string> screenshot;
  std::optional<SelectOption> select;
  std::optional<std::string> size;
  bool details = false;
  bool only_files = false;

  // Moves i onto the value so the loop skips it. An option in last place has no value and is an
  // error. The value may itself start with '-'.
  const auto value_of = [&](std::size_t& i, const std::string& option) -> const std::string& {
    if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
    return args[++i];
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" are taken as plain arguments, not options.
    if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
      // Only the first plain argument counts; later ones are ignored, as
      // when several files are opened with the program at once.
      if (!options.package) options.package = arg;
      continue;
    }
    if (arg == "--") {
      only_files = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--details") {
      details = true;
    } else if (arg == "--game") {
      game = value_of(i, arg);
    } else if (arg == "--screenshot") {
      screenshot = value_of(i, arg);
    } else if (arg == "--size") {
      size = value_of(i, arg);
    } else if (arg == "--select") {
      SelectOption chosen;
      chosen.list = list_from_word(value_of(i, arg));
      // The error for a missing second value names the list word too, for example "--select cars
      // needs a value".
      const std::string& entry = value_of(i, "--select " + args[i]);
      int position = 0;
      // A whole number selects by position and anything else by name: "3" is position 3, "abc" is
      // the name abc.
      if (whole_number(entry, position)) {
        chosen.position = position;
      } else {
        chosen.name = entry;
      }
      select = chosen;
    } else {
      throw UsageError("unknown option '" + arg + "' (see torq --help)");
    }
  }

  // An explicit empty --game is an error, while an empty TORQ_GAME counts as unset.
  if (game && game->empty()) throw UsageError("--game needs a folder");
  if (game) {
    options.game_folder = *game;
    options.game_given = true;
  } else if (env_game && !env_game->empty()) {
    options.game_folder = *env_game;
    options.game_given = true;
  } else {
    options.game_folder = program_folder;
  }

  if (screenshot) {
    if (screenshot->empty()) throw UsageError("--screenshot needs a file name");
    ScreenshotOptions shot;
    shot.file = *screenshot;
    shot.select = select;
    // Without --size, width and height stay 0.
    if (size) parse_size(*size, shot.width, shot.height);
    shot.details = details;
    options.screenshot = shot;
  } else if (select || size || details) {
    throw UsageError(std::string(select ? "--select"
                                 : size ? "--size"
                                        : "--details") +
                     " is only used with --screenshot");
  }
  return options;
}

std::string help_text() {
  return "Usage: torq [--game DIR] [PACKAGE.trq]\n"
         "       torq [--game DIR] --screenshot FILE.png [--select cars|weapons|peds NAME|INDEX]\n"
         "            [--size WIDTHxHEIGHT] [--details]\n"
         "       torq --help | --version\n"
         "\n"
         "The mod manager for Grand Theft Auto III, Vice City and San Andreas: lists the\n"
         "game's vehicles, weapons and pedestrians, creates and installs .trq packages,\n"
         "and makes and restores backups.\n"
         "\n"
         "  --game DIR     the game folder (the one holding gta3.exe, gta-vc.exe,\n"
         "                 gta_sa.exe or gta-sa.exe); without it the environment\n"
         "                 variable TORQ_GAME, else the folder of this program if it\n"
         "                 holds a game, else the game opened last, else the games\n"
         "                 found in Steam libraries and wine prefixes (one opens at\n"
         "                 once; several are offered in the game chooser)\n"
         "  PACKAGE.trq    installed once the cars list is loaded (the file association\n"
         "                 starts the program this way)\n"
         "  --screenshot FILE.png\n"
         "                 starts normally (without the game chooser: the game opened\n"
         "                 last, else the first game found), waits until the first car\n"
         "                 is loaded and the window is drawn, saves a picture of the\n"
         "                 whole window (cut-out corners transparent) and exits;\n"
         "                 messages go to stderr\n"
         "  --select LIST NAME|INDEX\n"
         "                 with --screenshot: shows that list and selects the entry with\n"
         "                 that model name, or at that position (0 is the first)\n"
         "  --size WIDTHxHEIGHT\n"
         "                 with --screenshot: the window's size (at least 599x525)\n"
         "  --details      with --screenshot: a picture of the model details window\n"
         "                 instead, opened as from the pop-up menu\n"
         "  --help         this text\n"
         "  --version      the program's version\n"
         "\n"
         "Exit codes: 0 ok, 1 failed, 2 usage error or no game in the folder.\n"
         "\n"
         "The games chosen are remembered in $XDG_CONFIG_HOME/torq/torq.ini (else\n"
         "~/.config/torq/torq.ini); \"Switch game...\" in the pop-up menu opens another.\n";
}

}  // namespace torq::app
