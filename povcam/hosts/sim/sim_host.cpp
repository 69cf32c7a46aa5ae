/*
 * Runs the plugin against a simulated game image instead of the real process. Memory reads,
 * writes, allocations and patches all go to image_. Calls go by target address to either a plugin
 * routine (given a made-up address) or a host routine (from simgame::gameRoutines or
 * defineRoutine); both are checked for convention, argument count and float return, and only host
 * calls are logged for tests. Events take over a call site by pointing its call at a dispatcher
 * routine. The frame driver calls through sites, so a redirected site runs the plugin just as the
 * game would.
 */
#include "sim_host.h"

#include <stdexcept>
#include <utility>

#include "../folder_files.h"

namespace povcam {

using Args = std::span<const HostWord>;

// Each game routine fills exactly one of run and runFloat; the wrapper captures this so the
// routine receives the live context_ on every call.
SimHost::SimHost(std::filesystem::path gameFolder) : folder_(std::move(gameFolder)) {
  for (const simgame::GameRoutine& routine : simgame::gameRoutines()) {
    Routine wrapped{routine.conv, routine.argCount, nullptr, nullptr};
    if (routine.run != nullptr) {
      wrapped.run = [this, run = routine.run](Args a) { return run(context_, a); };
    } else {
      wrapped.runFloat = [this, run = routine.runFloat](Args a) { return run(context_, a); };
    }
    routines_[routine.address] = std::move(wrapped);
  }
  // The game's code bytes go in through writeCode, not patchBytes, so laying out the game neither
  // trips a patch fault nor adds to the patch log.
  simgame::layOutGame(
      image_, [this](HostAddr address, std::span<const std::uint8_t> bytes) { image_.writeCode(address, bytes); });
}

// ---- memory --------------------------------------------------------------

void SimHost::readBytes(HostAddr address, std::span<std::uint8_t> out) const { image_.readBytes(address, out); }

void SimHost::writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) { image_.writeBytes(address, bytes); }

HostAddr SimHost::allocate(std::size_t size) { return image_.allocate(size); }

// Keyed by the span's data pointer, not its contents: equal bytes at another pointer are copied
// again, and a later call with the same pointer returns the first address whatever its size.
HostAddr SimHost::constantAddress(std::span<const std::uint8_t> bytes) {
  // The plugin's constant data lives in this process, not in the game's
  // memory: it is copied in once.
  auto found = constants_.find(bytes.data());
  if (found != constants_.end()) return found->second;
  const HostAddr address = image_.allocate(bytes.size());
  image_.writeCode(address, bytes);
  constants_[bytes.data()] = address;
  return address;
}

// ---- patches -------------------------------------------------------------

void SimHost::checkPatchFault(HostAddr address, std::size_t size) {
  // Each fault fires once and is erased before the throw, so retrying the same patch succeeds. The
  // unsigned difference is only taken once *fault >= address; for example, a fault at 0x1004 and a
  // 5-byte patch at 0x1000 gives 4 < 5, so it throws.
  for (auto fault = patchFaults_.begin(); fault != patchFaults_.end(); ++fault) {
    if (*fault >= address && *fault - address < size) {
      const HostAddr at = *fault;
      patchFaults_.erase(fault);
      throw std::runtime_error("simulated fault: the page at " + hex(at) + " could not be written");
    }
  }
}

void SimHost::logPatch(HostAddr address, std::size_t size) {
  const std::uint8_t* written = image_.data(address, size);
  patchLog_.push_back(PatchRecord{address, std::vector<std::uint8_t>(written, written + size)});
}

// The fault check comes first, so a failed patch leaves the image and the log unchanged.
void SimHost::patchBytes(HostAddr address, std::span<const std::uint8_t> bytes) {
  checkPatchFault(address, bytes.size());
  image_.writeCode(address, bytes);
  logPatch(address, bytes.size());
}

// The rel32 counts from the end of the 5-byte instruction: site 0x1000 and target 0x2000 store
// 0x2000 - 0x1005 = 0xFFB. A backward target wraps to its two's-complement value.
void SimHost::makeCall(HostAddr site, HostAddr target) {
  std::array<std::uint8_t, 5> code{0xE8};
  storeLe32(&code[1], target - (site + 5));
  patchBytes(site, std::span<const std::uint8_t>(code));
}

void SimHost::replaceVtableSlot(HostAddr slot, HostAddr routine) { patchDword(slot, routine); }

// ---- routines ------------------------------------------------------------

HostAddr SimHost::pluginRoutineAddress(CallConv conv, std::size_t argCount, PluginRoutine routine) {
  // Plugin routines take addresses 16 apart, numbered by how many entries the table already holds.
  // Float and word routines share the table, so their addresses never collide.
  const HostAddr address = kPluginRoutineBase + 16u * static_cast<HostAddr>(pluginRoutines_.size());
  pluginRoutines_[address] = PluginEntry{conv, argCount, std::move(routine), nullptr};
  return address;
}

HostAddr SimHost::pluginFloatRoutineAddress(CallConv conv, std::size_t argCount, PluginFloatRoutine routine) {
  const HostAddr address = kPluginRoutineBase + 16u * static_cast<HostAddr>(pluginRoutines_.size());
  pluginRoutines_[address] = PluginEntry{conv, argCount, nullptr, std::move(routine)};
  return address;
}

void SimHost::defineRoutine(HostAddr address, Routine routine) { routines_[address] = std::move(routine); }

// Plugin routines are looked up before host routines, so a plugin address shadows any host routine
// at the same address. Only host calls reach calls_ and callSequence_.
HostWord SimHost::dispatch(HostAddr target, CallConv conv, Args args, bool wantFloat, float* floatResult) {
  auto check = [&](CallConv expectedConv, std::size_t expectedArgs) {
    if (expectedConv != conv || expectedArgs != args.size()) {
      throw std::logic_error("simulated host: call to " + hex(target) + " with the wrong convention or " +
                             std::to_string(args.size()) + " argument slots (expects " + std::to_string(expectedArgs) +
                             ")");
    }
  };
  auto checkResult = [&](bool returnsFloat) {
    if (wantFloat && !returnsFloat) throw std::logic_error("simulated host: " + hex(target) + " returns no float");
    if (!wantFloat && returnsFloat) throw std::logic_error("simulated host: " + hex(target) + " returns a float");
  };
  if (auto plugin = pluginRoutines_.find(target); plugin != pluginRoutines_.end()) {
    check(plugin->second.conv, plugin->second.argCount);
    checkResult(plugin->second.floatRoutine != nullptr);
    // Copy: the routine may register further routines while it runs.
    const PluginEntry entry = plugin->second;
    if (wantFloat) {
      *floatResult = entry.floatRoutine(args);
      return 0;
    }
    return entry.routine(args);
  }
  auto host = routines_.find(target);
  if (host == routines_.end()) throw std::logic_error("simulated host: no routine at " + hex(target));
  // Copied for the same reason as the plugin entry: the routine may call defineRoutine and replace
  // its own map entry while it runs.
  const Routine routine = host->second;
  check(routine.conv, routine.argCount);
  checkResult(routine.runFloat != nullptr);
  // The call is logged before the routine runs, so a call that throws still counts.
  calls_[target].emplace_back(args.begin(), args.end());
  callSequence_.push_back(target);
  if (wantFloat) {
    *floatResult = routine.runFloat(args);
    return 0;
  }
  return routine.run(args);
}

HostWord SimHost::call(CallConv conv, HostAddr target, Args args) {
  return dispatch(target, conv, args, false, nullptr);
}

float SimHost::callFloat(CallConv conv, HostAddr target, Args args) {
  float result = 0.0f;
  dispatch(target, conv, args, true, &result);
  return result;
}

// Inverse of makeCall: the target is recovered from the end of the instruction plus rel32. Throws
// when no E8 opcode is there.
HostAddr SimHost::callTargetAt(HostAddr site) const {
  const std::uint8_t* code = image_.data(site, 5);
  if (code[0] != 0xE8) throw std::logic_error("simulated host: no call instruction at " + hex(site));
  return site + 5 + loadLe32(code + 1);
}

void SimHost::registerEvent(HostAddr callSite, EventCallback callback) {
  EventSite& site = events_[callSite];
  site.callbacks.push_back(std::move(callback));
  // Like the kit: the call at the site goes to a dispatcher that runs the
  // callbacks and then the call's original target. A site whose call was
  // put back (an undone registration) is taken over again.
  const HostAddr current = callTargetAt(callSite);
  // A site that still calls its dispatcher only needs the new callback. Otherwise the current
  // target becomes the original, and a fresh dispatcher is made; the old one stays in the table.
  if (site.dispatcher != 0 && current == site.dispatcher) return;
  site.original = current;
  // The dispatcher is cdecl with no argument slots, so the site it replaces must pass none, and
  // the original target is then called with that same empty argument list.
  site.dispatcher = pluginRoutineAddress(CallConv::Cdecl, 0, [this, callSite](Args a) {
    // Works on a copy, so callbacks that register more events do not disturb the loop; those are
    // seen from the next call on.
    const EventSite copy = events_.at(callSite);
    for (const EventCallback& run : copy.callbacks) run();
    return dispatch(copy.original, CallConv::Cdecl, a, false, nullptr);
  });
  makeCall(callSite, site.dispatcher);
}

std::size_t SimHost::callCount(HostAddr routine) const {
  auto found = calls_.find(routine);
  return found == calls_.end() ? 0 : found->second.size();
}

const std::vector<std::vector<HostWord>>& SimHost::callArgs(HostAddr routine) const {
  // A routine that was never called gets a shared empty list instead of an exception.
  static const std::vector<std::vector<HostWord>> none;
  auto found = calls_.find(routine);
  return found == calls_.end() ? none : found->second;
}

void SimHost::clearCallLog() {
  calls_.clear();
  callSequence_.clear();
}

// ---- files ---------------------------------------------------------------

std::optional<std::size_t> SimHost::readFile(std::string_view name, std::span<std::uint8_t> out) {
  return readFilePrefix(folder_ / name, out);
}

bool SimHost::replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) {
  return replaceFileWhole(folder_ / name, bytes);
}

bool SimHost::appendFile(std::string_view name, std::string_view text) { return appendToFile(folder_ / name, text); }

// ---- input ---------------------------------------------------------------

std::int16_t SimHost::keyState(int virtualKey) { return simgame::keyState(state_, virtualKey); }

void SimHost::setKeyDown(int virtualKey, bool down) {
  if (down) {
    state_.keysDown.insert(virtualKey);
  } else {
    state_.keysDown.erase(virtualKey);
  }
}

// Matches the 16-byte mouse block of kMouseState: left button in byte 0, the float bits of dx at
// +8 and dy at +12, little-endian, with every other byte zeroed.
void SimHost::setMouse(bool leftButton, float dx, float dy) {
  state_.mouse.fill(0);
  state_.mouse[0] = leftButton ? 1 : 0;
  storeLe32(&state_.mouse[8], wordFromFloat(dx));
  storeLe32(&state_.mouse[12], wordFromFloat(dy));
}

// ---- frame driver --------------------------------------------------------

HostWord SimHost::callSite(HostAddr site, CallConv conv, Args args) {
  // Goes to whatever the call at the site currently targets, so a site redirected by the plugin
  // runs the plugin's routine.
  return dispatch(callTargetAt(site), conv, args, false, nullptr);
}

HostWord SimHost::callAddress(HostAddr target, CallConv conv, Args args) {
  return dispatch(target, conv, args, false, nullptr);
}

HostWord SimHost::callThroughSite(HostAddr site, CallConv conv, Args args) { return callSite(site, conv, args); }

void SimHost::runTextureSetup() { simgame::runTextureSetup(context_); }

void SimHost::startGame() {
  // Texture setup runs only on the first start; later calls do nothing.
  if (state_.started) return;
  state_.started = true;
  runTextureSetup();
}

void SimHost::runFrame() { simgame::runFrame(context_); }

std::array<std::array<HostAddr, 4>, 4> SimHost::hudColours() const {
  std::array<std::array<HostAddr, 4>, 4> colours{};
  // Four sites of four 4-byte corner colours, 16 bytes per site: site 2, corner 3 lies at
  // kHudColours + 32 + 12 = +44.
  for (HostAddr site = 0; site < 4; ++site) {
    for (HostAddr corner = 0; corner < 4; ++corner)
      colours[site][corner] = simgame::kHudColours + 16 * site + 4 * corner;
  }
  return colours;
}

}  // namespace povcam
