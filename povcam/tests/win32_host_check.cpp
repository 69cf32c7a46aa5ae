// Checks the Win32 host on a real 32-bit Windows process (or wine): calls in
// each convention, plugin routine thunks, events at a call site and patches of
// read-only pages. Prints each failed check and exits 1 if any failed.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/win32_host.h"

namespace {

using povcam::CallConv;
using povcam::HostAddr;
using povcam::HostWord;

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

HostAddr addressOf(const void* p) { return static_cast<HostAddr>(reinterpret_cast<std::uintptr_t>(p)); }

std::vector<HostWord> seen;

// A thiscall routine, written as fastcall with the unused EDX slot.
HostWord __fastcall thirteenSlots(HostWord self, HostWord /*edx*/, HostWord a1, HostWord a2, HostWord a3, HostWord a4, HostWord a5,
                                  HostWord a6, HostWord a7, HostWord a8, HostWord a9, HostWord a10, HostWord a11,
                                  HostWord a12) {
    seen = {self, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12};
    return self + a12;
}

float __cdecl ratio(float x, float y) { return x / y; }

HostWord __stdcall difference(HostWord a, HostWord b) { return a - b; }

int counter = 0;
int eventSawCounter = -1;

void __cdecl countCall() { ++counter; }

}  // namespace

int main() {
    povcam::Win32Host host;

    // Host calls.
    std::vector<HostWord> args;
    for (HostWord i = 0; i < 13; ++i) args.push_back(100 + i);
    check(host.call(CallConv::Thiscall, addressOf(reinterpret_cast<const void*>(&thirteenSlots)), args) == 100 + 112,
          "thiscall result");
    check(seen == args, "thiscall argument order");
    check(host.callFloat(CallConv::Cdecl, addressOf(reinterpret_cast<const void*>(&ratio)),
                         {povcam::wordFromFloat(3.0f), povcam::wordFromFloat(4.0f)}) == 0.75f,
          "cdecl float result");
    check(host.call(CallConv::Stdcall, addressOf(reinterpret_cast<const void*>(&difference)), {10, 3}) == 7,
          "stdcall result");

    // Plugin routines reached natively.
    std::vector<HostWord> got;
    const HostAddr quad = host.pluginRoutineAddress(CallConv::Thiscall, 13, [&](std::span<const HostWord> a) {
        got.assign(a.begin(), a.end());
        return HostWord{42};
    });
    for (int round = 0; round < 1000; ++round) {
        if (host.call(CallConv::Thiscall, quad, args) != 42) {
            check(false, "thiscall thunk result");
            break;
        }
    }
    check(got == args, "thiscall thunk arguments");
    int cdeclRuns = 0;
    const HostAddr plain = host.pluginRoutineAddress(CallConv::Cdecl, 0, [&](std::span<const HostWord> a) {
        cdeclRuns += a.empty() ? 1 : 100;
        return HostWord{0};
    });
    for (int round = 0; round < 1000; ++round) host.call(CallConv::Cdecl, plain, {});
    check(cdeclRuns == 1000, "cdecl thunk");
    const HostAddr twoStd = host.pluginRoutineAddress(CallConv::Stdcall, 2, [](std::span<const HostWord> a) {
        return a[0] * 10 + a[1];
    });
    check(host.call(CallConv::Stdcall, twoStd, {4, 2}) == 42, "stdcall thunk");

    // A tiny "game routine": call countCall; ret. Then hook it and add an event.
    auto* code = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    const HostAddr site = addressOf(code);
    host.makeCall(site, addressOf(reinterpret_cast<const void*>(&countCall)));
    code[5] = 0xC3;
    DWORD previous = 0;
    VirtualProtect(code, 4096, PAGE_EXECUTE_READ, &previous);
    auto gameRoutine = reinterpret_cast<void(__cdecl*)()>(code);
    gameRoutine();
    check(counter == 1, "call made by makeCall");
    host.registerEvent(site, [] { eventSawCounter = counter; });
    gameRoutine();
    check(counter == 2 && eventSawCounter == 1, "event runs before the original call");
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(code, &info, sizeof info);
    check(info.Protect == PAGE_EXECUTE_READ, "protection restored after patching");

    // Patch on a read-only page.
    auto* page = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY));
    host.patchDword(addressOf(page) + 8, 0x00022264);
    check(host.readDword(addressOf(page) + 8) == 0x00022264, "patched read-only page");
    VirtualQuery(page, &info, sizeof info);
    check(info.Protect == PAGE_READONLY, "read-only protection restored");

    const HostAddr block = host.allocate(20);
    check(block % 16 == 0 && host.readDword(block + 16) == 0, "allocation aligned and zeroed");

    std::printf("%s\n", failures == 0 ? "win32 host: all checks passed" : "win32 host: checks failed");
    return failures == 0 ? 0 : 1;
}
