/*
 * Parses a 32-bit x86 PE file into a laid-out image and maps it into an emulated process. parse()
 * reads the headers, copies each section to its RVA in a zero-filled, page-rounded buffer, and
 * collects imports, 32-bit base relocations, named exports, the TLS directory and the COFF symbol
 * table, throwing PeError on anything truncated or out of range. mapImage() takes a parsed
 * PeImage, picks a base, patches relocations and import slots in a copy of the bytes, maps page
 * runs with each section's protection, and registers the module with the Process. attachModule()
 * and detachModule() then take the returned LoadedModule to run its TLS callbacks and entry point.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "basics/byte_reader.h"

namespace povcam::emu {

namespace {

constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kOptionalMagic32 = 0x10B;
constexpr std::uint16_t kCharacteristicRelocsStripped = 0x0001;
constexpr std::uint16_t kCharacteristicDll = 0x2000;
constexpr std::uint32_t kScnExecute = 0x20000000;
constexpr std::uint32_t kScnRead = 0x40000000;
constexpr std::uint32_t kScnWrite = 0x80000000;
// Upper bound on SizeOfImage (256 MiB), checked before the image buffer is allocated.
constexpr std::uint32_t kMaxImageSize = 256u << 20;
constexpr std::size_t kDirExport = 0;
constexpr std::size_t kDirImport = 1;
constexpr std::size_t kDirBaseReloc = 5;
constexpr std::size_t kDirTls = 9;
constexpr std::uint32_t kDllProcessDetach = 0;
constexpr std::uint32_t kDllProcessAttach = 1;
// Window searched in 64 KiB steps for a free base when the preferred base is taken.
constexpr GuestAddr kRelocatedSearchBase = 0x60000000;
constexpr GuestAddr kRelocatedSearchEnd = 0x7F000000;
constexpr std::uint32_t kAllocationGranularity = 0x10000;
// Size of one COFF symbol record; auxiliary records that follow a symbol have the same size.
constexpr std::uint32_t kSymbolSize = 18;

struct DataDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

template <typename T>
T need(std::optional<T> value, const char* what) {
  if (!value) throw PeError(std::string("truncated or damaged ") + what);
  return *value;
}

// A reader over the laid-out image from `rva` to its end.
basics::ByteReader at(const std::vector<std::uint8_t>& image, std::uint32_t rva, const char* what) {
  basics::ByteReader reader(image);
  if (!reader.seek(rva)) throw PeError(std::string(what) + " outside the image");
  return reader;
}

// Collects bytes up to the NUL; running off the image throws through need(), and a name longer
// than 4096 bytes throws as unterminated.
std::string cString(const std::vector<std::uint8_t>& image, std::uint32_t rva, const char* what) {
  basics::ByteReader reader = at(image, rva, what);
  std::string text;
  for (;;) {
    const std::uint8_t c = need(reader.u8(), what);
    if (c == 0) return text;
    text.push_back(static_cast<char>(c));
    if (text.size() > 4096) throw PeError(std::string(what) + " without an end");
  }
}

// Execute is tested first, so an executable section is never plain read-only; write without
// execute gives ReadWrite whether or not read is set. Example: flags 0x60000020 have execute and
// read, giving ExecuteRead.
std::uint32_t sectionProtection(std::uint32_t characteristics) {
  const bool x = (characteristics & kScnExecute) != 0;
  const bool r = (characteristics & kScnRead) != 0;
  const bool w = (characteristics & kScnWrite) != 0;
  if (x) return w ? page::ExecuteReadWrite : page::ExecuteRead;
  if (w) return page::ReadWrite;
  if (r) return page::ReadOnly;
  return page::NoAccess;
}

}  // namespace

PeImage PeImage::parse(const std::vector<std::uint8_t>& file) {
  PeImage pe;
  basics::ByteReader reader(file);
  if (need(reader.u16(), "DOS header") != 0x5A4D) throw PeError("not a PE image: no MZ signature");
  // Offset 0x3C of the DOS header holds the file offset of the PE signature.
  reader.seek(0x3C);
  const std::uint32_t peOffset = need(reader.u32(), "DOS header");
  if (!reader.seek(peOffset) || need(reader.u32(), "PE header") != 0x00004550) {
    throw PeError("not a PE image: no PE signature");
  }
  const std::uint16_t machine = need(reader.u16(), "file header");
  const std::uint16_t sectionCount = need(reader.u16(), "file header");
  // Skips the time stamp field.
  reader.skip(4);
  const std::uint32_t symbolTableOffset = need(reader.u32(), "file header");
  const std::uint32_t symbolCount = need(reader.u32(), "file header");
  const std::uint16_t optionalSize = need(reader.u16(), "file header");
  const std::uint16_t characteristics = need(reader.u16(), "file header");
  if (machine != kMachineI386) throw PeError("not a 32-bit x86 image");
  // Optional-header reads are bounded by its declared size; the section table is read from
  // `reader` afterwards, directly after it.
  basics::ByteReader optional = reader.sub(optionalSize);
  if (need(optional.u16(), "optional header") != kOptionalMagic32) throw PeError("not a PE32 optional header");
  // Fixed PE32 offsets: 16 is the entry RVA, 28 the image base followed by section alignment, 56
  // SizeOfImage followed by SizeOfHeaders, 92 the directory count.
  optional.seek(16);
  pe.entryRva_ = need(optional.u32(), "optional header");
  optional.seek(28);
  pe.preferredBase_ = need(optional.u32(), "optional header");
  const std::uint32_t sectionAlignment = need(optional.u32(), "optional header");
  optional.seek(56);
  const std::uint32_t sizeOfImage = need(optional.u32(), "optional header");
  pe.sizeOfHeaders_ = need(optional.u32(), "optional header");
  optional.seek(92);
  const std::uint32_t directoryCount = need(optional.u32(), "optional header");
  std::vector<DataDirectory> directories(16);
  // Only the first 16 directories are kept; absent ones stay zero-sized, which later sections of
  // parse() take as "not present".
  for (std::uint32_t i = 0; i < directoryCount && i < directories.size(); ++i) {
    directories[i].rva = need(optional.u32(), "data directories");
    directories[i].size = need(optional.u32(), "data directories");
  }
  if (sizeOfImage == 0 || sizeOfImage > kMaxImageSize)
    throw PeError("image size out of range: " + hexAddress(sizeOfImage));
  if (pe.sizeOfHeaders_ > sizeOfImage || pe.sizeOfHeaders_ > file.size()) throw PeError("headers out of range");
  if (pe.preferredBase_ % kAllocationGranularity != 0) throw PeError("image base not 64 KiB aligned");
  pe.dll_ = (characteristics & kCharacteristicDll) != 0;
  // Relocatable only when relocations are not stripped and the relocation directory is non-empty;
  // mapImage() refuses to move an image otherwise.
  pe.relocatable_ = (characteristics & kCharacteristicRelocsStripped) == 0 && directories[kDirBaseReloc].size != 0;
  // With sections aligned below a page, protections cannot be set per section, and protectionAt()
  // then gives every page ExecuteReadWrite.
  pe.pageAlignedSections_ = sectionAlignment >= kPageSize;

  // Rounded up to whole pages, e.g. SizeOfImage 0x2345 gives a 0x3000-byte buffer; the zero fill
  // stands in for uninitialised data.
  pe.image_.assign((sizeOfImage + kPageSize - 1) / kPageSize * kPageSize, 0);
  std::copy_n(file.begin(), pe.sizeOfHeaders_, pe.image_.begin());
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    PeSection section;
    section.name = need(reader.fixed_string(8), "section table");
    section.virtualSize = need(reader.u32(), "section table");
    section.virtualAddress = need(reader.u32(), "section table");
    const std::uint32_t rawSize = need(reader.u32(), "section table");
    const std::uint32_t rawOffset = need(reader.u32(), "section table");
    reader.skip(12);
    section.characteristics = need(reader.u32(), "section table");
    if (reader.failed()) throw PeError("truncated section table");
    // The whole span, the larger of virtual and raw size, must fit in the image, checked in 64
    // bits so an RVA near 4 GiB cannot wrap.
    const std::uint32_t span = std::max(section.virtualSize, rawSize);
    if (std::uint64_t{section.virtualAddress} + span > pe.image_.size()) {
      throw PeError("section " + section.name + " lies outside the image");
    }
    // Only the smaller size is copied (the raw size when virtualSize is 0); e.g. virtual 0x1800,
    // raw 0x2000 copies 0x1800 bytes and leaves the rest of the section as zeros.
    const std::uint32_t copy = section.virtualSize == 0 ? rawSize : std::min(section.virtualSize, rawSize);
    if (std::uint64_t{rawOffset} + copy > file.size()) throw PeError("section " + section.name + " data past the file");
    std::copy_n(file.begin() + rawOffset, copy, pe.image_.begin() + section.virtualAddress);
    pe.sections_.push_back(std::move(section));
  }
  if (pe.entryRva_ >= pe.image_.size()) throw PeError("entry point outside the image");

  // The COFF symbol table a linker leaves in an unstripped image, and the
  // string table right after it (its size first, long names after).
  if (symbolCount != 0) {
    // Computed in 64 bits so a large symbol count cannot wrap past the file-size check.
    const std::uint64_t symbolsEnd = std::uint64_t{symbolTableOffset} + std::uint64_t{symbolCount} * kSymbolSize;
    if (symbolTableOffset == 0 || symbolsEnd > file.size()) throw PeError("symbol table outside the file");
    pe.symbols_.assign(file.begin() + symbolTableOffset, file.begin() + static_cast<std::ptrdiff_t>(symbolsEnd));
    basics::ByteReader strings(file);
    strings.seek(static_cast<std::size_t>(symbolsEnd));
    // The string table's length counts its own 4-byte field, so it is kept only when all of it
    // lies in the file; symbolNames_ starts at that field, so name offsets index it directly.
    if (const auto size = strings.u32(); size && *size >= 4 && *size - 4 <= strings.remaining()) {
      pe.symbolNames_.assign(file.begin() + static_cast<std::ptrdiff_t>(symbolsEnd),
                             file.begin() + static_cast<std::ptrdiff_t>(symbolsEnd + *size));
    }
  }

  // Imports.
  if (directories[kDirImport].size != 0) {
    basics::ByteReader descriptors = at(pe.image_, directories[kDirImport].rva, "import directory");
    for (;;) {
      // Descriptor fields in order: lookup table RVA, two skipped fields, module name RVA, IAT
      // RVA; an all-zero descriptor ends the list.
      const std::uint32_t lookupRva = need(descriptors.u32(), "import directory");
      descriptors.skip(8);
      const std::uint32_t nameRva = need(descriptors.u32(), "import directory");
      const std::uint32_t iatRva = need(descriptors.u32(), "import directory");
      if (lookupRva == 0 && nameRva == 0 && iatRva == 0) break;
      const std::string dll = cString(pe.image_, nameRva, "import module name");
      // The IAT is read as the lookup table when no separate lookup table is given.
      basics::ByteReader thunks = at(pe.image_, lookupRva != 0 ? lookupRva : iatRva, "import lookup table");
      // slot advances 4 bytes per thunk, recording the IAT entry that mapImage() will overwrite
      // for that import.
      for (std::uint32_t slot = iatRva;; slot += 4) {
        const std::uint32_t thunk = need(thunks.u32(), "import lookup table");
        if (thunk == 0) break;
        PeImport import;
        import.dll = dll;
        import.iatRva = slot;
        // High bit set means import by ordinal (the low 16 bits); otherwise the thunk is the RVA
        // of a hint/name entry, and +2 skips the 16-bit hint.
        if ((thunk & 0x80000000u) != 0) {
          import.ordinal = static_cast<std::uint16_t>(thunk);
        } else {
          import.name = cString(pe.image_, thunk + 2, "import name");
        }
        // Checked here so mapImage() can store the resolved address without bounds checks.
        if (std::uint64_t{slot} + 4 > pe.image_.size()) throw PeError("import address table outside the image");
        pe.imports_.push_back(std::move(import));
      }
    }
  }

  // Base relocations: only the 32-bit kind exists in a 32-bit image.
  if (directories[kDirBaseReloc].size != 0) {
    basics::ByteReader blocks = at(pe.image_, directories[kDirBaseReloc].rva, "relocation table");
    // The table is bounded by the directory size, not by the end of the image.
    basics::ByteReader table = blocks.sub(directories[kDirBaseReloc].size);
    while (table.remaining() >= 8) {
      const std::uint32_t pageRva = need(table.u32(), "relocation block");
      const std::uint32_t blockSize = need(table.u32(), "relocation block");
      // The block size includes its 8-byte header and must hold whole 2-byte entries.
      if (blockSize < 8 || blockSize % 2 != 0) throw PeError("damaged relocation block");
      basics::ByteReader entries = table.sub(blockSize - 8);
      while (!entries.at_end()) {
        const std::uint16_t entry = need(entries.u16(), "relocation entry");
        // The top 4 bits are the type and the low 12 bits the offset in the block's page; type 0
        // is padding. Example: entry 0x3A10 in block 0x1000 is type 3 at RVA 0x1A10.
        const std::uint16_t type = entry >> 12;
        if (type == 0) continue;
        if (type != 3) throw PeError("unsupported relocation type " + std::to_string(type));
        const std::uint32_t rva = pageRva + (entry & 0x0FFFu);
        // Bounds checked here so mapImage() can patch all 4 bytes unchecked.
        if (std::uint64_t{rva} + 4 > pe.image_.size()) throw PeError("relocation outside the image");
        pe.relocations_.push_back(rva);
      }
    }
  }

  // Exports by name.
  if (directories[kDirExport].size != 0) {
    basics::ByteReader dir = at(pe.image_, directories[kDirExport].rva, "export directory");
    // Skips to the function count at offset 20 of the export directory.
    dir.skip(20);
    const std::uint32_t functionCount = need(dir.u32(), "export directory");
    const std::uint32_t nameCount = need(dir.u32(), "export directory");
    const std::uint32_t functionsRva = need(dir.u32(), "export directory");
    const std::uint32_t namesRva = need(dir.u32(), "export directory");
    const std::uint32_t ordinalsRva = need(dir.u32(), "export directory");
    basics::ByteReader names = at(pe.image_, namesRva, "export names");
    basics::ByteReader ordinals = at(pe.image_, ordinalsRva, "export ordinals");
    for (std::uint32_t i = 0; i < nameCount; ++i) {
      // Names and ordinals are parallel arrays; the ordinal is an index into the function array,
      // not biased. A repeated name keeps the last RVA.
      const std::string name = cString(pe.image_, need(names.u32(), "export names"), "export name");
      const std::uint16_t index = need(ordinals.u16(), "export ordinals");
      if (index >= functionCount) throw PeError("export ordinal out of range");
      basics::ByteReader function = at(pe.image_, functionsRva + 4u * index, "export functions");
      pe.exports_[name] = need(function.u32(), "export functions");
    }
  }

  // TLS directory (addresses are at the preferred base).
  if (directories[kDirTls].size != 0) {
    basics::ByteReader dir = at(pe.image_, directories[kDirTls].rva, "TLS directory");
    // The TLS directory holds virtual addresses at the preferred base; they become RVAs here, with
    // 0 kept as "absent".
    const auto rvaOf = [&pe](std::uint32_t va) -> std::uint32_t {
      if (va == 0) return 0;
      if (va < pe.preferredBase_ || va - pe.preferredBase_ >= pe.image_.size()) {
        throw PeError("TLS address outside the image: " + hexAddress(va));
      }
      return va - pe.preferredBase_;
    };
    PeTlsDirectory tls;
    tls.templateStartRva = rvaOf(need(dir.u32(), "TLS directory"));
    tls.templateEndRva = rvaOf(need(dir.u32(), "TLS directory"));
    tls.indexRva = rvaOf(need(dir.u32(), "TLS directory"));
    tls.callbacksRva = rvaOf(need(dir.u32(), "TLS directory"));
    tls.zeroFill = need(dir.u32(), "TLS directory");
    if (tls.templateEndRva < tls.templateStartRva) throw PeError("damaged TLS template range");
    pe.tls_ = tls;
  }
  return pe;
}

PeImage PeImage::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw PeError("cannot open " + path);
  // The file was opened at its end, so tellg() gives its size.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw PeError("cannot read " + path);
  }
  return parse(bytes);
}

// Scans the 18-byte records in order and returns the first symbol with this name in a real
// section, as that section's RVA plus the symbol value; nullopt when none matches.
std::optional<std::uint32_t> PeImage::symbolRva(std::string_view name) const {
  basics::ByteReader table(symbols_);
  while (table.remaining() >= kSymbolSize) {
    const std::span<const std::uint8_t> entry = *table.bytes(kSymbolSize);
    basics::ByteReader fields(entry);
    std::string_view symbol;
    // A non-zero first word means the name is inline, up to 8 bytes and NUL-padded; otherwise the
    // next word is an offset into the string table, and an offset past it leaves the name empty.
    if (const std::uint32_t shortName = *fields.u32(); shortName != 0) {
      const auto* chars = reinterpret_cast<const char*>(entry.data());
      symbol = std::string_view(chars, static_cast<std::size_t>(std::find(chars, chars + 8, '\0') - chars));
    } else {
      const std::uint32_t offset = *fields.u32();
      if (offset < symbolNames_.size()) {
        const auto* chars = reinterpret_cast<const char*>(symbolNames_.data()) + offset;
        const auto* end = reinterpret_cast<const char*>(symbolNames_.data()) + symbolNames_.size();
        symbol = std::string_view(chars, static_cast<std::size_t>(std::find(chars, end, '\0') - chars));
      }
    }
    fields.seek(8);
    const std::uint32_t value = *fields.u32();
    const auto section = static_cast<std::int16_t>(*fields.u16());
    fields.skip(3);
    const std::uint8_t auxiliary = *fields.u8();
    // Section numbers are 1-based; zero and negative values mark undefined, absolute or debug
    // symbols and never match.
    if (symbol == name && section > 0 && static_cast<std::size_t>(section) <= sections_.size()) {
      return sections_[static_cast<std::size_t>(section) - 1].virtualAddress + value;
    }
    // The auxiliary records of a symbol are skipped so the next read lands on a symbol record.
    table.skip(std::size_t{auxiliary} * kSymbolSize);
  }
  return std::nullopt;
}

// Header pages are read-only and pages covered by no section are read-only; each section covers
// its virtual size rounded up to whole pages, at least one page, and the first section that covers
// rva wins.
std::uint32_t PeImage::protectionAt(std::uint32_t rva) const {
  if (!pageAlignedSections_) return page::ExecuteReadWrite;
  if (rva < sizeOfHeaders_) return page::ReadOnly;
  for (const PeSection& section : sections_) {
    const std::uint32_t span =
        (std::max<std::uint32_t>(section.virtualSize, 1) + kPageSize - 1) / kPageSize * kPageSize;
    if (rva >= section.virtualAddress && rva - section.virtualAddress < span) {
      return sectionProtection(section.characteristics);
    }
  }
  return page::ReadOnly;
}

GuestAddr LoadedModule::exportAddress(std::string_view symbol) const {
  const auto it = exports.find(symbol);
  if (it == exports.end()) throw std::out_of_range(name + " exports no " + std::string(symbol));
  return it->second;
}

// Places the image at `base` when given, else at its preferred base, else at the first free 64
// KiB-aligned slot in the search window, then writes the patched bytes into the guest and returns
// the module's addresses.
LoadedModule mapImage(Process& process, const PeImage& image, std::string name, const ImportResolver& resolver,
                      std::optional<GuestAddr> base) {
  Machine& machine = process.machine();
  const std::uint32_t size = image.sizeOfImage();
  GuestAddr chosen = 0;
  if (base) {
    // An explicit base gets no fallback: it must be 64 KiB-aligned and free.
    if (*base % kAllocationGranularity != 0 || !machine.isFree(*base, size)) {
      throw PeError("cannot map " + name + " at " + hexAddress(*base));
    }
    chosen = *base;
  } else if (machine.isFree(image.preferredBase(), size)) {
    chosen = image.preferredBase();
  } else {
    for (GuestAddr at = kRelocatedSearchBase; at + size <= kRelocatedSearchEnd; at += kAllocationGranularity) {
      if (machine.isFree(at, size)) {
        chosen = at;
        break;
      }
    }
    if (chosen == 0) throw PeError("no room to map " + name);
  }
  // A non-relocatable image can only be placed at its preferred base.
  if (chosen != image.preferredBase() && !image.relocatable()) {
    throw PeError(name + " has no relocations and its base " + hexAddress(image.preferredBase()) + " is taken");
  }

  std::vector<std::uint8_t> bytes = image.image();
  // The delta wraps modulo 2^32 when the chosen base is lower, and the addition wraps back the
  // same way. Example: preferred 0x10000000, chosen 0x60000000, delta 0x50000000 turns 0x10001234
  // into 0x60001234.
  const std::uint32_t delta = chosen - image.preferredBase();
  if (delta != 0) {
    for (std::uint32_t rva : image.relocations()) {
      std::uint32_t value = std::uint32_t{bytes[rva]} | (std::uint32_t{bytes[rva + 1]} << 8) |
                            (std::uint32_t{bytes[rva + 2]} << 16) | (std::uint32_t{bytes[rva + 3]} << 24);
      value += delta;
      for (int i = 0; i < 4; ++i) bytes[rva + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  // Each import's resolved address is stored little-endian into its IAT slot after relocation,
  // overwriting the thunk there.
  for (const PeImport& import : image.imports()) {
    const GuestAddr target = resolver(import);
    for (int i = 0; i < 4; ++i) bytes[import.iatRva + i] = static_cast<std::uint8_t>(target >> (8 * i));
  }

  // Each run of pages with its section's protection; the loader writes
  // past the protection.
  std::vector<Process::PageRun> runs;
  // Consecutive pages with the same protection are merged into one run, so each section's pages
  // map as one run.
  for (std::uint32_t rva = 0; rva < size; rva += kPageSize) {
    const std::uint32_t protect = image.protectionAt(rva);
    if (!runs.empty() && runs.back().protect == protect) {
      runs.back().size += kPageSize;
    } else {
      runs.push_back(Process::PageRun{kPageSize, protect});
    }
  }
  process.mapImageAllocation(chosen, runs);
  // The raw write ignores page protection, so read-only and executable pages are filled too.
  machine.write(chosen, bytes);

  LoadedModule module;
  module.name = std::move(name);
  module.base = chosen;
  module.size = size;
  // An entry RVA of 0 means no entry point; notify() then counts the module as accepting.
  module.entry = image.entryRva() != 0 ? chosen + image.entryRva() : 0;
  for (const auto& [symbol, rva] : image.exports()) module.exports[symbol] = chosen + rva;

  if (const auto& tls = image.tls()) {
    // Implicit TLS for the one thread: a block from the template, its
    // index in the module's index variable.
    const GuestAddr array = process.tlsBlockArray();
    // Takes the first zero slot in the 64-entry TLS block array as this module's index.
    std::uint32_t index = 0;
    while (machine.readU32(array + 4 * index) != 0) {
      if (++index == 64) throw PeError("no TLS index left for " + module.name);
    }
    const std::uint32_t templateSize = tls->templateEndRva - tls->templateStartRva;
    const std::uint32_t blockSize = templateSize + tls->zeroFill;
    // Allocates at least 4 bytes; the template is copied from the relocated bytes, and the
    // zero-fill tail stays zero.
    const GuestAddr block = process.heapAllocate(std::max<std::uint32_t>(blockSize, 4));
    if (block == 0) throw PeError("guest heap full");
    std::vector<std::uint8_t> data(blockSize, 0);
    std::copy_n(bytes.begin() + tls->templateStartRva, templateSize, data.begin());
    machine.write(block, data);
    machine.writeU32(array + 4 * index, block);
    // The index goes into the module's index variable in guest memory, which is already mapped.
    if (tls->indexRva != 0) machine.writeU32(chosen + tls->indexRva, index);
    if (tls->callbacksRva != 0) {
      // The callback array is read from mapped guest memory up to its zero terminator.
      for (GuestAddr slot = chosen + tls->callbacksRva;; slot += 4) {
        const GuestAddr callback = machine.readU32(slot);
        if (callback == 0) break;
        module.tlsCallbacks.push_back(callback);
      }
    }
  }

  // The Process gets its own record of name, range and exports.
  process.addModule(ModuleRecord{module.name, module.base, module.size, module.exports});
  return module;
}

namespace {

// TLS callbacks get the same stdcall arguments (module base, reason, 0) before the entry point,
// and their return values are ignored; the result is the entry point's non-zero EAX.
bool notify(Process& process, const LoadedModule& module, std::uint32_t reason) {
  for (GuestAddr callback : module.tlsCallbacks) process.call(callback, CallConv::Stdcall, {module.base, reason, 0});
  if (module.entry == 0) return true;
  return process.call(module.entry, CallConv::Stdcall, {module.base, reason, 0}).eax != 0;
}

}  // namespace

// A module that refuses attach is sent detach before false is returned.
bool attachModule(Process& process, const LoadedModule& module) {
  if (notify(process, module, kDllProcessAttach)) return true;
  notify(process, module, kDllProcessDetach);
  return false;
}

bool detachModule(Process& process, const LoadedModule& module) { return notify(process, module, kDllProcessDetach); }

}  // namespace povcam::emu
