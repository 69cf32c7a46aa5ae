#include "torq/gamedata/gamefolder.h"

#include <system_error>
#include <vector>

#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/gamedata/game_paths.h"

namespace torq {

const char* const kNoGameMessage =
    "Please follow instructions in \"TORQ.TXT\" to install program first.\r\r"
    "to install TORQ put \"torq.exe\", \"imgbridge.dll\" and \"torq.txt\" into exact same folder "
    "where your grand theft auto executable (\"gta3.exe\", \"gta-vc.exe\" or \"gta_sa.exe\") is.";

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

int game_kind_from_name(std::string_view name) {
  for (int kind : {kGta3, kViceCity, kSanAndreas})
    if (iequals(name, game_short_name(kind))) return kind;
  return kNoGame;
}

namespace {

std::vector<std::string> split_game_path(std::string_view game_path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : game_path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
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

int GameFolder::detect_game_kind() const {
  int kind = kNoGame;
  if (exists(kGta3ExePath)) kind = kGta3;
  if (exists(kViceCityExePath)) kind = kViceCity;
  if (exists(kSanAndreasExePath)) kind = kSanAndreas;
  return kind;
}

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

std::optional<fs::path> GameFolder::find(std::string_view game_path) const {
  fs::path p = resolve(game_path);
  std::error_code ec;
  if (!fs::exists(p, ec)) return std::nullopt;
  // resolve() appends missing parts as written; on a case-insensitive file
  // system those may still exist, which is what we want.
  return p;
}

}  // namespace torq
