// Whether one of the games is running. The games lock the files torq
// rewrites, so the main window refuses to go on while one runs.
//
// On Windows the games' top-level windows are found by their window class.
// On Linux the games run under wine or Proton: a running process counts
// only when it runs the executable of the current game folder (see
// runs_game_executable), never because some word of it mentions a game's
// name.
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
  // The executable of the game now open (the file the detection found);
  // probes that look at processes compare against it.
  virtual void watch_game(const fs::path& game_executable) { (void)game_executable; }
};

// What is known of one running process (empty where it cannot be read).
struct ProcessView {
  fs::path executable;                    // the file it runs
  std::vector<std::string> command_line;  // its words
  fs::path working_folder;
};

// True when the process runs `game_executable`: its executable is that
// file, or a word of its command line leads to that file, as a path of
// this system (absolute, or relative to the process's working folder) or
// as a Windows path ("C:\...", "Z:\...") inside the wine prefix that holds
// the game folder. Only words whose last component is the executable's
// name (ignoring case) are looked at.
bool runs_game_executable(const ProcessView& process, const fs::path& game_executable);

// Looks through the processes of a proc file system (/proc; tests pass a
// folder laid out the same way: <pid>/cmdline with NUL-separated words,
// <pid>/exe a link to the executable, <pid>/cwd a link to the working
// folder). The process `own_pid` is skipped. No game watched: nothing runs.
class ProcGameProbe : public GameProcessProbe {
 public:
  explicit ProcGameProbe(fs::path proc_root = "/proc", int own_pid = -1, fs::path game_executable = {});
  bool game_running() override;
  void watch_game(const fs::path& game_executable) override { game_executable_ = game_executable; }

 private:
  fs::path proc_root_;
  int own_pid_;
  fs::path game_executable_;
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
