#include "torq/app/platform/game_process.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "torq/core/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace torq::app {

namespace {

constexpr std::string_view kGameExecutables[] = {"gta3.exe", "gta-vc.exe", "gta_sa.exe"};

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_game_executable(std::string_view path) {
  const std::string_view name = last_component(path);
  for (std::string_view exe : kGameExecutables) {
    if (iequals(name, exe)) return true;
  }
  return false;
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

bool names_game_executable(std::string_view executable, const std::vector<std::string>& command_line) {
  if (is_game_executable(executable)) return true;
  for (const std::string& word : command_line) {
    if (is_game_executable(word)) return true;
  }
  return false;
}

ProcGameProbe::ProcGameProbe(fs::path proc_root, int own_pid) : proc_root_(std::move(proc_root)), own_pid_(own_pid) {}

bool ProcGameProbe::game_running() {
  std::error_code ec;
  fs::directory_iterator it(proc_root_, ec);
  if (ec) return false;
  for (const fs::directory_entry& entry : it) {
    const std::string pid = entry.path().filename().string();
    if (!all_digits(pid) || pid == std::to_string(own_pid_)) continue;
    // Processes of other users or ones that just ended cannot be read:
    // their words stay empty.
    std::error_code link_error;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", link_error);
    if (names_game_executable(link_error ? std::string() : exe.string(), read_command_line(entry.path() / "cmdline")))
      return true;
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
