#pragma once
// Declarations that several of the Win32 stub files share (private to the
// emulator): status values, the C runtime's records and its state.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "basics/ascii.h"
#include "guest_printf.h"
#include "win32_state.h"

namespace povcam::emu {

// What each stub file's registration uses: `api(name, argc, handler)` adds a
// stub of its DLL, `fail(error, value)` sets the error (the last error, or
// errno) and returns the value, `ok(value)` returns a value.
inline auto kernel32Stub(Win32State& s) {
  return [&s](std::string_view name, std::size_t argc, NativeHandler handler) {
    s.add("KERNEL32.dll", name, CallConv::Stdcall, argc, std::move(handler));
  };
}
inline auto kernel32Failure(Win32State& s) {
  return [&s](std::uint32_t error, std::uint32_t value = 0) {
    s.process.setLastError(error);
    return NativeResult::integer(value);
  };
}
inline NativeResult integerResult(std::uint32_t value) { return NativeResult::integer(value); }
// A guest's wide path as UTF-8.
inline auto guestPathOf(Win32State& s) {
  return [&s](GuestAddr wide) { return utf8FromWide(s.readWide(wide)); };
}
inline auto msvcrtStub(Win32State& s) {
  return [&s](std::string_view name, std::size_t argc, NativeHandler handler) {
    s.add("msvcrt.dll", name, CallConv::Cdecl, argc, std::move(handler));
  };
}
inline auto msvcrtFailure(Win32State& s) {
  return [&s](int crtError, std::uint32_t value) {
    s.setErrno(crtError);
    return NativeResult::integer(value);
  };
}

constexpr std::uint32_t kPseudoProcess = 0xFFFFFFFF;
constexpr std::uint32_t kPseudoThread = 0xFFFFFFFE;
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;  // 1601 -> 1970 in 100 ns
constexpr int kEnomem = 12;
constexpr int kEinval = 22;
constexpr std::uint32_t kFileRecordSize = 32;  // msvcrt's FILE
constexpr std::uint32_t kFileDescriptorOffset = 16;

struct CrtFd {
  std::uint32_t fileId = 0;  // 0: the console
  bool text = false;
  bool append = false;
  std::uint32_t osHandle = 0;  // made by _get_osfhandle
};

struct CrtStream {
  int fd = -1;
  bool eof = false;
  bool error = false;
};

struct FindSearch {
  std::vector<std::filesystem::directory_entry> entries;
  std::size_t next = 0;
};

struct CrtState {
  std::map<int, CrtFd> fds;
  std::map<GuestAddr, CrtStream> streams;
  std::map<std::int32_t, FindSearch> searches;
  std::int32_t nextSearch = 1;
  GuestAddr strerrorBuffer = 0;
  GuestAddr localeName = 0;
  GuestAddr localeConv = 0;
};

}  // namespace povcam::emu
