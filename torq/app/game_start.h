// Which game the program opens, the games it remembers, and switching to
// another game while it runs.
//
// Start-up order: --game DIR, then TORQ_GAME (both: that folder or the
// no-game box), then the program's own folder, then the game opened last if
// it still holds a game, then the games found on the machine
// (game_library.h): one opens at once, several (or none) are offered in the
// game chooser. Only when the player chooses nothing does the no-game box
// follow. Without a chooser (the screenshot mode) the first game found is
// taken.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "torq/app/options.h"
#include "torq/app/program.h"
#include "torq/gamedata/game_library.h"

class QWidget;

namespace torq::app {

namespace fs = std::filesystem;

class Dialogs;

// The remembered games in the user's settings file, read and written with
// QSettings in INI form (group "games": "last", array "folders" of "path";
// torq-cli reads the same file through read_remembered_games).
class GameMemory {
 public:
  // An empty path (no config folder known) remembers nothing.
  explicit GameMemory(fs::path settings_file);
  RememberedGames read() const;
  // Makes `folder` the last game; a folder picked by hand (`chosen`) also
  // joins the list of folders, once.
  void remember(const fs::path& folder, bool chosen);

 private:
  fs::path file_;
};

// Shows the folder dialog; nullopt when cancelled.
using FolderPicker = std::function<std::optional<QString>(QWidget* parent)>;

// The real folder dialog, starting in `start`.
FolderPicker folder_dialog(const fs::path& start);

// Shows the game chooser with these games through the dialogs (modal);
// the chosen game, or nullopt after Quit. `current` is selected first.
std::optional<FoundGame> run_game_chooser(Dialogs& dialogs, std::vector<FoundGame> games, const FolderPicker& pick,
                                          const std::optional<fs::path>& current = std::nullopt);

struct GameSearch {
  fs::path home;                 // discovery's home folder (empty: none)
  GameMemory* memory = nullptr;  // nullptr: nothing remembered
  // Shows the chooser with the games found; unset: no chooser.
  std::function<std::optional<FoundGame>(std::vector<FoundGame>)> choose;
  // Receives discovery's notes on skipped library files.
  std::function<void(const std::string&)> note;

  // The games found, with the remembered folders among them.
  std::vector<FoundGame> discover() const;
};

// The game to open by the start-up order above, or nullopt (the no-game
// box follows).
std::optional<FoundGame> find_start_game(const StartOptions& options, const fs::path& program_folder,
                                         const GameSearch& search);

// The windows of the open game. Switching replaces them as a whole: the
// current model, catalogue and windows are released and the chosen game
// starts afresh (lists, first car, caption), without a restart.
class GameWindows {
 public:
  // `platform_for` gives the platform pieces for a game folder (it may
  // renew the ones that depend on the folder); its switch_game is set
  // here.
  GameWindows(std::function<Platform(const fs::path& game_folder)> platform_for, GameSearch search, FolderPicker pick,
              fs::path temp_folder);

  // Creates the six windows for `options` (the game folder decided) and
  // tells the running-game probe the game's executable. False when the
  // folder holds no game (the no-game box was shown).
  bool open(const StartOptions& options);
  // Opens a game in place of the current one and shows it; remembers it.
  bool switch_to(const FoundGame& game);
  // "Switch game…": the chooser over the games found; a chosen game other
  // than the current one is opened once control is back in the event loop.
  void choose_other_game();

  Windows& windows() { return windows_; }
  const fs::path& game_folder() const { return options_.game_folder; }

 private:
  std::function<Platform(const fs::path&)> platform_for_;
  GameSearch search_;
  FolderPicker pick_;
  fs::path temp_folder_;
  StartOptions options_;
  Platform platform_;  // of the open game
  Windows windows_;
  QObject context_;  // pending switches end with this object
};

}  // namespace torq::app
