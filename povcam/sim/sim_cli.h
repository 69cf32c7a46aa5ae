#pragma once
// povcam-sim and povcam-emu: load the plugin into the simulated game, run
// frames with keys held (or a script of steps), and report the patches and
// every frame as JSON. The two commands differ only in what runs the plugin
// (its code built into the command, or povcam.dll on an emulated CPU): the
// same command line gives the same report.

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "basics/usage_error.h"
#include "runner.h"
#include "script.h"

namespace povcam::sim {

struct KeyHold {
  std::vector<int> keys;  // virtual-key codes held together
  int from = 1;           // first frame, counted from 1
  int to = 1;             // last frame, inclusive
};

// One of the commands: its name, the sentence of its help that says what
// runs the plugin, any further help, and how it makes a fresh game with the
// plugin attached, the game's folder given.
struct Simulator {
  std::string name;
  std::string runsThePlugin;
  std::string notes;
  std::function<std::unique_ptr<SimulationTarget>(const std::filesystem::path& gameFolder)> makeTarget;
};

// povcam-sim: the plugin's code built in, over SimHost.
const Simulator& nativeSimulator();

// --picture FRAME FILE: the screen of that frame as a PNG file.
struct PictureRequest {
  int frame = 1;
  std::string file;
};

struct Options {
  bool help = false;
  bool version = false;  // --version
  bool precise = false;  // --precise
  int frames = 1;
  std::vector<KeyHold> holds;
  std::string scriptFile;  // --script; the frames then come from its steps
  std::vector<PictureRequest> pictures;
};

using UsageError = basics::UsageError;

// Parses the arguments after the program name; throws UsageError.
Options parseArguments(std::span<const std::string_view> args);

// Parses "VK1,VK2@FROM-TO"; throws UsageError.
KeyHold parseKeyHold(std::string_view text);

// The script --frames and --keys describe: one step per key hold, and the
// frame count as the last frame.
Script scriptFromOptions(const Options& options);

// Runs the plugin in a fresh simulated game with `gameFolder` as the game's
// folder and returns the JSON report.
std::string runSimulation(const Simulator& simulator, const Script& script, const std::filesystem::path& gameFolder,
                          const ReportOptions& report = {}, const FrameObserver& afterFrame = {});

// The whole command: 0 on success, 1 on failure, 2 on a usage error or an
// unusable script. The game's folder is `gameFolder` (the current directory for
// the command itself).
int runCommand(const Simulator& simulator, std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
               const std::filesystem::path& gameFolder);

// The command's --help.
std::string usage(const Simulator& simulator);

}  // namespace povcam::sim
