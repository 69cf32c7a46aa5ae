#pragma once
// The Host interface over the simulated game (povcam/simgame), for tests and
// the povcam-sim command: memory is a GameImage, host routines are the
// simulated game's, plugin routines run in this process, events patch their
// call site like the modding kit does, files live in the game folder given.
//
// Routines: each host routine has a declared calling convention and argument
// count; a call that does not match throws std::logic_error, as does a call to
// an address with no routine. Plugin routines get addresses from 0x10001000
// upwards, 16 bytes apart.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../simgame/frame.h"
#include "../../simgame/game_image.h"
#include "../../simgame/world.h"
#include "../../host/host.h"

namespace povcam {

class SimHost : public Host, private simgame::GameCalls {
 public:
  using PatchRecord = simgame::PatchRecord;
  using DrawCall = simgame::DrawRecord;
  using DrawKind = simgame::DrawRecord::Kind;

  struct Routine {
    CallConv conv;
    std::size_t argCount;
    std::function<HostWord(std::span<const HostWord>)> run;
    std::function<float(std::span<const HostWord>)> runFloat;  // set for float results
  };

  static constexpr HostAddr kPluginRoutineBase = 0x10001000;

  // `gameFolder` is where the plugin's files ("povcam.cfg", "povcam.log") are.
  explicit SimHost(std::filesystem::path gameFolder);

  // Host interface.
  using Host::call;
  using Host::callFloat;
  using Host::patchBytes;
  void readBytes(HostAddr address, std::span<std::uint8_t> out) const override;
  void writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) override;
  HostAddr allocate(std::size_t size) override;
  void patchBytes(HostAddr address, std::span<const std::uint8_t> bytes) override;
  void makeCall(HostAddr site, HostAddr target) override;
  void replaceVtableSlot(HostAddr slot, HostAddr routine) override;
  HostAddr pluginRoutineAddress(CallConv conv, std::size_t argCount, PluginRoutine routine) override;
  HostAddr pluginFloatRoutineAddress(CallConv conv, std::size_t argCount, PluginFloatRoutine routine) override;
  HostWord call(CallConv conv, HostAddr target, std::span<const HostWord> args) override;
  float callFloat(CallConv conv, HostAddr target, std::span<const HostWord> args) override;
  void registerEvent(HostAddr callSite, EventCallback callback) override;
  std::int16_t keyState(int virtualKey) override;
  HostAddr constantAddress(std::span<const std::uint8_t> bytes) override;
  std::optional<std::size_t> readFile(std::string_view name, std::span<std::uint8_t> out) override;
  bool replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) override;
  bool appendFile(std::string_view name, std::string_view text) override;

  // Frame driver (simgame/frame.h): startGame() reaches the texture set-up
  // call once; runFrame() starts the game if needed and runs one frame.
  void startGame();
  void runFrame();
  void runTextureSetup();  // the texture set-up call again, as a restart of the renderer would
  HostWord callThroughSite(HostAddr site, CallConv conv, std::span<const HostWord> args);

  // Scripted input.
  void setKeyDown(int virtualKey, bool down);
  void releaseAllKeys() { state_.keysDown.clear(); }
  void setMouseState(const std::array<std::uint8_t, 16>& state) { state_.mouse = state; }
  void setMouse(bool leftButton, float dx, float dy);

  // Replaces or adds a host routine (tests use it to observe calls), and the
  // routine now at an address.
  void defineRoutine(HostAddr address, Routine routine);
  Routine routine(HostAddr address) const { return routines_.at(address); }
  // The next patch operation that writes any byte at `address` throws.
  void failNextPatchAt(HostAddr address) { patchFaults_.insert(address); }

  // What happened.
  const std::vector<PatchRecord>& patchLog() const { return patchLog_; }
  const std::vector<DrawCall>& draws() const { return state_.draws; }
  void clearDraws() { state_.draws.clear(); }
  std::size_t callCount(HostAddr routine) const;
  const std::vector<std::vector<HostWord>>& callArgs(HostAddr routine) const;
  // Every host routine called, in order.
  const std::vector<HostAddr>& callSequence() const { return callSequence_; }
  void clearCallLog();
  int framesRun() const { return state_.framesRun; }

  // The simulated game.
  simgame::GameImage& image() { return image_; }
  simgame::GameState& game() { return state_; }
  const simgame::GameState& game() const { return state_; }
  HostAddr player() const { return simgame::kCharacter; }
  std::array<HostAddr, 5> peds() const { return simgame::peds(); }
  HostAddr hudSprite() const { return simgame::kHudSprite; }
  HostAddr gameFontSprite() const { return simgame::kGameFontSprite; }
  // The colour pointers the HUD passes at each sprite site (capture site first).
  std::array<std::array<HostAddr, 4>, 4> hudColours() const;
  const std::filesystem::path& gameFolder() const { return folder_; }

  static std::string hex(HostAddr address) { return simgame::hex(address); }

 private:
  // simgame::GameCalls
  HostWord callSite(HostAddr site, CallConv conv, std::span<const HostWord> args) override;
  HostWord callAddress(HostAddr target, CallConv conv, std::span<const HostWord> args) override;

  HostWord dispatch(HostAddr target, CallConv conv, std::span<const HostWord> args, bool wantFloat, float* floatResult);
  void checkPatchFault(HostAddr address, std::size_t size);
  void logPatch(HostAddr address, std::size_t size);
  HostAddr callTargetAt(HostAddr site) const;

  struct PluginEntry {
    CallConv conv;
    std::size_t argCount;
    PluginRoutine routine;
    PluginFloatRoutine floatRoutine;
  };
  struct EventSite {
    HostAddr dispatcher = 0;
    HostAddr original = 0;
    std::vector<EventCallback> callbacks;
  };

  std::filesystem::path folder_;
  simgame::GameImage image_;
  simgame::GameState state_;
  simgame::GameContext context_{image_, state_, *this};
  std::map<HostAddr, Routine> routines_;
  std::map<HostAddr, PluginEntry> pluginRoutines_;
  std::map<HostAddr, EventSite> events_;
  std::map<const std::uint8_t*, HostAddr> constants_;
  std::map<HostAddr, std::vector<std::vector<HostWord>>> calls_;
  std::vector<HostAddr> callSequence_;
  std::vector<PatchRecord> patchLog_;
  std::set<HostAddr> patchFaults_;
};

}  // namespace povcam
