#pragma once
// Shared state and helpers of the Win32 stubs (private to the emulator).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "guest_files.h"
#include "win32_api.h"

namespace povcam::emu {

struct ApiFunction {
  std::string displayName;  // "KERNEL32.dll!VirtualProtect"
  CallConv conv;
  std::size_t argCount;
  NativeHandler handler;
};

// A kernel object behind a HANDLE.
struct KernelObject {
  enum class Kind : std::uint8_t { Event, Semaphore, Thread, Process, File, FindVolume };
  Kind kind;
  bool signaled = false;
  bool manualReset = false;
  std::int32_t count = 0;  // semaphore
  std::int32_t maximum = 0;
  std::uint32_t fileId = 0;  // Kind::File: an open file of GuestFiles
};

struct CrtState;

struct Win32State {
  Win32State(Process& process, Win32Options options);

  Process& process;
  Machine& machine;
  Win32Options options;
  GuestFiles files;

  // Stubs and data by key "dll!name" (dll lower-case).
  std::map<std::string, ApiFunction, std::less<>> functions;
  std::map<std::string, GuestAddr, std::less<>> data;
  std::map<std::string, GuestAddr, std::less<>> bound;
  std::vector<ImportCallCount> calls;
  std::map<std::string, std::size_t, std::less<>> callIndex;

  std::set<int> keysDown;
  Win32Api::CodeFlushObserver codeFlushObserver;
  std::string console;
  std::string debug;

  // Handles: small multiples of 4, as Windows hands them out.
  std::map<std::uint32_t, std::shared_ptr<KernelObject>> handles;
  std::uint32_t nextHandle = 0x40;
  std::uint32_t addHandle(std::shared_ptr<KernelObject> object);
  std::shared_ptr<KernelObject> object(std::uint32_t handle) const;

  // Pseudo module handles of the system DLLs.
  std::map<std::string, GuestAddr, std::less<>> systemModules;  // lower-case name -> handle
  std::uint64_t sleptMs = 0;

  std::uint64_t tlsSlotsUsed = 0;  // bit i: TlsAlloc gave out slot i
  std::vector<GuestAddr> vectoredHandlers;

  // msvcrt's per-process data and state (win32_stub_shared.h).
  std::shared_ptr<CrtState> crt;
  GuestAddr errnoAddress = 0;
  GuestAddr iob = 0;  // three FILE records: stdin, stdout, stderr

  static std::string key(std::string_view dll, std::string_view name);
  void add(std::string_view dll, std::string_view name, CallConv conv, std::size_t argCount, NativeHandler handler);
  void addData(std::string_view dll, std::string_view name, GuestAddr address);
  // The guest address of an implemented function or data object, 0 if none.
  GuestAddr bind(std::string_view dll, std::string_view name);

  // Guest memory on the guest's behalf (faults like the guest would).
  std::string readString(GuestAddr address, std::size_t limit = 1u << 20) const;
  std::u16string readWide(GuestAddr address, std::size_t limit = 1u << 20) const;
  void writeBytes(GuestAddr address, std::span<const std::uint8_t> bytes);
  void writeU32(GuestAddr address, std::uint32_t value);
  void writeU64(GuestAddr address, std::uint64_t value);
  // Writes `text` and a terminating zero.
  void writeString(GuestAddr address, std::string_view text);
  void writeWide(GuestAddr address, std::u16string_view text);
  GuestAddr allocateZeroed(std::uint32_t size);
  // `size` bytes from the guest's pages, checked as the guest would read them.
  std::vector<std::uint8_t> readChecked(GuestAddr address, std::uint32_t size) const;
  // A block of the C runtime's heap; 0 when there is no room or the size is
  // beyond what the heap gives out.
  GuestAddr heapAllocate(std::uint64_t size, std::uint32_t alignment);

  void setErrno(int value);
};

// The stubs, one file per area; each registers its functions of KERNEL32
// and msvcrt. registerProcess comes first: it lays out the C runtime's
// per-process data.
void registerProcess(Win32State& state);
void registerMemory(Win32State& state);
void registerThreads(Win32State& state);
void registerLocale(Win32State& state);
void registerTime(Win32State& state);
void registerFiles(Win32State& state);
void registerUser32(Win32State& state);

// UTF-16 <-> UTF-8 for paths and texts the guest hands over.
std::string utf8FromWide(std::u16string_view text);
std::u16string wideFromUtf8(std::string_view text);

}  // namespace povcam::emu
