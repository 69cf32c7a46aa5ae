#pragma once
// The simulated Vice City 1.0 in an emulated 32-bit Windows process, with the
// real povcam.dll loaded into it:
//   - the process's memory from 0x00400000 to 0x00A30000 is the simulated
//     game's image with the executable's page protections, beside its object
//     block and heap (povcam/simgame);
//   - every routine of the simulated game is intercepted at its address and
//     answered by the same C++ code as in the native simulation, its arguments
//     read by its calling convention, float results on the x87 stack;
//   - the frame driver reaches the plugin the way the game does: it executes
//     the call instructions at the sites and calls what the virtual-table
//     slots hold, whatever bytes the plugin left there;
//   - a patch is seen when the plugin flushes the instruction cache over a
//     range of the image, with the bytes then there.
// The DLL's files are those of the folder given, its current directory.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "emu/pe_image.h"
#include "emu/process.h"
#include "emu/win32_api.h"
#include "guest_game_memory.h"
#include "simgame/frame.h"
#include "simgame/world.h"
#include "src/snapshot.h"

namespace povcam::emugame {

// Where the plugin publishes its state: a pointer to a PluginSnapshot, found
// through the DLL's symbol table.
inline constexpr const char* kSnapshotSymbol = "_povcam_snapshot";

class EmulatedGame final : private simgame::GameCalls {
 public:
  // A fresh process with the game laid out; `folder` is its current directory.
  explicit EmulatedGame(const std::filesystem::path& folder);
  EmulatedGame(const EmulatedGame&) = delete;
  EmulatedGame& operator=(const EmulatedGame&) = delete;

  // Loads the DLL as a plugin loader does (mapped, imports bound, TLS
  // callbacks, DllMain attach); throws when it cannot be loaded or refuses.
  void loadPlugin(const std::string& dllPath);

  emu::Process& process() { return process_; }
  emu::Win32Api& api() { return api_; }
  GuestGameMemory& memory() { return memory_; }
  simgame::GameState& game() { return state_; }
  const emu::LoadedModule& pluginModule() const { return module_; }

  // Frame driver (simgame/frame.h): startGame() reaches the texture set-up
  // call once; runFrame() starts the game if needed and runs one frame with
  // the keys of game().keysDown held.
  void startGame();
  void runFrame();
  void runTextureSetup();  // the texture set-up call again
  HostWord callThroughSite(HostAddr site, CallConv conv, std::span<const HostWord> args);

  // What happened.
  const std::vector<simgame::PatchRecord>& patchLog() const { return patches_; }
  PluginSnapshot snapshot() const;  // all zero until the plugin has published
  const std::vector<HostAddr>& callSequence() const { return callSequence_; }  // game routines called
  std::size_t callCount(HostAddr routine) const;
  void clearCallLog();

 private:
  HostWord callSite(HostAddr site, CallConv conv, std::span<const HostWord> args) override;
  HostWord callAddress(HostAddr target, CallConv conv, std::span<const HostWord> args) override;
  void syncKeys();

  emu::Process process_;
  emu::Win32Api api_;
  GuestGameMemory memory_{process_};
  simgame::GameState state_;
  simgame::GameContext context_{memory_, state_, *this};
  emu::LoadedModule module_;
  std::optional<emu::GuestAddr> snapshotPointer_;
  std::vector<simgame::PatchRecord> patches_;
  std::vector<HostAddr> callSequence_;
  std::map<HostAddr, std::size_t> callCounts_;
  std::set<int> keysHeld_;  // as last handed to the API
};

}  // namespace povcam::emugame
