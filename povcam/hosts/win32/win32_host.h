#pragma once
// The Host interface over the real game process (32-bit Windows only): memory
// is the process's own, patches lift the page protection, host routines are
// called through function pointers of the right convention, plugin routines
// and events are reached through small machine-code thunks, and files are the
// bare names in the process's current directory (the game's folder).
//
// The thunks are the DLL's boundary: an exception that leaves a plugin routine
// or an event callback stops there (the routine returns 0) and its reason goes
// to the fault sink, so nothing unwinds into the game's frames.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../host/host.h"

namespace povcam {

class Win32Host final : public Host {
 public:
  Win32Host() = default;
  Win32Host(const Win32Host&) = delete;
  Win32Host& operator=(const Win32Host&) = delete;

  using Host::call;
  using Host::callFloat;
  using Host::patchBytes;

  void readBytes(HostAddr address, std::span<std::uint8_t> out) const override;
  void writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) override;
  std::uint8_t readByte(HostAddr address) const override;
  std::uint32_t readDword(HostAddr address) const override;
  void writeByte(HostAddr address, std::uint8_t value) override;
  void writeDword(HostAddr address, std::uint32_t value) override;
  void patchBytes(HostAddr address, std::span<const std::uint8_t> bytes) override;
  void makeCall(HostAddr site, HostAddr target) override;
  void replaceVtableSlot(HostAddr slot, HostAddr routine) override;
  HostAddr pluginRoutineAddress(CallConv conv, std::size_t argCount, PluginRoutine routine) override;
  HostAddr pluginFloatRoutineAddress(CallConv conv, std::size_t argCount, PluginFloatRoutine routine) override;
  HostWord call(CallConv conv, HostAddr target, std::span<const HostWord> args) override;
  float callFloat(CallConv conv, HostAddr target, std::span<const HostWord> args) override;
  void registerEvent(HostAddr callSite, EventCallback callback) override;
  std::int16_t keyState(int virtualKey) override;
  HostAddr allocate(std::size_t size) override;
  HostAddr constantAddress(std::span<const std::uint8_t> bytes) override;
  std::optional<std::size_t> readFile(std::string_view name, std::span<std::uint8_t> out) override;
  bool replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) override;
  bool appendFile(std::string_view name, std::string_view text) override;

  // Receives the reason of every exception the thunks stop.
  using FaultSink = std::function<void(const std::string& reason)>;
  void setFaultSink(FaultSink sink) { faultSink_ = std::move(sink); }

  // Thunk targets; public only so that the thunks can name them.
  struct RoutineEntry {
    Win32Host* host;
    CallConv conv;
    std::size_t argCount;
    PluginRoutine routine;
    PluginFloatRoutine floatRoutine;
  };
  struct EventEntry {
    Win32Host* host;
    HostAddr thunk = 0;
    std::vector<EventCallback> callbacks;
  };
  void reportFault(const char* where) noexcept;

 private:
  HostAddr emitCode(std::span<const std::uint8_t> code);
  HostAddr emitRoutineThunk(const RoutineEntry& entry, const void* runner);

  std::deque<RoutineEntry> routines_;      // stable addresses for the thunks
  std::map<HostAddr, EventEntry> events_;  // by call site; map nodes do not move
  std::uint8_t* codeBlock_ = nullptr;
  std::size_t codeUsed_ = 0;
  FaultSink faultSink_;
};

}  // namespace povcam
