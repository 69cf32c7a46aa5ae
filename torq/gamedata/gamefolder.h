// The game folder: which game sits there, and where its files really are.
//
// Game paths are written as the games' own documentation writes them,
// relative to the game folder with backslashes ("\data\default.ide").
// Copies of these games on case-sensitive file systems mix letter case
// ("DATA/Default.IDE"), so every component is matched ignoring the case of
// A-Z. An exact-case match wins over other spellings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torq {

namespace fs = std::filesystem;

// game_kind values.
inline constexpr int kNoGame = -1;
inline constexpr int kGta3 = 0;
inline constexpr int kViceCity = 1;
inline constexpr int kSanAndreas = 2;

// Short name of a game kind as the command line writes it: "gta3", "vc",
// "sa"; "" for kNoGame.
std::string game_short_name(int game_kind);
// Inverse of game_short_name; kNoGame when unknown.
int game_kind_from_name(std::string_view name);

// The error text shown when no game executable is found ("\r" is one
// carriage return, as the game folders' own tools write it).
extern const char* const kNoGameMessage;

// A game executable's game path and the game it stands for, in the order
// the detection tests them.
struct GameExecutable {
  const char* game_path;
  int kind;
};
extern const GameExecutable kGameExecutables[4];

// Which game a folder holds and the executable that told (its real path,
// spelled as in the folder); kind kNoGame and an empty path when none.
struct GameDetection {
  int kind = kNoGame;
  fs::path executable;
};

class GameFolder {
 public:
  explicit GameFolder(fs::path root);

  const fs::path& root() const { return root_; }

  // The one rule for which game is in the folder. The executables are
  // tested in the order gta3.exe, gta-vc.exe, gta_sa.exe, gta-sa.exe (each
  // ignoring case); the last one found wins.
  GameDetection detect() const;
  // detect().kind: -1 none, 0 III, 1 Vice City, 2 San Andreas.
  int detect_game_kind() const { return detect().kind; }
  // Whether an executable of this game is in the folder (San Andreas:
  // gta_sa.exe or gta-sa.exe), whichever other game is there too.
  bool has_executable_of(int game_kind) const;

  // The real path of a game path. Every existing component is matched
  // case-insensitively; components that do not exist (a file about to be
  // created) are appended as written.
  fs::path resolve(std::string_view game_path) const;

  // The real path if the whole game path exists, otherwise nullopt.
  std::optional<fs::path> find(std::string_view game_path) const;

  bool exists(std::string_view game_path) const { return find(game_path).has_value(); }

 private:
  fs::path root_;
};

}  // namespace torq
