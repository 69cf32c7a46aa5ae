/*
 * Builds an emulated process that holds the simulated game and runs the plugin DLL against it. The
 * constructor maps the image in three protection runs, maps the object block and writes the game's
 * bytes through the loader path. It then intercepts every game routine address, so a guest call
 * lands in the C++ routine with context_ and is logged. A code-flush observer records flushes
 * inside the image as patches. loadPlugin must succeed before snapshot returns anything, and the
 * frame calls hand the held keys to the API before they run.
 */
#include "emulated_game.h"

#include <array>
#include <cstring>

#include "host/vc10_addresses.h"
#include "simgame/game_image.h"
#include "simgame/routines.h"

namespace povcam::emugame {

namespace {

// Size of the per-call argument buffer; each routine's argCount has to fit in it.
constexpr std::size_t kMaxRoutineArgs = 16;

// Maps the simulator's convention onto the emulator's; a value outside the three cases falls back
// to Cdecl.
emu::CallConv emulated(CallConv conv) {
  switch (conv) {
    case CallConv::Cdecl:
      return emu::CallConv::Cdecl;
    case CallConv::Stdcall:
      return emu::CallConv::Stdcall;
    case CallConv::Thiscall:
      return emu::CallConv::Thiscall;
  }
  return emu::CallConv::Cdecl;
}

// Length of a half-open region: end minus begin.
std::uint32_t sizeOf(simgame::Region region) { return region.end - region.begin; }

}  // namespace

EmulatedGame::EmulatedGame(const std::filesystem::path& folder)
    : api_(process_, emu::Win32Options{std::filesystem::absolute(folder), "C:\\GAME"}) {
  using simgame::kHeaderRegion;
  using simgame::kImageRegion;
  using simgame::kReadOnlyRegion;
  // Consecutive runs from the image base: header read-only, the read-only region executable, then
  // everything up to the image end read-write. The third length starts at kReadOnlyRegion.end, so
  // the runs line up only if the regions follow one another.
  const emu::Process::PageRun image[] = {
      {sizeOf(kHeaderRegion), emu::page::ReadOnly},
      {sizeOf(kReadOnlyRegion), emu::page::ExecuteRead},
      {kImageRegion.end - kReadOnlyRegion.end, emu::page::ReadWrite},
  };
  process_.mapImageAllocation(kImageRegion.begin, image);
  process_.mapAllocation(simgame::kObjectRegion.begin, sizeOf(simgame::kObjectRegion), emu::page::ReadWrite,
                         emu::mem::Private);
  // Lays out through writeCode, which ignores protection, so read-only and executable pages can be
  // filled.
  simgame::layOutGame(
      memory_, [this](HostAddr address, std::span<const std::uint8_t> bytes) { memory_.writeCode(address, bytes); });

  for (const simgame::GameRoutine& routine : simgame::gameRoutines()) {
    const auto answer = [this, routine](emu::NativeCall& call) {
      std::array<HostWord, kMaxRoutineArgs> slots{};
      // Reads only argCount arguments, using the routine's convention; the remaining slots stay
      // zero.
      for (std::size_t i = 0; i < routine.argCount; ++i) slots[i] = call.arg(i);
      const std::span<const HostWord> args(slots.data(), routine.argCount);
      callSequence_.push_back(routine.address);
      ++callCounts_[routine.address];
      // A routine with run returns its result in eax; otherwise runFloat's result goes on the x87
      // stack.
      if (routine.run != nullptr) return emu::NativeResult::integer(routine.run(context_, args));
      return emu::NativeResult::x87(routine.runFloat(context_, args));
    };
    process_.intercept(routine.address, "game routine " + simgame::hex(routine.address), emulated(routine.conv),
                       routine.argCount, answer);
  }

  api_.setCodeFlushObserver([this](emu::GuestAddr address, std::uint32_t size) {
    // A flush that reaches outside the image is ignored; the 64-bit sum keeps address plus size
    // from wrapping.
    if (address < kImageRegion.begin || std::uint64_t{address} + size > kImageRegion.end) return;
    simgame::PatchRecord patch{address, std::vector<std::uint8_t>(size)};
    // Takes the bytes present at flush time, so later writes are not part of this record.
    process_.machine().read(address, patch.bytes);
    patches_.push_back(std::move(patch));
  });
}

void EmulatedGame::loadPlugin(const std::string& dllPath) {
  const emu::PeImage image = emu::PeImage::load(dllPath);
  const std::string name = std::filesystem::path(dllPath).filename().string();
  // The symbol is checked before mapping, so a DLL without it throws before anything is mapped.
  const std::optional<std::uint32_t> snapshot = image.symbolRva(kSnapshotSymbol);
  if (!snapshot) throw emu::PeError(name + " has no symbol " + kSnapshotSymbol + " (a stripped build?)");
  module_ = emu::mapImage(process_, image, name, api_.resolver());
  // The address of the DLL's pointer variable (base plus RVA), not the snapshot itself.
  snapshotPointer_ = module_.base + *snapshot;
  // module_ and snapshotPointer_ are already set when attach refuses and throws.
  if (!emu::attachModule(process_, module_)) throw emu::EmulationError(name + " refused to attach");
}

PluginSnapshot EmulatedGame::snapshot() const {
  PluginSnapshot snapshot{};
  if (!snapshotPointer_) return snapshot;
  // Two reads: first the pointer the plugin published, then the struct it points at; a zero
  // pointer leaves the result all zero.
  const emu::GuestAddr published = process_.machine().readU32(*snapshotPointer_);
  if (published == 0) return snapshot;
  std::array<std::uint8_t, sizeof(PluginSnapshot)> bytes{};
  process_.machine().read(published, bytes);
  std::memcpy(&snapshot, bytes.data(), sizeof snapshot);
  return snapshot;
}

// ---- frame driver -------------------------------------------------------------

HostWord EmulatedGame::callSite(HostAddr site, CallConv conv, std::span<const HostWord> args) {
  // Only eax is returned to the simulated game.
  return process_.callThroughSite(site, emulated(conv), args).eax;
}

HostWord EmulatedGame::callAddress(HostAddr target, CallConv conv, std::span<const HostWord> args) {
  return process_.call(target, emulated(conv), args).eax;
}

HostWord EmulatedGame::callThroughSite(HostAddr site, CallConv conv, std::span<const HostWord> args) {
  return callSite(site, conv, args);
}

void EmulatedGame::syncKeys() {
  // Releases keys handed over last time that are no longer down, then presses every key now down,
  // again for those still held, and remembers the set.
  for (int key : keysHeld_) {
    if (state_.keysDown.count(key) == 0) api_.setKeyDown(key, false);
  }
  for (int key : state_.keysDown) api_.setKeyDown(key, true);
  keysHeld_ = state_.keysDown;
}

void EmulatedGame::runTextureSetup() {
  syncKeys();
  simgame::runTextureSetup(context_);
}

void EmulatedGame::startGame() {
  // A second call does nothing, so texture set-up runs once through here.
  if (state_.started) return;
  state_.started = true;
  runTextureSetup();
}

void EmulatedGame::runFrame() {
  // Keys go to the API before the frame, so the frame's key queries see the current set.
  syncKeys();
  simgame::runFrame(context_);
}

std::size_t EmulatedGame::callCount(HostAddr routine) const {
  const auto found = callCounts_.find(routine);
  // A routine never called since the last clear counts 0.
  return found == callCounts_.end() ? 0 : found->second;
}

void EmulatedGame::clearCallLog() {
  // Patches are kept; only the call logs restart.
  callSequence_.clear();
  callCounts_.clear();
}

}  // namespace povcam::emugame
