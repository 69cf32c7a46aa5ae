/*
 * Turns game kinds into short names and back, and finds which game a folder holds and where its
 * files really are. GameFolder::resolve splits a game path into components and matches each
 * existing one case-insensitively through find_in_dir_icase. find builds on resolve and adds a
 * check that the path exists. detect and has_executable_of both run kGameExecutables through find
 * and reject a match that is a folder.
 */
#include "torq/gamedata/gamefolder.h"

#include <system_error>
#include <vector>

#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/gamedata/game_paths.h"

namespace torq {

// On Linux the program is installed apart from the games, so the text
// adds how to point it at one.
const char* const kNoGameMessage =
    "Please follow instructions in \"TORQ.TXT\" to install program first.\r\r"
    "to install TORQ put \"torq.exe\", \"imgbridge.dll\" and \"torq.txt\" into exact same folder "
    "where your grand theft auto executable (\"gta3.exe\", \"gta-vc.exe\" or \"gta_sa.exe\") is."
#ifndef _WIN32
    "\r\rOn Linux: pick the game's folder with Browse in the game chooser, start torq with --game DIR, "
    "or set TORQ_GAME=DIR."
#endif
    ;

// Any value other than the three game kinds, kNoGame included, gives "".
std::string game_short_name(int game_kind) {
  switch (game_kind) {
    case kGta3:
      return "gta3";
    case kViceCity:
      return "vc";
    case kSanAndreas:
      return "sa";
    default:
      return "";
  }
}

// Matching ignores case, so "SA" gives kSanAndreas. Empty or unknown names match none of the three
// and give kNoGame.
int game_kind_from_name(std::string_view name) {
  for (int kind : {kGta3, kViceCity, kSanAndreas})
    if (iequals(name, game_short_name(kind))) return kind;
  return kNoGame;
}

namespace {

// Both separators split, and empty components from doubled, leading or trailing separators are
// dropped: "\\data\\\\x.ide" gives {"data", "x.ide"}. "." is kept here, and resolve skips it.
std::vector<std::string> split_game_path(std::string_view game_path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : game_path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      // A moved-from string is left in an unspecified state, so it is cleared before the next
      // component is collected.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

}  // namespace

GameFolder::GameFolder(fs::path root) : root_(std::move(root)) {}

// The order decides ties in detect, because later matches overwrite earlier ones. A folder with
// gta3.exe and gta_sa.exe counts as San Andreas, and one with both San Andreas names reports
// gta-sa.exe.
const GameExecutable kGameExecutables[4] = {
    {kGta3ExePath, kGta3},
    {kViceCityExePath, kViceCity},
    {kSanAndreasExePath, kSanAndreas},
    {kSanAndreasSteamExePath, kSanAndreas},
};

GameDetection GameFolder::detect() const {
  GameDetection found;
  for (const GameExecutable& exe : kGameExecutables) {
    // A folder of that name is no executable.
    std::error_code ec;
    // With the error_code overload, a failing is_directory returns false, so the entry still
    // counts as an executable.
    if (auto real = find(exe.game_path); real && !fs::is_directory(*real, ec)) found = {exe.kind, *real};
  }
  return found;
}

// Unlike detect, this stops at the first executable of the asked kind and ignores the other kinds.
bool GameFolder::has_executable_of(int game_kind) const {
  for (const GameExecutable& exe : kGameExecutables) {
    std::error_code ec;
    if (exe.kind != game_kind) continue;
    if (auto real = find(exe.game_path); real && !fs::is_directory(*real, ec)) return true;
  }
  return false;
}

// Once a component is not found, the rest are appended without lookups, since nothing can exist
// below a missing folder. For "\\DATA\\new.ide" with "data" present, the result is
// root/data/new.ide. An empty game path gives root_.
fs::path GameFolder::resolve(std::string_view game_path) const {
  fs::path current = root_;
  bool still_existing = true;
  for (const std::string& part : split_game_path(game_path)) {
    if (part == ".") continue;
    if (still_existing) {
      if (auto real = find_in_dir_icase(current, part)) {
        current = *real;
        continue;
      }
      still_existing = false;
    }
    current /= part;
  }
  return current;
}

// An error while checking existence is treated as absence and gives nullopt.
std::optional<fs::path> GameFolder::find(std::string_view game_path) const {
  fs::path p = resolve(game_path);
  std::error_code ec;
  if (!fs::exists(p, ec)) return std::nullopt;
  // resolve() appends missing parts as written; on a case-insensitive file
  // system those may still exist, which is what we want.
  return p;
}

}  // namespace torq
