#pragma once
// A 32-bit Windows process on the emulated machine: flat 32-bit segments from
// a GDT, one thread with its stack and TEB (FS), the PEB, the FPU as Windows
// starts a thread (x87 control word 0x27F, MXCSR 0x1F80), a guest heap,
// virtual memory with Windows' allocation and protection rules, and the two
// directions of calls between host and guest:
//   - native routines: C++ functions the guest calls at an address of their
//     own (import stubs) or at any guest address (intercept), with arguments
//     read by calling convention and a result in EAX(:EDX) or on the x87 stack;
//   - guest calls from the host: call() a guest routine by convention, or
//     callThroughSite() to execute the call instruction found at an address.
// Nothing here knows what the guest's code or the game image contain.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "guest_heap.h"
#include "machine.h"

namespace povcam::emu {

// x86 calling conventions. Thiscall passes argument slot 0 (the object) in
// ECX; stdcall and thiscall routines pop their stack arguments, cdecl
// callers do.
enum class CallConv : std::uint8_t { Cdecl, Stdcall, Thiscall };

class Process;

// One call of the guest into a native routine, seen from the routine.
class NativeCall {
 public:
  NativeCall(Process& process, CallConv conv, GuestAddr stackPointer, std::uint32_t ecx);

  Process& process() const { return process_; }
  Machine& machine() const;
  CallConv convention() const { return conv_; }
  // Argument slot `index` (the object is slot 0 for thiscall).
  std::uint32_t arg(std::size_t index) const;
  float floatArg(std::size_t index) const;
  std::int32_t signedArg(std::size_t index) const { return static_cast<std::int32_t>(arg(index)); }
  // Where stack argument `index` (counted without the ECX object) lives:
  // for variadic routines.
  GuestAddr stackArgAddress(std::size_t index) const { return stackPointer_ + 4 + 4 * static_cast<GuestAddr>(index); }
  GuestAddr returnAddress() const;

 private:
  Process& process_;
  CallConv conv_;
  GuestAddr stackPointer_;
  std::uint32_t ecx_;
};

class NativeResult {
 public:
  static NativeResult integer(std::uint32_t eax) { return NativeResult(Kind::Integer, eax, 0, 0.0); }
  static NativeResult integer64(std::uint64_t value) {
    return NativeResult(Kind::Integer, static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32), 0.0);
  }
  // Pushed on the x87 stack, as float and double results are returned.
  static NativeResult x87(double value) { return NativeResult(Kind::X87, 0, 0, value); }
  // Leaves EAX as it is (a routine without a result).
  static NativeResult none() { return NativeResult(Kind::None, 0, 0, 0.0); }
  // The routine has set every register itself, EIP and ESP included
  // (longjmp): nothing is returned.
  static NativeResult transferred() { return NativeResult(Kind::Transferred, 0, 0, 0.0); }

  enum class Kind : std::uint8_t { None, Integer, X87, Transferred };
  Kind kind;
  std::uint32_t eax;
  std::uint32_t edx;
  double st0;

 private:
  NativeResult(Kind k, std::uint32_t a, std::uint32_t d, double f) : kind(k), eax(a), edx(d), st0(f) {}
};

using NativeHandler = std::function<NativeResult(NativeCall& call)>;

// Where the process keeps its own memory. The defaults leave 0x00400000-
// 0x0FFFFFFF and 0x10000000-0x2FFFFFFF to the caller (a game image, a host's
// own objects).
struct ProcessLayout {
  GuestAddr stackBottom = 0x00200000;
  std::uint32_t stackSize = 0x00100000;
  GuestAddr heapBase = 0x30000000;
  std::uint32_t heapSize = 0x04000000;
  GuestAddr virtualBase = 0x40000000;  // VirtualAlloc without an address
  GuestAddr virtualEnd = 0x60000000;
  GuestAddr systemBase = 0x7F000000;  // native stubs, trampolines, scratch
  GuestAddr gdtAddress = 0x7FFD0000;
  GuestAddr pebAddress = 0x7FFDE000;
  GuestAddr tebAddress = 0x7FFDF000;
  GuestAddr exeBase = 0x00400000;  // GetModuleHandle(NULL)
};

// Windows error codes (GetLastError values) the process and its API set.
namespace error {
inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t FileNotFound = 2;
inline constexpr std::uint32_t PathNotFound = 3;
inline constexpr std::uint32_t AccessDenied = 5;
inline constexpr std::uint32_t InvalidHandle = 6;
inline constexpr std::uint32_t NotEnoughMemory = 8;
inline constexpr std::uint32_t NoMoreFiles = 18;
inline constexpr std::uint32_t FileExists = 80;
inline constexpr std::uint32_t InvalidParameter = 87;
inline constexpr std::uint32_t InsufficientBuffer = 122;
inline constexpr std::uint32_t ModNotFound = 126;
inline constexpr std::uint32_t ProcNotFound = 127;
inline constexpr std::uint32_t DirNotEmpty = 145;
inline constexpr std::uint32_t AlreadyExists = 183;
inline constexpr std::uint32_t NoUnicodeTranslation = 1113;
inline constexpr std::uint32_t NotSupported = 50;
inline constexpr std::uint32_t InvalidFlags = 1004;
inline constexpr std::uint32_t InvalidAddress = 487;
}  // namespace error

// Windows memory states and types, as VirtualQuery reports them.
namespace mem {
inline constexpr std::uint32_t Commit = 0x1000;
inline constexpr std::uint32_t Reserve = 0x2000;
inline constexpr std::uint32_t Free = 0x10000;
inline constexpr std::uint32_t Private = 0x20000;
inline constexpr std::uint32_t Image = 0x1000000;
}  // namespace mem

struct MemoryInfo {
  GuestAddr baseAddress = 0;
  GuestAddr allocationBase = 0;
  std::uint32_t allocationProtect = 0;
  std::uint32_t regionSize = 0;
  std::uint32_t state = mem::Free;
  std::uint32_t protect = 0;
  std::uint32_t type = 0;
};

// A loaded module, for GetModuleHandle and GetProcAddress.
struct ModuleRecord {
  std::string name;  // file name, e.g. "povcam.dll"
  GuestAddr base = 0;
  std::uint32_t size = 0;
  std::map<std::string, GuestAddr, std::less<>> exports;
};

class Process {
 public:
  explicit Process(ProcessLayout layout = {});
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  Machine& machine() { return machine_; }
  const Machine& machine() const { return machine_; }
  const ProcessLayout& layout() const { return layout_; }

  // --- Memory -----------------------------------------------------------
  // Maps a committed allocation of the given type (mem::Image or
  // mem::Private); throws when the range is taken.
  void mapAllocation(GuestAddr base, std::uint32_t size, std::uint32_t protect, std::uint32_t type);
  // One mem::Image allocation made of consecutive runs of pages, each with
  // its own protection (mapped apart: changing the protection of part of a
  // large mapping later costs a copy of it).
  struct PageRun {
    std::uint32_t size;
    std::uint32_t protect;
  };
  void mapImageAllocation(GuestAddr base, std::span<const PageRun> runs);
  // VirtualAlloc: reserves and/or commits (flags 0x1000 commit, 0x2000
  // reserve). Returns the base or 0, with the Windows error code in `errorCode`.
  GuestAddr virtualAlloc(GuestAddr address, std::uint32_t size, std::uint32_t allocationType, std::uint32_t protect,
                         std::uint32_t& errorCode);
  // VirtualProtect over committed pages of one allocation; false with the
  // Windows error code otherwise.
  bool virtualProtect(GuestAddr address, std::uint32_t size, std::uint32_t protect, std::uint32_t& oldProtect,
                      std::uint32_t& errorCode);
  MemoryInfo query(GuestAddr address) const;

  GuestHeap& heap() { return heap_; }
  // Guest heap blocks (0 when the heap is full).
  GuestAddr heapAllocate(std::uint32_t size, std::uint32_t alignment = 16);
  bool heapFree(GuestAddr address);

  // --- Thread and process basics -----------------------------------------
  GuestAddr teb() const { return layout_.tebAddress; }
  GuestAddr peb() const { return layout_.pebAddress; }
  std::uint32_t processId() const { return 0x1000; }
  std::uint32_t threadId() const { return 0x1004; }
  std::uint32_t lastError() const;
  void setLastError(std::uint32_t error);
  // The thread's array of implicit-TLS blocks (TEB+0x2C), made on first use.
  GuestAddr tlsBlockArray();

  void addModule(ModuleRecord module);
  const ModuleRecord* findModule(std::string_view name) const;  // by file name, case-insensitive
  const ModuleRecord* moduleAt(GuestAddr address) const;
  const std::vector<ModuleRecord>& modules() const { return modules_; }

  // --- Native routines ---------------------------------------------------
  // A fresh guest address that runs `handler` when called. `argCount` is
  // the number of argument slots (the object included for thiscall).
  GuestAddr addNativeRoutine(std::string name, CallConv conv, std::size_t argCount, NativeHandler handler);
  // Runs `handler` instead of the guest code at `address` whenever the
  // guest gets there, as if a routine of that convention had been called.
  void intercept(GuestAddr address, std::string name, CallConv conv, std::size_t argCount, NativeHandler handler);
  // The name of the native routine at `address`, if there is one.
  std::optional<std::string> nativeRoutineName(GuestAddr address) const;

  // --- Guest calls from the host -----------------------------------------
  struct CallResult {
    std::uint32_t eax = 0;
    std::uint32_t edx = 0;
  };
  // Calls the guest routine at `target`; argument slot 0 goes to ECX for
  // thiscall. Throws EmulationError when the routine leaves the stack
  // other than its convention says.
  CallResult call(GuestAddr target, CallConv conv, std::span<const std::uint32_t> args);
  CallResult call(GuestAddr target, CallConv conv, std::initializer_list<std::uint32_t> args) {
    return call(target, conv, std::span<const std::uint32_t>(args.begin(), args.size()));
  }
  // The same for a routine with a float or double result (x87 ST0, popped).
  double callFloat(GuestAddr target, CallConv conv, std::span<const std::uint32_t> args);
  double callFloat(GuestAddr target, CallConv conv, std::initializer_list<std::uint32_t> args) {
    return callFloat(target, conv, std::span<const std::uint32_t>(args.begin(), args.size()));
  }
  // Executes the call instruction at `site` (E8 rel32 or FF /2) with the
  // arguments pushed as a caller of convention `conv` would, and returns
  // once the callee has come back to the instruction after it: the guest
  // goes wherever the bytes at `site` send it.
  CallResult callThroughSite(GuestAddr site, CallConv conv, std::span<const std::uint32_t> args);
  CallResult callThroughSite(GuestAddr site, CallConv conv, std::initializer_list<std::uint32_t> args) {
    return callThroughSite(site, conv, std::span<const std::uint32_t>(args.begin(), args.size()));
  }
  // The length of the call instruction at `address`; throws
  // std::logic_error when there is none.
  std::uint32_t callInstructionLength(GuestAddr address) const;

 private:
  struct Routine {
    std::string name;
    CallConv conv;
    std::size_t argCount;
    NativeHandler handler;
  };
  struct SiteReturn {
    GuestAddr address;
  };

  void setUpSegments();
  void setUpThread();
  void setUpSystemPages();
  void runNative(const Routine& routine);
  // Pushes arguments as a caller would; returns ESP after the pushes.
  GuestAddr pushArguments(GuestAddr stackPointer, CallConv conv, std::span<const std::uint32_t> args);
  CallResult runGuestCall(GuestAddr target, CallConv conv, std::span<const std::uint32_t> args,
                          GuestAddr returnAddress);
  GuestAddr callStackPointer() const;
  // Throws unless the guest came back with ESP where its convention puts it.
  void requireStackAt(GuestAddr expected, const std::string& what) const;
  std::uint32_t calleeCleanup(CallConv conv, std::size_t argCount) const;
  struct Allocation {
    GuestAddr base;
    std::uint32_t size;
    std::uint32_t protect;
    std::uint32_t type;
  };
  const Allocation* allocationAt(GuestAddr address) const;

  ProcessLayout layout_;
  Machine machine_;
  GuestHeap heap_;
  std::map<GuestAddr, Allocation> allocations_;
  std::vector<std::uint8_t> committed_;  // per page, for reserved-only memory
  std::deque<Routine> stubs_;            // by slot in the stub area (stable while one runs)
  std::map<GuestAddr, Routine> intercepts_;
  std::map<GuestAddr, bool> siteReturnHooks_;  // return points that have a hook
  std::vector<SiteReturn> siteReturns_;
  std::vector<ModuleRecord> modules_;
  GuestAddr tlsArray_ = 0;
};

}  // namespace povcam::emu
