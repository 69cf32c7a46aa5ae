#include "torq/app/platform/game_process.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "torq/core/text.h"
#include "torq/gamedata/gamefolder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace torq::app {

namespace {

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return !a.empty() && fs::equivalent(a, b, ec) && !ec;
}

// The wine prefix holding a path: the nearest folder above it that has
// drive_c above the path.
std::optional<fs::path> wine_prefix_of(const fs::path& path) {
  for (fs::path p = path.parent_path(); p.has_relative_path(); p = p.parent_path()) {
    if (iequals(p.filename().string(), "drive_c")) return p.parent_path();
  }
  return std::nullopt;
}

// A Windows path ("C:\Program Files\...") as a path of this system: the
// wine prefix's dosdevices links, else drive_c for C: and the root for Z:,
// as wine sets them up. Without a prefix only Z: is known.
std::optional<fs::path> windows_path_here(std::string_view word, const std::optional<fs::path>& prefix) {
  if (word.size() < 4 || word[1] != ':' || (word[2] != '\\' && word[2] != '/')) return std::nullopt;
  const char drive = ascii_lower(word[0]);
  if (drive < 'a' || drive > 'z') return std::nullopt;
  fs::path base;
  std::error_code ec;
  if (prefix && fs::is_directory(*prefix / "dosdevices" / (std::string(1, drive) + ":"), ec)) {
    base = *prefix / "dosdevices" / (std::string(1, drive) + ":");
  } else if (prefix && drive == 'c') {
    base = *prefix / "drive_c";
  } else if (drive == 'z') {
    base = "/";
  } else {
    return std::nullopt;
  }
  return GameFolder(base).find(word.substr(2));
}

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::vector<std::string> read_command_line(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  std::string word;
  for (char c : bytes) {
    if (c == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

bool runs_game_executable(const ProcessView& process, const fs::path& game_executable) {
  if (game_executable.empty()) return false;
  if (same_file(process.executable, game_executable)) return true;
  const std::string name = game_executable.filename().string();
  const std::optional<fs::path> prefix = wine_prefix_of(game_executable);
  for (const std::string& word : process.command_line) {
    if (!iequals(last_component(word), name)) continue;
    // A path of this system, absolute or from the working folder (wine
    // starts games in their folder: "gta_sa.exe" alone).
    if (word.find('\\') == std::string::npos) {
      const fs::path path(word);
      if (path.is_absolute() ? same_file(path, game_executable)
                             : !process.working_folder.empty() &&
                                   same_file(GameFolder(process.working_folder).resolve(word), game_executable))
        return true;
    }
    // A Windows path inside the game's prefix (or on wine's Z: drive).
    if (auto path = windows_path_here(word, prefix); path && same_file(*path, game_executable)) return true;
  }
  return false;
}

ProcGameProbe::ProcGameProbe(fs::path proc_root, int own_pid, fs::path game_executable)
    : proc_root_(std::move(proc_root)), own_pid_(own_pid), game_executable_(std::move(game_executable)) {}

bool ProcGameProbe::game_running() {
  if (game_executable_.empty()) return false;
  std::error_code ec;
  fs::directory_iterator it(proc_root_, ec);
  if (ec) return false;
  for (const fs::directory_entry& entry : it) {
    const std::string pid = entry.path().filename().string();
    if (!all_digits(pid) || pid == std::to_string(own_pid_)) continue;
    // Processes of other users or ones that just ended cannot be read:
    // their words and links stay empty.
    ProcessView process;
    std::error_code link_error;
    process.executable = fs::read_symlink(entry.path() / "exe", link_error);
    process.working_folder = fs::read_symlink(entry.path() / "cwd", link_error);
    if (link_error) process.working_folder.clear();
    process.command_line = read_command_line(entry.path() / "cmdline");
    if (runs_game_executable(process, game_executable_)) return true;
  }
  return false;
}

#ifdef _WIN32
bool WindowClassGameProbe::game_running() {
  return FindWindowA("Grand theft auto 3", nullptr) != nullptr ||
         FindWindowA("Grand theft auto San Andreas", nullptr) != nullptr;
}
#endif

}  // namespace torq::app
