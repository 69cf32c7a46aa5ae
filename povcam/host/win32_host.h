#pragma once
// The Host interface over the real game process (32-bit Windows only): memory
// is the process's own, patches lift the page protection, host routines are
// called through function pointers of the right convention, and plugin
// routines and events are reached through small machine-code thunks.

#include <deque>
#include <map>
#include <vector>

#include "host.h"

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
    void patchBytes(HostAddr address, std::span<const std::uint8_t> bytes) override;
    void makeCall(HostAddr site, HostAddr target) override;
    void replaceVtableSlot(HostAddr slot, HostAddr routine) override;
    HostAddr pluginRoutineAddress(CallConv conv, std::size_t argCount, PluginRoutine routine) override;
    HostWord call(CallConv conv, HostAddr target, std::span<const HostWord> args) override;
    float callFloat(CallConv conv, HostAddr target, std::span<const HostWord> args) override;
    void registerEvent(HostAddr callSite, EventCallback callback) override;
    std::int16_t keyState(int virtualKey) override;
    HostAddr allocate(std::size_t size) override;

    // Thunk targets; public only so that the thunks can name them.
    struct RoutineEntry {
        CallConv conv;
        std::size_t argCount;
        PluginRoutine routine;
    };
    struct EventEntry {
        std::vector<EventCallback> callbacks;
    };

private:
    HostAddr emitCode(std::span<const std::uint8_t> code);

    std::deque<RoutineEntry> routines_;      // stable addresses for the thunks
    std::map<HostAddr, EventEntry> events_;  // by call site; map nodes do not move
    std::uint8_t* codeBlock_ = nullptr;
    std::size_t codeUsed_ = 0;
};

}  // namespace povcam
