#include "win32_host.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "../folder_files.h"

namespace povcam {

static_assert(sizeof(void*) == 4, "the host process is 32-bit");

namespace {

constexpr std::size_t kMaxArgs = 13;
constexpr std::size_t kCodeBlockSize = 64 * 1024;

void* pointer(HostAddr address) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)); }

HostAddr addressOf(const void* p) { return static_cast<HostAddr>(reinterpret_cast<std::uintptr_t>(p)); }

// Most of the plugin's reads and writes of game memory are of a single byte,
// word or dword: those are copied inline rather than through a call of the C
// library's memcpy, which a length known only at run time would otherwise take.
void copyBytes(void* to, const void* from, std::size_t size) {
  switch (size) {
    case 0:
      return;
    case 1:
      std::memcpy(to, from, 1);
      return;
    case 2:
      std::memcpy(to, from, 2);
      return;
    case 4:
      std::memcpy(to, from, 4);
      return;
    default:
      std::memcpy(to, from, size);
      return;
  }
}

template <std::size_t>
using Word = HostWord;

// One function-pointer type per convention and argument count.
template <typename R, std::size_t... I>
R callCdecl(HostAddr target, const HostWord* a, std::index_sequence<I...>) {
  using Fn = R(__cdecl*)(Word<I>...);
  return reinterpret_cast<Fn>(pointer(target))(a[I]...);
}

template <typename R, std::size_t... I>
R callStdcall(HostAddr target, const HostWord* a, std::index_sequence<I...>) {
  using Fn = R(__stdcall*)(Word<I>...);
  return reinterpret_cast<Fn>(pointer(target))(a[I]...);
}

// Thiscall is made as fastcall with an unused EDX: both pass the object in ECX,
// push the rest and let the callee clean the stack. (GCC accepts thiscall only
// on class members.)
template <typename R, std::size_t... I>
R callThiscall(HostAddr target, const HostWord* a, std::index_sequence<I...>) {
  using Fn = R(__fastcall*)(HostWord, HostWord, Word<I>...);
  return reinterpret_cast<Fn>(pointer(target))(a[0], 0, a[I + 1]...);
}

template <typename R>
using Caller = R (*)(HostAddr, const HostWord*);

template <typename R, std::size_t N>
R cdeclN(HostAddr t, const HostWord* a) {
  return callCdecl<R>(t, a, std::make_index_sequence<N>{});
}
template <typename R, std::size_t N>
R stdcallN(HostAddr t, const HostWord* a) {
  return callStdcall<R>(t, a, std::make_index_sequence<N>{});
}
template <typename R, std::size_t N>
R thiscallN(HostAddr t, const HostWord* a) {
  return callThiscall<R>(t, a, std::make_index_sequence < N == 0 ? 0 : N - 1 > {});
}

template <typename R, std::size_t... N>
constexpr std::array<Caller<R>, sizeof...(N)> cdeclTable(std::index_sequence<N...>) {
  return {&cdeclN<R, N>...};
}
template <typename R, std::size_t... N>
constexpr std::array<Caller<R>, sizeof...(N)> stdcallTable(std::index_sequence<N...>) {
  return {&stdcallN<R, N>...};
}
template <typename R, std::size_t... N>
constexpr std::array<Caller<R>, sizeof...(N)> thiscallTable(std::index_sequence<N...>) {
  return {&thiscallN<R, N>...};
}

template <typename R>
R invoke(CallConv conv, HostAddr target, std::span<const HostWord> args) {
  static constexpr auto cdecls = cdeclTable<R>(std::make_index_sequence<kMaxArgs + 1>{});
  static constexpr auto stdcalls = stdcallTable<R>(std::make_index_sequence<kMaxArgs + 1>{});
  static constexpr auto thiscalls = thiscallTable<R>(std::make_index_sequence<kMaxArgs + 1>{});
  if (args.size() > kMaxArgs || (conv == CallConv::Thiscall && args.empty())) {
    throw std::invalid_argument("host call with an unsupported argument count");
  }
  switch (conv) {
    case CallConv::Cdecl:
      return cdecls[args.size()](target, args.data());
    case CallConv::Stdcall:
      return stdcalls[args.size()](target, args.data());
    case CallConv::Thiscall:
      return thiscalls[args.size()](target, args.data());
  }
  return R{};
}

// Called by a routine thunk with ECX and a pointer to the caller's stack
// arguments; builds the argument slots the plugin routine expects.
std::span<const HostWord> gatherArgs(const Win32Host::RoutineEntry* entry, HostWord ecx, const HostWord* stack,
                                     std::array<HostWord, kMaxArgs>& args) {
  std::size_t count = 0;
  std::size_t stackArgs = entry->argCount;
  if (entry->conv == CallConv::Thiscall) {
    args[count++] = ecx;
    --stackArgs;
  }
  for (std::size_t i = 0; i < stackArgs; ++i) args[count++] = stack[i];
  return std::span<const HostWord>(args.data(), count);
}

HostWord __cdecl runRoutine(const Win32Host::RoutineEntry* entry, HostWord ecx, const HostWord* stack) {
  std::array<HostWord, kMaxArgs> args;  // gatherArgs fills the slots it hands on
  try {
    return entry->routine(gatherArgs(entry, ecx, stack, args));
  } catch (...) {
    entry->host->reportFault("plugin routine");
    return 0;
  }
}

// The same for routines that return a float: the result stays in the x87
// register through the rest of the thunk.
float __cdecl runFloatRoutine(const Win32Host::RoutineEntry* entry, HostWord ecx, const HostWord* stack) {
  std::array<HostWord, kMaxArgs> args;  // gatherArgs fills the slots it hands on
  try {
    return entry->floatRoutine(gatherArgs(entry, ecx, stack, args));
  } catch (...) {
    entry->host->reportFault("plugin routine");
    return 0.0f;
  }
}

void __cdecl runEvent(const Win32Host::EventEntry* entry) {
  // By index: a callback may register further callbacks at this site.
  for (std::size_t i = 0; i < entry->callbacks.size(); ++i) {
    try {
      const EventCallback callback = entry->callbacks[i];  // the vector may grow meanwhile
      callback();
    } catch (...) {
      entry->host->reportFault("event callback");
    }
  }
}

void put32(std::vector<std::uint8_t>& code, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

void Win32Host::readBytes(HostAddr address, std::span<std::uint8_t> out) const {
  copyBytes(out.data(), pointer(address), out.size());
}

void Win32Host::writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) {
  copyBytes(pointer(address), bytes.data(), bytes.size());
}

std::uint8_t Win32Host::readByte(HostAddr address) const { return *static_cast<const std::uint8_t*>(pointer(address)); }

std::uint32_t Win32Host::readDword(HostAddr address) const {
  std::uint32_t value;
  std::memcpy(&value, pointer(address), sizeof value);
  return value;
}

void Win32Host::writeByte(HostAddr address, std::uint8_t value) {
  *static_cast<std::uint8_t*>(pointer(address)) = value;
}

void Win32Host::writeDword(HostAddr address, std::uint32_t value) {
  std::memcpy(pointer(address), &value, sizeof value);
}

void Win32Host::patchBytes(HostAddr address, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  DWORD previous = 0;
  // A page whose protection cannot be changed is written anyway; the
  // protection is restored only when it was changed.
  const BOOL changed = VirtualProtect(pointer(address), bytes.size(), PAGE_EXECUTE_READWRITE, &previous);
  std::memcpy(pointer(address), bytes.data(), bytes.size());
  if (changed) {
    DWORD ignored = 0;
    VirtualProtect(pointer(address), bytes.size(), previous, &ignored);
  }
  FlushInstructionCache(GetCurrentProcess(), pointer(address), bytes.size());
}

void Win32Host::makeCall(HostAddr site, HostAddr target) {
  std::array<std::uint8_t, 5> code{0xE8};
  storeLe32(&code[1], target - (site + 5));
  patchBytes(site, std::span<const std::uint8_t>(code));
}

void Win32Host::replaceVtableSlot(HostAddr slot, HostAddr routine) { patchDword(slot, routine); }

HostAddr Win32Host::emitCode(std::span<const std::uint8_t> code) {
  if (codeBlock_ == nullptr || codeUsed_ + code.size() > kCodeBlockSize) {
    void* block = VirtualAlloc(nullptr, kCodeBlockSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (block == nullptr) throw std::bad_alloc();
    codeBlock_ = static_cast<std::uint8_t*>(block);
    codeUsed_ = 0;
  }
  std::uint8_t* at = codeBlock_ + codeUsed_;
  std::memcpy(at, code.data(), code.size());
  codeUsed_ += (code.size() + 15u) & ~std::size_t{15};
  FlushInstructionCache(GetCurrentProcess(), at, code.size());
  return addressOf(at);
}

HostAddr Win32Host::emitRoutineThunk(const RoutineEntry& entry, const void* runner) {
  if (entry.argCount > kMaxArgs || (entry.conv == CallConv::Thiscall && entry.argCount == 0)) {
    throw std::invalid_argument("plugin routine with an unsupported argument count");
  }
  const std::size_t stackArgs = entry.conv == CallConv::Thiscall ? entry.argCount - 1 : entry.argCount;
  std::vector<std::uint8_t> code{0x8D, 0x44, 0x24, 0x04,  // lea eax, [esp+4]: first stack argument
                                 0x50,                    // push eax
                                 0x51,                    // push ecx
                                 0x68};                   // push entry
  put32(code, addressOf(&entry));
  code.push_back(0xB8);  // mov eax, runner
  put32(code, addressOf(runner));
  code.insert(code.end(), {0xFF, 0xD0,          // call eax
                           0x83, 0xC4, 0x0C});  // add esp, 12 (keeps EAX and the x87 result)
  if (entry.conv == CallConv::Cdecl || stackArgs == 0) {
    code.push_back(0xC3);  // ret: the caller cleans up
  } else {
    const auto bytes = static_cast<std::uint16_t>(stackArgs * 4);
    code.insert(code.end(), {0xC2, static_cast<std::uint8_t>(bytes), static_cast<std::uint8_t>(bytes >> 8)});
  }
  return emitCode(code);
}

HostAddr Win32Host::pluginRoutineAddress(CallConv conv, std::size_t argCount, PluginRoutine routine) {
  const RoutineEntry& entry = routines_.emplace_back(RoutineEntry{this, conv, argCount, std::move(routine), nullptr});
  return emitRoutineThunk(entry, reinterpret_cast<const void*>(&runRoutine));
}

HostAddr Win32Host::pluginFloatRoutineAddress(CallConv conv, std::size_t argCount, PluginFloatRoutine routine) {
  const RoutineEntry& entry = routines_.emplace_back(RoutineEntry{this, conv, argCount, nullptr, std::move(routine)});
  return emitRoutineThunk(entry, reinterpret_cast<const void*>(&runFloatRoutine));
}

HostWord Win32Host::call(CallConv conv, HostAddr target, std::span<const HostWord> args) {
  return invoke<HostWord>(conv, target, args);
}

float Win32Host::callFloat(CallConv conv, HostAddr target, std::span<const HostWord> args) {
  return invoke<float>(conv, target, args);
}

void Win32Host::registerEvent(HostAddr callSite, EventCallback callback) {
  EventEntry& entry = events_.try_emplace(callSite, EventEntry{this, 0, {}}).first->second;
  entry.callbacks.push_back(std::move(callback));
  if (readByte(callSite) != 0xE8) throw std::logic_error("event site holds no call instruction");
  const HostAddr current = callSite + 5 + readDword(callSite + 1);
  // A site whose call was put back (an undone registration) is taken over again.
  if (entry.thunk != 0 && current == entry.thunk) return;

  // Thunk: run the callbacks with the call's register arguments saved, then
  // jump to the original target with the stack exactly as the caller left it.
  std::vector<std::uint8_t> code{0x51,   // push ecx
                                 0x52,   // push edx
                                 0x68};  // push entry
  put32(code, addressOf(&entry));
  code.push_back(0xB8);  // mov eax, runEvent
  put32(code, addressOf(reinterpret_cast<const void*>(&runEvent)));
  code.insert(code.end(), {0xFF, 0xD0,        // call eax
                           0x83, 0xC4, 0x04,  // add esp, 4
                           0x5A,              // pop edx
                           0x59,              // pop ecx
                           0xE9});            // jmp original
  const std::size_t jumpOperand = code.size();
  put32(code, 0);
  // The thunk's final address is known only once placed: emit, then fix the jump.
  const HostAddr thunk = emitCode(code);
  const HostAddr jumpEnd = thunk + static_cast<HostAddr>(jumpOperand) + 4;
  storeLe32(static_cast<std::uint8_t*>(pointer(thunk)) + jumpOperand, current - jumpEnd);
  entry.thunk = thunk;
  makeCall(callSite, thunk);
}

std::int16_t Win32Host::keyState(int virtualKey) { return GetKeyState(virtualKey); }

HostAddr Win32Host::constantAddress(std::span<const std::uint8_t> bytes) { return addressOf(bytes.data()); }

// The plugin names its files by their bare name: they are looked for in the
// process's current directory, which is the game's folder.
std::optional<std::size_t> Win32Host::readFile(std::string_view name, std::span<std::uint8_t> out) {
  const std::string narrow(name);
  return readFilePrefix(narrow.c_str(), out);
}

bool Win32Host::replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) {
  return replaceFileWhole(std::filesystem::path(name), bytes);
}

bool Win32Host::appendFile(std::string_view name, std::string_view text) {
  return appendToFile(std::filesystem::path(name), text);
}

void Win32Host::reportFault(const char* where) noexcept {
  try {
    std::string reason = std::string(where) + ": ";
    try {
      throw;
    } catch (const std::exception& error) {
      reason += error.what();
    } catch (...) {
      reason += "unknown exception";
    }
    if (faultSink_) faultSink_(reason);
  } catch (...) {
  }
}

HostAddr Win32Host::allocate(std::size_t size) {
  // Plugin objects live for the whole process.
  void* block = ::operator new (size == 0 ? 1 : size, std::align_val_t{16});
  std::memset(block, 0, size);
  return addressOf(block);
}

}  // namespace povcam
