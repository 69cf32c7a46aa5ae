// Checks the Win32 host on a real 32-bit Windows process (or wine): calls in
// each convention, plugin routine thunks (float results and faults included),
// events at a call site, patches of read-only pages and files. Prints each failed check and exits 1 if any failed.

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/win32/win32_host.h"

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
HostWord __fastcall thirteenSlots(HostWord self, HostWord /*edx*/, HostWord a1, HostWord a2, HostWord a3, HostWord a4,
                                  HostWord a5, HostWord a6, HostWord a7, HostWord a8, HostWord a9, HostWord a10,
                                  HostWord a11, HostWord a12) {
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
  const HostAddr twoStd =
      host.pluginRoutineAddress(CallConv::Stdcall, 2, [](std::span<const HostWord> a) { return a[0] * 10 + a[1]; });
  check(host.call(CallConv::Stdcall, twoStd, {4, 2}) == 42, "stdcall thunk");

  // Float results come back in the x87 register, in every convention.
  const HostAddr floatThis = host.pluginFloatRoutineAddress(CallConv::Thiscall, 3, [](std::span<const HostWord> a) {
    return static_cast<float>(a[0]) + povcam::floatFromWord(a[1]) * povcam::floatFromWord(a[2]);
  });
  check(host.callFloat(CallConv::Thiscall, floatThis, {2, povcam::wordFromFloat(1.5f), povcam::wordFromFloat(3.0f)}) ==
            6.5f,
        "thiscall float thunk");
  const HostAddr floatCdecl =
      host.pluginFloatRoutineAddress(CallConv::Cdecl, 0, [](std::span<const HostWord>) { return 0.25f; });
  for (int round = 0; round < 1000; ++round) {
    if (host.callFloat(CallConv::Cdecl, floatCdecl, {}) != 0.25f) {
      check(false, "cdecl float thunk");
      break;
    }
  }

  // An exception in a plugin routine stops at the thunk and reaches the sink.
  std::string fault;
  host.setFaultSink([&](const std::string& reason) { fault = reason; });
  const HostAddr throwing = host.pluginRoutineAddress(
      CallConv::Cdecl, 0, [](std::span<const HostWord>) -> HostWord { throw std::runtime_error("broken"); });
  check(host.call(CallConv::Cdecl, throwing, {}) == 0, "a throwing routine returns 0");
  check(fault == "plugin routine: broken", "the fault sink hears why");

  // Files are the bare names in the current directory.
  const std::array<std::uint8_t, 3> bytes{1, 2, 3};
  check(host.replaceFile("povcam-check.tmp", bytes), "file replaced");
  std::array<std::uint8_t, 8> back{};
  check(host.readFile("povcam-check.tmp", back) == std::optional<std::size_t>(3) && back[2] == 3, "file read back");
  std::remove("povcam-check.tmp");

  // A tiny "game routine": call countCall; ret. Then hook it and add an event.
  auto* code =
      static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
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
