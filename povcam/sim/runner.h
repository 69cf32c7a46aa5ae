#pragma once
// Runs a script against a simulated game with the plugin in it and writes the
// report as JSON. The game is reached through SimulationTarget, so any host
// that runs the plugin and answers the game's routines with the simulated
// game's code (povcam/simgame) gives the same report for the same script.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../host/host.h"
#include "../simgame/world.h"
#include "../src/snapshot.h"
#include "script.h"

namespace povcam::sim {

class SimulationTarget {
 public:
  virtual ~SimulationTarget() = default;
  // The game's memory, where host values are written and camera values read.
  virtual HostMemory& memory() = 0;
  // What the game keeps outside memory: keys, mouse, ped test, frame time, draws.
  virtual simgame::GameState& game() = 0;
  // One game frame; the renderer starts (the texture set-up call) before the first.
  virtual void runFrame() = 0;
  // The plugin's published state.
  virtual PluginSnapshot plugin() const = 0;
  // Every patch the plugin made so far, in order.
  virtual std::span<const simgame::PatchRecord> patches() const = 0;
  // A file of the game's folder, whole; nothing when it cannot be read.
  virtual std::optional<std::vector<std::uint8_t>> gameFile(std::string_view name) const = 0;
};

struct ReportOptions {
  // Numbers with all the digits of their float (nine significant) instead
  // of four decimals: for comparing two runs closely.
  bool precise = false;
};

// Called after each frame has run, while its draws are still recorded.
using FrameObserver = std::function<void(int frame, SimulationTarget& target)>;

// Runs every frame of the script (1 to its last step's last frame) and returns
// the report:
//   {"patches": [{"frame": F, "address": "0x...", "bytes": "E8..."}, ...],
//    "frames": [{"frame": F, "menu_open": B, "draws": N,
//                "menu": {"open": B, "cursor": [X, Y], "active": N, "draws": [...]},
//                "camera": {"on": B, "submode": N, "yaw": F, "pitch": F, "body_heading": F,
//                           "aim_blend": F, "fov": F, "near_clip": F, "eye": [X, Y, Z]},
//                "settings": {...} or null}, ...]}
// A patch's frame is the frame it was made in (0: before the first frame).
std::string runScript(SimulationTarget& target, const Script& script, const ReportOptions& options = {},
                      const FrameObserver& afterFrame = {});

// A number as the report writes it: rounded to four decimals, without
// trailing zeros (precise: nine significant digits); "null" when not finite.
std::string formatNumber(double value, const ReportOptions& options = {});

// A file of a game folder, whole; nothing when it cannot be read (for
// SimulationTarget::gameFile).
std::optional<std::vector<std::uint8_t>> readGameFile(const std::filesystem::path& folder, std::string_view name);

}  // namespace povcam::sim
