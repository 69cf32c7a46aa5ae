#pragma once
// povcam-emu: the simulation target over the emulated game with povcam.dll in
// it, and the command that runs scripts against it.

#include <filesystem>
#include <string>

#include "emulated_game.h"
#include "sim/runner.h"
#include "sim/sim_cli.h"

namespace povcam::emugame {

class EmulatedTarget final : public sim::SimulationTarget {
 public:
  // Loads the DLL at `dllPath` into a fresh emulated game whose folder (and
  // current directory) is `gameFolder`.
  EmulatedTarget(const std::filesystem::path& gameFolder, const std::string& dllPath);

  HostMemory& memory() override { return game_.memory(); }
  simgame::GameState& game() override { return game_.game(); }
  void runFrame() override { game_.runFrame(); }
  PluginSnapshot plugin() const override { return game_.snapshot(); }
  std::span<const simgame::PatchRecord> patches() const override { return game_.patchLog(); }
  std::optional<std::vector<std::uint8_t>> gameFile(std::string_view name) const override;

  EmulatedGame& emulated() { return game_; }

 private:
  std::filesystem::path folder_;
  EmulatedGame game_;
};

// The DLL povcam-emu loads: $POVCAM_DLL when set, else the one this build made.
std::string defaultDllPath();

// povcam-emu, loading the DLL at `dllPath`.
sim::Simulator emulatedSimulator(const std::string& dllPath);

}  // namespace povcam::emugame
