#pragma once
// povcam-sim: loads the plugin into the simulated game, runs frames with keys
// held (or a script of steps), and reports the patches and every frame as JSON.

#include <filesystem>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script.h"

namespace povcam::sim {

struct KeyHold {
    std::vector<int> keys;  // virtual-key codes held together
    int from = 1;           // first frame, counted from 1
    int to = 1;             // last frame, inclusive
};

struct Options {
    bool help = false;
    int frames = 1;
    std::vector<KeyHold> holds;
    std::string scriptFile;  // --script; the frames then come from its steps
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name; throws UsageError.
Options parseArguments(std::span<const std::string_view> args);

// Parses "VK1,VK2@FROM-TO"; throws UsageError.
KeyHold parseKeyHold(std::string_view text);

// The script --frames and --keys describe: one step per key hold, and the
// frame count as the last frame.
Script scriptFromOptions(const Options& options);

// Runs the plugin in a fresh simulated game with `gameFolder` as the game's
// folder and returns the JSON report.
std::string runSimulation(const Script& script, const std::filesystem::path& gameFolder);

// The whole command: 0 on success, 1 on failure, 2 on a usage error or an
// unusable script. The game's folder is `gameFolder` (the current directory for
// the command itself).
int runCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
               const std::filesystem::path& gameFolder);

extern const char* const kUsage;

}  // namespace povcam::sim
