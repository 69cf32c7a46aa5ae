// Win32 stubs: clocks and times.

#include <chrono>

#include "win32_stub_shared.h"

namespace povcam::emu {

namespace {

void registerKernel32Time(Win32State& s) {
  // Each registration adds a KERNEL32 export on s; the number is the stub's argument count.
  const auto api = kernel32Stub(s);

  // --- Time ----------------------------------------------------------------
  const auto start = std::chrono::steady_clock::now();
  // Milliseconds since registration, plus a 3600000 ms base, plus all time passed to Sleep, so
  // Sleep moves this clock forward without waiting.
  api("GetTickCount64", 0, [&s, start](NativeCall&) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return NativeResult::integer64(3600000ull + static_cast<std::uint64_t>(elapsed.count()) + s.sleptMs);
  });
  api("GetSystemTimeAsFileTime", 1, [&s](NativeCall& c) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // FILETIME counts 100 ns ticks: nanoseconds since the Unix epoch divided by 100, shifted by
    // kFileTimeUnixEpoch; each slept millisecond adds 10000 ticks.
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    s.writeU64(c.arg(0), kFileTimeUnixEpoch + static_cast<std::uint64_t>(ticks) + s.sleptMs * 10000ull);
    return NativeResult::none();
  });
  // Never blocks; the argument only advances sleptMs, which both clocks above add in.
  api("Sleep", 1, [&s](NativeCall& c) {
    s.sleptMs += c.arg(0);
    return NativeResult::none();
  });
}

}  // namespace

void registerTime(Win32State& s) { registerKernel32Time(s); }

}  // namespace povcam::emu
