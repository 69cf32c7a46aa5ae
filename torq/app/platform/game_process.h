// Whether one of the games is running. The games lock the files torq
// rewrites, so the main window refuses to go on while one runs.
//
// On Windows the games' top-level windows are found by their window class.
// On Linux the games run under wine or Proton: a running process whose
// executable or command line names gta3.exe, gta-vc.exe or gta_sa.exe
// (ignoring case, with either path separator) is a running game.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torq::app {

namespace fs = std::filesystem;

inline constexpr const char* kGameRunningMessage =
    "Grand Theft Auto is running in background\rBecause gta game locks files loaded TORQ cannot function "
    "properly and will now exit.";

class GameProcessProbe {
 public:
  virtual ~GameProcessProbe() = default;
  virtual bool game_running() = 0;
};

// True when the executable path or one of the command-line words names a
// game executable: its last path component (after "/" or "\") equals
// gta3.exe, gta-vc.exe or gta_sa.exe ignoring case.
bool names_game_executable(std::string_view executable, const std::vector<std::string>& command_line);

// Looks through the processes of a proc file system (/proc; tests pass a
// folder laid out the same way: <pid>/cmdline with NUL-separated words,
// <pid>/exe a link to the executable). The process `own_pid` is skipped.
class ProcGameProbe : public GameProcessProbe {
 public:
  explicit ProcGameProbe(fs::path proc_root = "/proc", int own_pid = -1);
  bool game_running() override;

 private:
  fs::path proc_root_;
  int own_pid_;
};

#ifdef _WIN32
// The games' window classes "Grand theft auto 3" and "Grand theft auto
// San Andreas" (class names only).
class WindowClassGameProbe : public GameProcessProbe {
 public:
  bool game_running() override;
};
#endif

}  // namespace torq::app
