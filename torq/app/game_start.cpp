/*
 * Decides which game folder to open, keeps the remembered games in an INI settings file, and
 * replaces the running game's windows. find_start_game walks the start-up order and falls back on
 * GameSearch::discover, which passes the remembered folders to discovery. GameWindows::open
 * rebuilds the platform and windows for a folder. switch_to records the game in GameMemory before
 * opening it, and choose_other_game defers that switch until control is back in the event loop.
 */
#include "torq/app/game_start.h"

#include <algorithm>

#include <QFileDialog>
#include <QSettings>
#include <QTimer>

#include "torq/app/platform/dialogs.h"
#include "torq/app/windows/game_chooser_window.h"
#include "torq/app/windows/main_window.h"
#include "torq/app/windows/window_rules.h"

namespace torq::app {

namespace {

QString path_text(const fs::path& path) { return QString::fromStdString(path.string()); }

// With the error_code overload, a missing or unreadable folder gives false instead of throwing, so
// such folders count as different.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

// ------------------------------------------------------------------ remembered games

GameMemory::GameMemory(fs::path settings_file) : file_(std::move(settings_file)) {}

RememberedGames GameMemory::read() const {
  RememberedGames games;
  // With no settings file the result stays empty: no last game and no folders.
  if (file_.empty()) return games;
  QSettings settings(path_text(file_), QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("games"));
  const QString last = settings.value(QStringLiteral("last")).toString();
  // A missing or empty "last" value leaves games.last unset.
  if (!last.isEmpty()) games.last = fs::path(last.toStdString());
  const int count = settings.beginReadArray(QStringLiteral("folders"));
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    const QString folder = settings.value(QStringLiteral("path")).toString();
    // Empty entries are skipped, so folders may hold fewer than count paths.
    if (!folder.isEmpty()) games.folders.emplace_back(folder.toStdString());
  }
  settings.endArray();
  settings.endGroup();
  return games;
}

void GameMemory::remember(const fs::path& folder, bool chosen) {
  if (file_.empty()) return;
  // The folders are read before this QSettings opens the file, so the array below is rewritten
  // from the full old list plus the new folder.
  std::vector<fs::path> folders = read().folders;
  QSettings settings(path_text(file_), QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("games"));
  settings.setValue(QStringLiteral("last"), path_text(folder));
  // Only a hand-picked folder that is not yet stored (exact path comparison) rewrites the array.
  // For example, stored [A, B] and chosen C are written back as A, B, C with size 3. Otherwise
  // only "last" changes.
  if (chosen && std::none_of(folders.begin(), folders.end(), [&](const fs::path& f) { return f == folder; })) {
    folders.push_back(folder);
    settings.beginWriteArray(QStringLiteral("folders"), static_cast<int>(folders.size()));
    for (std::size_t i = 0; i < folders.size(); ++i) {
      settings.setArrayIndex(static_cast<int>(i));
      settings.setValue(QStringLiteral("path"), path_text(folders[i]));
    }
    settings.endArray();
  }
  settings.endGroup();
  // Writes the change to the file now rather than when settings goes out of scope.
  settings.sync();
}

// ------------------------------------------------------------------ choosing

FolderPicker folder_dialog(const fs::path& start) {
  return [start](QWidget* parent) -> std::optional<QString> {
    const QString folder =
        QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose the game's folder"), path_text(start));
    // An empty string from the dialog means it was cancelled.
    if (folder.isEmpty()) return std::nullopt;
    return folder;
  };
}

std::optional<FoundGame> run_game_chooser(Dialogs& dialogs, std::vector<FoundGame> games, const FolderPicker& pick,
                                          const std::optional<fs::path>& current) {
  GameChooserWindow chooser(std::move(games), pick, current);
  centre_on_screen(chooser);
  // Any result other than Accepted gives nullopt.
  if (dialogs.exec(chooser) != QDialog::Accepted) return std::nullopt;
  return chooser.chosen();
}

std::vector<FoundGame> GameSearch::discover() const {
  DiscoveryPlaces places;
  places.home = home;
  if (memory != nullptr) places.remembered = memory->read().folders;
  GameDiscovery found = discover_games(places);
  // Notes are passed on only when a receiver is set.
  if (note) {
    for (const std::string& text : found.notes) note(text);
  }
  return std::move(found.games);
}

std::optional<FoundGame> find_start_game(const StartOptions& options, const fs::path& program_folder,
                                         const GameSearch& search) {
  // A folder named by the player is that folder or none.
  if (options.game_given) return game_in_folder(options.game_folder, GameSource::given);
  // The program's own folder is tried next, and a game found there is tagged as given.
  if (auto beside = game_in_folder(program_folder, GameSource::given)) return beside;
  if (search.memory != nullptr) {
    // The last game counts only if its folder still holds a game; otherwise discovery follows.
    if (const std::optional<fs::path> last = search.memory->read().last) {
      if (auto game = game_in_folder(*last, GameSource::remembered)) return game;
    }
  }
  std::vector<FoundGame> games = search.discover();
  // A single game opens without the chooser. With zero or several games, the chooser decides when
  // it is set. Without a chooser the first game is taken, or nullopt when none was found.
  if (games.size() == 1) return games.front();
  if (search.choose) return search.choose(std::move(games));
  if (games.empty()) return std::nullopt;
  return games.front();
}

// ------------------------------------------------------------------ the open game's windows

GameWindows::GameWindows(std::function<Platform(const fs::path&)> platform_for, GameSearch search, FolderPicker pick,
                         fs::path temp_folder)
    : platform_for_(std::move(platform_for)),
      search_(std::move(search)),
      pick_(std::move(pick)),
      temp_folder_(std::move(temp_folder)) {}

bool GameWindows::open(const StartOptions& options) {
  // Stored first, because the platform, the probe and the windows below all read
  // options_.game_folder.
  options_ = options;
  // The old windows go first: their model, dictionaries and catalogue are
  // released before the next game's are read.
  windows_ = Windows();
  platform_ = platform_for_(options_.game_folder);
  if (platform_.probe != nullptr) platform_.probe->watch_game(GameFolder(options_.game_folder).detect().executable);
  // Set after platform_for, so the switch request from the menu reaches this object whatever
  // platform_for returned.
  platform_.switch_game = [this] { choose_other_game(); };
  windows_ = create_windows(platform_, options_, temp_folder_);
  // False means the folder held no game and the no-game box was shown.
  return windows_.torq->started();
}

bool GameWindows::switch_to(const FoundGame& game) {
  StartOptions options = options_;
  options.game_folder = game.folder;
  // The package from the command line is not installed again into the new game.
  options.package.reset();
  // Remembered before opening, so a folder that then fails to open still becomes the last game.
  if (search_.memory != nullptr) search_.memory->remember(game.folder, game.source == GameSource::given);
  if (!open(options)) return false;
  windows_.torq->show();
  return true;
}

void GameWindows::choose_other_game() {
  std::optional<FoundGame> chosen =
      run_game_chooser(*platform_.dialogs, search_.discover(), pick_, options_.game_folder);
  // Cancelling, or picking the folder already open, changes nothing.
  if (!chosen || same_folder(chosen->folder, options_.game_folder)) return;
  // The menu that asked is still on the stack: the windows are replaced
  // once it has returned.
  QTimer::singleShot(0, &context_, [this, game = *chosen] {
    // A folder that lost its game meanwhile: the no-game box was shown and
    // the program ends, as at start.
    if (!switch_to(game) && platform_.terminate) platform_.terminate(kExitUsage);
  });
}

}  // namespace torq::app
