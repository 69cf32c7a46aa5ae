#pragma once
// 32-bit PE images (DLLs) and their loading into an emulated process, as the
// Windows loader does it: sections at their addresses with their page
// protections, base relocations when the image cannot sit at its preferred
// base, the import address table filled by a resolver, implicit TLS, then the
// TLS callbacks and the entry point for process attach and detach.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"

namespace povcam::emu {

class PeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PeSection {
  std::string name;
  std::uint32_t virtualAddress = 0;
  std::uint32_t virtualSize = 0;
  std::uint32_t characteristics = 0;
};

struct PeImport {
  std::string dll;
  std::string name;           // empty for an import by ordinal
  std::uint16_t ordinal = 0;  // set for an import by ordinal
  std::uint32_t iatRva = 0;   // the slot the loader fills
};

struct PeTlsDirectory {
  std::uint32_t templateStartRva = 0;
  std::uint32_t templateEndRva = 0;
  std::uint32_t indexRva = 0;
  std::uint32_t callbacksRva = 0;
  std::uint32_t zeroFill = 0;
};

// A parsed image, laid out at its relative addresses (headers and sections
// copied to where they go, the rest zero). Every structure is read through
// bounds-checked readers: a damaged file gives PeError, never a bad read.
class PeImage {
 public:
  static PeImage parse(const std::vector<std::uint8_t>& file);
  static PeImage load(const std::string& path);

  std::uint32_t preferredBase() const { return preferredBase_; }
  std::uint32_t sizeOfImage() const { return static_cast<std::uint32_t>(image_.size()); }
  std::uint32_t entryRva() const { return entryRva_; }
  bool isDll() const { return dll_; }
  const std::vector<PeSection>& sections() const { return sections_; }
  const std::vector<PeImport>& imports() const { return imports_; }
  // Offsets (RVAs) of the 32-bit words to adjust when the base moves.
  const std::vector<std::uint32_t>& relocations() const { return relocations_; }
  bool relocatable() const { return relocatable_; }
  const std::map<std::string, std::uint32_t, std::less<>>& exports() const { return exports_; }
  const std::optional<PeTlsDirectory>& tls() const { return tls_; }
  const std::vector<std::uint8_t>& image() const { return image_; }
  std::uint32_t sizeOfHeaders() const { return sizeOfHeaders_; }
  // Page protection of the page at `rva`, from its section.
  std::uint32_t protectionAt(std::uint32_t rva) const;
  // The RVA of a symbol of the COFF symbol table (names as the linker keeps
  // them, "_name" for a C symbol), for symbols defined in a section;
  // nothing when the image is stripped or has no such symbol.
  std::optional<std::uint32_t> symbolRva(std::string_view name) const;

 private:
  std::uint32_t preferredBase_ = 0;
  std::uint32_t entryRva_ = 0;
  std::uint32_t sizeOfHeaders_ = 0;
  bool dll_ = false;
  bool relocatable_ = false;
  bool pageAlignedSections_ = true;
  std::vector<PeSection> sections_;
  std::vector<PeImport> imports_;
  std::vector<std::uint32_t> relocations_;
  std::map<std::string, std::uint32_t, std::less<>> exports_;
  std::optional<PeTlsDirectory> tls_;
  std::vector<std::uint8_t> image_;
  std::vector<std::uint8_t> symbols_;      // 18-byte COFF symbol records
  std::vector<std::uint8_t> symbolNames_;  // the string table, its size field included
};

struct LoadedModule {
  std::string name;
  GuestAddr base = 0;
  std::uint32_t size = 0;
  GuestAddr entry = 0;  // 0 when the image has none
  std::vector<GuestAddr> tlsCallbacks;
  std::map<std::string, GuestAddr, std::less<>> exports;

  GuestAddr exportAddress(std::string_view symbol) const;  // throws when absent
};

// Gives the guest address an import binds to.
using ImportResolver = std::function<GuestAddr(const PeImport& import)>;

// Maps the image into the process (at `base` when given, else at its
// preferred base when free, else at the first free place above 0x60000000),
// relocates it, binds its imports, sets up its implicit TLS for the thread
// and registers it as a module. Runs no guest code.
LoadedModule mapImage(Process& process, const PeImage& image, std::string name, const ImportResolver& resolver,
                      std::optional<GuestAddr> base = std::nullopt);

// Process attach: the TLS callbacks in order, then the entry point (reason
// 1). Returns what the entry point returned; on FALSE the entry point is
// called again with process detach, as Windows does.
bool attachModule(Process& process, const LoadedModule& module);
// Process detach: the TLS callbacks, then the entry point (reason 0).
bool detachModule(Process& process, const LoadedModule& module);

}  // namespace povcam::emu
