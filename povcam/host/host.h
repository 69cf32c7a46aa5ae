#pragma once
// Everything the plugin needs of the game process and of the modding kits,
// behind one interface. The plugin's logic talks only to this class; the game
// build backs it with the real process, the tests with SimHost.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace povcam {

// An address in the 32-bit game process.
using HostAddr = std::uint32_t;

// One 32-bit argument or result slot as the x86 stack holds it: integers and
// pointers as they are, floats by their bit pattern.
using HostWord = std::uint32_t;

inline HostWord wordFromFloat(float value) {
  HostWord word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

inline float floatFromWord(HostWord word) {
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// "0x1A2B", for messages and reports.
std::string hexAddress(HostAddr address);

// Little-endian encoding shared by the helpers and the hosts.
void storeLe32(std::uint8_t* out, std::uint32_t value);
std::uint32_t loadLe32(const std::uint8_t* in);

// Calling conventions of the host's routines. For Thiscall the first argument
// slot is the object (passed in ECX); the others go on the stack.
enum class CallConv : std::uint8_t { Cdecl, Stdcall, Thiscall };

// The game's memory: what host routines and the plugin read and write. The
// simulated game's routines are written against this alone, so any host that
// can read and write guest memory can run them.
class HostMemory {
 public:
  virtual ~HostMemory() = default;

  // Plain memory access, no protection change.
  virtual void readBytes(HostAddr address, std::span<std::uint8_t> out) const = 0;
  virtual void writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) = 0;

  // Memory the host can address, for objects handed to host routines.
  // Zero-filled and never freed; `size` bytes aligned to 16.
  virtual HostAddr allocate(std::size_t size) = 0;

  // Typed helpers over the primitives above (little-endian, as the host is).
  // A host whose memory is the process's own overrides the byte and dword
  // ones with a single load or store.
  virtual std::uint8_t readByte(HostAddr address) const;
  std::uint16_t readWord(HostAddr address) const;
  virtual std::uint32_t readDword(HostAddr address) const;
  float readFloat(HostAddr address) const;
  HostAddr readPointer(HostAddr address) const { return readDword(address); }

  virtual void writeByte(HostAddr address, std::uint8_t value);
  void writeWord(HostAddr address, std::uint16_t value);
  virtual void writeDword(HostAddr address, std::uint32_t value);
  void writeFloat(HostAddr address, float value);
  void writePointer(HostAddr address, HostAddr value) { writeDword(address, value); }
};

// A plugin routine that the host reaches through a patched call or slot. It
// receives the argument slots in order (the object first for Thiscall) and
// returns what goes back in EAX, or for a float routine in the x87 result
// register.
using PluginRoutine = std::function<HostWord(std::span<const HostWord> args)>;
using PluginFloatRoutine = std::function<float(std::span<const HostWord> args)>;

using EventCallback = std::function<void()>;

class Host : public HostMemory {
 public:
  // Patch operations: writes with the page made writable and its protection
  // restored afterwards (a page whose protection cannot be changed is written
  // anyway), a near call instruction (E8 rel32) at `site`, and a virtual-table
  // slot replacement.
  virtual void patchBytes(HostAddr address, std::span<const std::uint8_t> bytes) = 0;
  virtual void makeCall(HostAddr site, HostAddr target) = 0;
  virtual void replaceVtableSlot(HostAddr slot, HostAddr routine) = 0;

  // Gives a plugin routine an address the host can call with `argCount`
  // argument slots (the object included for Thiscall) in convention `conv`.
  virtual HostAddr pluginRoutineAddress(CallConv conv, std::size_t argCount, PluginRoutine routine) = 0;
  virtual HostAddr pluginFloatRoutineAddress(CallConv conv, std::size_t argCount, PluginFloatRoutine routine) = 0;

  // Calls the host routine at `target`; the result is EAX or, for callFloat,
  // the x87 result register.
  virtual HostWord call(CallConv conv, HostAddr target, std::span<const HostWord> args) = 0;
  virtual float callFloat(CallConv conv, HostAddr target, std::span<const HostWord> args) = 0;

  // Runs `callback` each time the host reaches the call at `callSite`, before
  // that call (the event mechanism of the modding kit). The call instruction at
  // the site is replaced to do so: saving its five bytes first and patching
  // them back undoes the registration.
  virtual void registerEvent(HostAddr callSite, EventCallback callback) = 0;

  // The key-state query of the OS: the high bit of the result is set while the
  // key is down. Codes are passed as the caller has them, sign included.
  virtual std::int16_t keyState(int virtualKey) = 0;

  // An address where the host sees these bytes of the plugin's constant data
  // (the embedded images handed to the host's image reader).
  virtual HostAddr constantAddress(std::span<const std::uint8_t> bytes) = 0;

  // Files of the game's folder, named by their bare file name. readFile reads
  // up to out.size() bytes from the start of the file and returns how many it
  // got, or nothing when the file cannot be opened. replaceFile writes the
  // whole file through a temporary file beside it, so the file is either
  // replaced whole or left as it was; it returns false in the second case, and
  // leaves alone a file that exists but cannot be opened for writing.
  // appendFile adds text at the end, creating the file.
  virtual std::optional<std::size_t> readFile(std::string_view name, std::span<std::uint8_t> out) = 0;
  virtual bool replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
  virtual bool appendFile(std::string_view name, std::string_view text) = 0;

  void patchByte(HostAddr address, std::uint8_t value);
  void patchWord(HostAddr address, std::uint16_t value);
  void patchDword(HostAddr address, std::uint32_t value);
  void patchBytes(HostAddr address, std::initializer_list<std::uint8_t> bytes);

  HostWord call(CallConv conv, HostAddr target, std::initializer_list<HostWord> args) {
    return call(conv, target, std::span<const HostWord>(args.begin(), args.size()));
  }
  float callFloat(CallConv conv, HostAddr target, std::initializer_list<HostWord> args) {
    return callFloat(conv, target, std::span<const HostWord>(args.begin(), args.size()));
  }
};

}  // namespace povcam
