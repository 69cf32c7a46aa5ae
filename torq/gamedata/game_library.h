// Finding the games installed on this machine without being told where:
// Steam libraries (native, ~/.local/share and Flatpak), wine and Proton
// prefixes, and the folders the player chose before.
//
// Every place is looked at to a fixed depth (no walk beyond the folders
// named below). Files that cannot be read or parsed are skipped with a
// note; unreadable folders and symlink loops are skipped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torq/gamedata/gamefolder.h"

namespace torq {

namespace fs = std::filesystem;

// ------------------------------------------------------------------ VDF

// One entry of a Valve KeyValues text file: a key with either a text value
// or a block of entries.
struct VdfEntry {
  std::string key;
  std::string value;
  std::vector<VdfEntry> children;
  bool is_block = false;

  // The first child with this key (ignoring the case of A-Z).
  const VdfEntry* child(std::string_view name) const;
  // The text of the first child with this key that holds text.
  std::optional<std::string> text(std::string_view name) const;
};

// Reads the text of a VDF/ACF file: quoted or bare keys and values,
// braces, "\\" escapes ("\\n", "\\t", "\\\\", "\\\""), "//" comments and
// platform conditions ("[$WIN32]", ignored). Throws FieldError naming the
// line for what cannot be read: an unclosed string or block, a stray "}",
// a key without value.
std::vector<VdfEntry> parse_vdf(std::string_view text);

// ------------------------------------------------------------------ discovery

// Where a found game came from, as `torq-cli games --json` writes it.
enum class GameSource { steam, wine, remembered, given };
std::string_view game_source_name(GameSource source);

struct FoundGame {
  int kind = kNoGame;
  fs::path folder;      // absolute, without trailing separator
  fs::path executable;  // the executable that told the game, as named in the folder
  GameSource source = GameSource::given;
};

// The game in `folder` by the detection rule, or nullopt.
std::optional<FoundGame> game_in_folder(const fs::path& folder, GameSource source);

struct GameDiscovery {
  std::vector<FoundGame> games;  // each folder once, in the order found
  // One line per library file that was skipped and why.
  std::vector<std::string> notes;
};

struct DiscoveryPlaces {
  fs::path home;                     // the user's home folder; empty: no Steam or wine look-up
  std::vector<fs::path> remembered;  // folders chosen before, in their order
};

// Steam libraries first (in the order of the Steam folders below and of
// the libraries each lists), then wine and Proton prefixes, then the
// remembered folders.
//
// Steam folders: ~/.steam/steam, ~/.local/share/Steam and
// ~/.var/app/com.valvesoftware.Steam/.local/share/Steam. In each,
// steamapps/libraryfolders.vdf (nested or old flat form) lists the
// libraries; every library's steamapps/appmanifest_12100/12110/12120.acf
// names its install folder ("installdir") under steamapps/common, and each
// folder of steamapps/common is tried. Wine prefixes: ~/.wine and every
// library's steamapps/compatdata/*/pfx; in each, drive_c/Program Files*/
// Rockstar Games/* and drive_c/Program Files*/*.
GameDiscovery discover_games(const DiscoveryPlaces& places);

// ------------------------------------------------------------------ remembered games

// The games the player chose before, as the program keeps them in its
// settings file (written by the window program through QSettings in INI
// form: group "games", "last" and the array "folders" of "path").
struct RememberedGames {
  std::optional<fs::path> last;
  std::vector<fs::path> folders;
};

// The settings file in a config folder: <config>/torq/torq.conf.
fs::path settings_file(const fs::path& config_home);

// Reads the remembered games from the settings file; an absent or
// unreadable file gives none.
RememberedGames read_remembered_games(const fs::path& settings);

// HOME and the config folder (XDG_CONFIG_HOME, else HOME/.config) from the
// environment. On Windows: USERPROFILE and APPDATA.
struct UserFolders {
  fs::path home;
  fs::path config;
};
UserFolders user_folders_from_environment();

}  // namespace torq
