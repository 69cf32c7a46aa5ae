#pragma once
// The plugin, linked in, running against SimHost: the target povcam-sim uses.

#include <filesystem>

#include "../hosts/sim/sim_host.h"
#include "../src/plugin.h"
#include "runner.h"

namespace povcam::sim {

class SimHostTarget final : public SimulationTarget {
 public:
  // Attaches the plugin, as the DLL does when the game loads it; the game
  // folder holds its files.
  explicit SimHostTarget(const std::filesystem::path& gameFolder);

  HostMemory& memory() override { return host_; }
  simgame::GameState& game() override { return host_.game(); }
  void runFrame() override { host_.runFrame(); }
  PluginSnapshot plugin() const override { return plugin_.snapshot(); }
  std::span<const simgame::PatchRecord> patches() const override { return host_.patchLog(); }
  std::optional<std::vector<std::uint8_t>> gameFile(std::string_view name) const override;

  SimHost& host() { return host_; }
  Plugin& pluginObject() { return plugin_; }

 private:
  SimHost host_;
  Plugin plugin_;
};

}  // namespace povcam::sim
