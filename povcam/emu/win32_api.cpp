/*
 * Implements the emulated Win32 API as tables of named host routines and data addresses in a
 * shared Win32State. Entries added through add and addData are keyed by lower-cased DLL name plus
 * function name. When the loader asks resolve for an import, bind turns a table entry into a
 * native routine in the process once, wrapped to count its calls. An unknown import gets a stub
 * that throws UnimplementedImport only when the guest calls it. Win32State also keeps the handle
 * table, helpers that read and write guest strings and numbers through checked machine access, and
 * the UTF-8/UTF-16 conversions. loadLibrary parses, maps with the resolver, then attaches.
 */
#include "win32_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "basics/ascii.h"
#include "win32_state.h"

namespace povcam::emu {

namespace {

// An import by ordinal has an empty name and shows as the DLL plus "!#" and its ordinal, e.g. "#5"
// for ordinal 5.
std::string displayName(const PeImport& import) {
  return import.dll + "!" + (import.name.empty() ? "#" + std::to_string(import.ordinal) : import.name);
}

}  // namespace

UnimplementedImport::UnimplementedImport(std::string name)
    : EmulationError("unimplemented import called: " + name), name_(std::move(name)) {}

GuestExit::GuestExit(std::string how, std::uint32_t code)
    : EmulationError("the guest ended the process: " + how), code_(code) {}

Win32State::Win32State(Process& p, Win32Options o)
    : process(p),
      machine(p.machine()),
      options(std::move(o)),
      files(options.currentDirectory, options.guestDirectory) {}

// Only the DLL part is lower-cased, so "KERNEL32.dll" and "kernel32.DLL" meet the same entry,
// while function names stay case-sensitive.
std::string Win32State::key(std::string_view dll, std::string_view name) {
  return basics::ascii_lower(dll) + "!" + std::string(name);
}

void Win32State::add(std::string_view dll, std::string_view name, CallConv conv, std::size_t argCount,
                     NativeHandler handler) {
  // A second add under the same key replaces the first; the display name keeps the DLL's case as
  // given here.
  functions[key(dll, name)] =
      ApiFunction{std::string(dll) + "!" + std::string(name), conv, argCount, std::move(handler)};
}

void Win32State::addData(std::string_view dll, std::string_view name, GuestAddr address) {
  data[key(dll, name)] = address;
}

// Lookup order is an already bound address, then data entries, then functions. A name in neither
// yields 0, so resolve can fall back to a stub. Caching in bound gives every import of one name a
// single routine and a single call counter.
GuestAddr Win32State::bind(std::string_view dll, std::string_view name) {
  const std::string k = key(dll, name);
  if (const auto it = bound.find(k); it != bound.end()) return it->second;
  if (const auto it = data.find(k); it != data.end()) return it->second;
  const auto it = functions.find(k);
  if (it == functions.end()) return 0;
  const ApiFunction& function = it->second;
  // The name and handler are captured by value, so a bound routine keeps its behaviour even if add
  // later replaces the table entry.
  const std::string shown = function.displayName;
  NativeHandler handler = function.handler;
  const GuestAddr address =
      process.addNativeRoutine(shown, function.conv, function.argCount, [this, shown, handler](NativeCall& call) {
        // calls keeps first-call order and callIndex maps a name to its slot. A first call appends
        // a zero count, and every call increments it before the handler runs, so a call that
        // throws is still counted.
        auto [found, inserted] = callIndex.try_emplace(shown, calls.size());
        if (inserted) calls.push_back(ImportCallCount{shown, 0});
        ++calls[found->second].count;
        return handler(call);
      });
  bound[k] = address;
  return address;
}

std::uint32_t Win32State::addHandle(std::shared_ptr<KernelObject> object) {
  // Each new handle is 4 above the previous one, giving values that are multiples of four when
  // nextHandle starts on one.
  const std::uint32_t handle = nextHandle;
  nextHandle += 4;
  handles[handle] = std::move(object);
  return handle;
}

// An unknown handle yields nullptr rather than throwing, leaving the error to the calling API.
std::shared_ptr<KernelObject> Win32State::object(std::uint32_t handle) const {
  const auto it = handles.find(handle);
  return it == handles.end() ? nullptr : it->second;
}

std::string Win32State::readString(GuestAddr address, std::size_t limit) const {
  std::string text;
  std::uint8_t chunk[64];
  for (;;) {
    // Up to the end of the page at most, so an unreadable next page only
    // faults when the string really runs into it.
    const std::uint32_t room = kPageSize - address % kPageSize;
    const std::uint32_t take = std::min<std::uint32_t>(room, sizeof chunk);
    machine.readChecked(address, std::span<std::uint8_t>(chunk, take));
    for (std::uint32_t i = 0; i < take; ++i) {
      if (chunk[i] == 0) return text;
      text.push_back(static_cast<char>(chunk[i]));
    }
    // The limit is checked once per chunk, so the exception comes only after more than limit bytes
    // have been read without a terminator.
    if (text.size() > limit) throw EmulationError("unterminated guest string");
    address += take;
  }
}

std::u16string Win32State::readWide(GuestAddr address, std::size_t limit) const {
  std::u16string text;
  for (;; address += 2) {
    std::uint8_t b[2];
    machine.readChecked(address, b);
    // UTF-16 units are little-endian and kept as they are, surrogates included; the limit is
    // checked after each unit.
    const char16_t c = static_cast<char16_t>(b[0] | (b[1] << 8));
    if (c == 0) return text;
    text.push_back(c);
    if (text.size() > limit) throw EmulationError("unterminated guest string");
  }
}

void Win32State::writeBytes(GuestAddr address, std::span<const std::uint8_t> bytes) {
  machine.writeChecked(address, bytes);
}

void Win32State::writeU32(GuestAddr address, std::uint32_t value) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  machine.writeChecked(address, b);
}

void Win32State::writeU64(GuestAddr address, std::uint64_t value) {
  writeU32(address, static_cast<std::uint32_t>(value));
  writeU32(address + 4, static_cast<std::uint32_t>(value >> 32));
}

void Win32State::writeString(GuestAddr address, std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  machine.writeChecked(address, bytes);
}

void Win32State::writeWide(GuestAddr address, std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * text.size() + 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  machine.writeChecked(address, bytes);
}

GuestAddr Win32State::allocateZeroed(std::uint32_t size) {
  const GuestAddr address = process.heapAllocate(size);
  // Zero-filled with the unchecked write, which does not consult page protection; a failed
  // allocation returns 0 without touching memory.
  if (address != 0) machine.write(address, std::vector<std::uint8_t>(size, 0));
  return address;
}

std::vector<std::uint8_t> Win32State::readChecked(GuestAddr address, std::uint32_t size) const {
  std::vector<std::uint8_t> bytes(size);
  machine.readChecked(address, bytes);
  return bytes;
}

GuestAddr Win32State::heapAllocate(std::uint64_t size, std::uint32_t alignment) {
  // Sizes above 0x7FFFFFFF return 0 instead of being cut to 32 bits, where e.g. 0x100000000 would
  // become 0.
  if (size > 0x7FFFFFFF) return 0;
  return process.heapAllocate(static_cast<std::uint32_t>(size), alignment);
}

// errno is stored in guest memory at errnoAddress so guest code reading it sees the value; the
// write is checked like any guest store.
void Win32State::setErrno(int value) { writeU32(errnoAddress, static_cast<std::uint32_t>(value)); }

std::string utf8FromWide(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, encoded as four bytes. An unpaired surrogate is encoded on its own as three
    // bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string wideFromUtf8(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // A lead byte with too few bytes after it, or a byte that fits no pattern, becomes U+FFFD and
    // consumes one byte. Continuation bytes contribute their low six bits as they are.
    std::uint32_t c = 0xFFFD;
    std::size_t length = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
      c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      length = 2;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
      c = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      length = 3;
    } else if ((b & 0xF8) == 0xF0 && i + 3 < text.size()) {
      c = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
          ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      length = 4;
    }
    // Code points above 0xFFFF become a surrogate pair: 0x1F600 - 0x10000 = 0xF600 gives D800 +
    // 0x3D = D83D and DC00 + 0x200 = DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += length;
  }
  return out;
}

Win32Api::Win32Api(Process& process, Win32Options options)
    : state_(std::make_unique<Win32State>(process, std::move(options))) {
  registerProcess(*state_);
  registerMemory(*state_);
  registerThreads(*state_);
  registerLocale(*state_);
  registerTime(*state_);
  registerFiles(*state_);
  registerUser32(*state_);
}

Win32Api::~Win32Api() = default;

// Named imports that bind return their routine. Ordinal imports and unknown names get a Cdecl stub
// with no arguments, cached under an "unimplemented:" key so repeated imports share one stub. The
// stub throws only when called, so a DLL can load with imports it never uses.
GuestAddr Win32Api::resolve(const PeImport& import) {
  if (!import.name.empty()) {
    if (const GuestAddr address = state_->bind(import.dll, import.name)) return address;
  }
  const std::string name = displayName(import);
  const std::string k = "unimplemented:" + name;
  if (const auto it = state_->bound.find(k); it != state_->bound.end()) return it->second;
  const GuestAddr address = state_->process.addNativeRoutine(
      name, CallConv::Cdecl, 0, [name](NativeCall&) -> NativeResult { throw UnimplementedImport(name); });
  state_->bound[k] = address;
  return address;
}

// True for both function and data entries, under the same key rule as bind.
bool Win32Api::implements(std::string_view dll, std::string_view name) const {
  const std::string k = Win32State::key(dll, name);
  return state_->functions.count(k) != 0 || state_->data.count(k) != 0;
}

const std::vector<ImportCallCount>& Win32Api::calls() const { return state_->calls; }

std::vector<std::string> Win32Api::calledNames() const {
  std::vector<std::string> names;
  for (const ImportCallCount& call : state_->calls) names.push_back(call.name);
  return names;
}

void Win32Api::setKeyDown(int virtualKey, bool down) {
  if (down) {
    state_->keysDown.insert(virtualKey);
  } else {
    state_->keysDown.erase(virtualKey);
  }
}

void Win32Api::setCodeFlushObserver(CodeFlushObserver observer) { state_->codeFlushObserver = std::move(observer); }

const std::string& Win32Api::consoleOutput() const { return state_->console; }
const std::string& Win32Api::debugOutput() const { return state_->debug; }

LoadedModule loadLibrary(Process& process, Win32Api& api, const std::string& path, std::optional<GuestAddr> base) {
  const PeImage image = PeImage::load(path);
  // The module name is the text after the last slash or backslash. With neither, find_last_of
  // gives npos, npos + 1 wraps to 0, and the whole path is kept.
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  LoadedModule module = mapImage(process, image, std::move(name), api.resolver(), base);
  // A refused attach becomes an exception, so a caller only ever receives a module whose attach
  // succeeded.
  if (!attachModule(process, module)) throw EmulationError(module.name + " refused to attach");
  return module;
}

}  // namespace povcam::emu
