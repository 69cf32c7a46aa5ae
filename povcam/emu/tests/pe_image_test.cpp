// The PE reader against the test DLL, whole and damaged: a damaged image is
// refused with PeError, never read out of bounds.

#include "../pe_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace povcam::emu {
namespace {

// Reads the whole fixture DLL named by the build macro; a file that cannot be opened gives an
// empty vector.
std::vector<std::uint8_t> fixtureBytes() {
  std::ifstream in(POVCAM_EMU_FIXTURE_DLL, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian 32-bit read, the byte order PE headers use. There is no bounds check, so callers
// must pass offsets inside the vector.
std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
         (std::uint32_t{bytes[at + 3]} << 24);
}

// Little-endian store, the inverse of read32, used to plant damaged header fields.
void write32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(PeImage, ReadsTheTestDll) {
  const PeImage image = PeImage::parse(fixtureBytes());
  EXPECT_TRUE(image.isDll());
  EXPECT_TRUE(image.relocatable());
  EXPECT_FALSE(image.relocations().empty());
  EXPECT_TRUE(image.tls());
  EXPECT_TRUE(image.exports().count("fixture_events"));
  EXPECT_TRUE(image.exports().count("fixture_exception"));
  bool virtualProtect = false;
  bool iob = false;
  // _iob names a variable rather than a function, so the import list is expected to hold data
  // imports too.
  for (const PeImport& import : image.imports()) {
    virtualProtect |= import.dll == "KERNEL32.dll" && import.name == "VirtualProtect";
    iob |= import.dll == "msvcrt.dll" && import.name == "_iob";
  }
  EXPECT_TRUE(virtualProtect);
  EXPECT_TRUE(iob);
  // Code is read and execute, the headers read-only, data read and write.
  const auto protectionOf = [&image](const char* name) {
    for (const PeSection& s : image.sections()) {
      if (s.name == name) return image.protectionAt(s.virtualAddress);
    }
    // A section that is not found yields 0, which matches no expected protection, so its check
    // fails.
    return 0u;
  };
  EXPECT_EQ(protectionOf(".text"), page::ExecuteRead);
  EXPECT_EQ(protectionOf(".data"), page::ReadWrite);
  EXPECT_EQ(protectionOf(".rdata"), page::ReadOnly);
  // RVA 0 lies in the headers, which are mapped read-only.
  EXPECT_EQ(image.protectionAt(0), page::ReadOnly);
}

// An unstripped image keeps its COFF symbols: a C symbol's RVA is the same
// whether it is found there or in the export table.
TEST(PeImage, FindsSymbolsOfTheSymbolTable) {
  const PeImage image = PeImage::parse(fixtureBytes());
  // At least ten exports, so the loop below compares a meaningful set.
  ASSERT_GE(image.exports().size(), 10u);
  for (const auto& [name, rva] : image.exports()) {
    // Each export, with a leading underscore added, must resolve in the COFF symbol table to the
    // same RVA.
    EXPECT_EQ(image.symbolRva("_" + name), rva) << name;
  }
  EXPECT_FALSE(image.symbolRva("_fixture_no_such_symbol"));
  EXPECT_FALSE(image.symbolRva("fixture_events")) << "C symbols carry the leading underscore";
  EXPECT_FALSE(image.symbolRva(""));

  // A stripped image (no symbol table) has none.
  std::vector<std::uint8_t> stripped = fixtureBytes();
  // Offset 0x3C of the DOS header holds the PE header's offset. The COFF file header follows the
  // 4-byte signature, so pe+12 is PointerToSymbolTable and pe+16 NumberOfSymbols; zeroing both
  // leaves no symbol table.
  const std::size_t pe = read32(stripped, 0x3C);
  write32(stripped, pe + 12, 0);
  write32(stripped, pe + 16, 0);
  EXPECT_FALSE(PeImage::parse(stripped).symbolRva("_fixture_events"));
}

TEST(PeImage, DamagedImagesAreRefused) {
  const std::vector<std::uint8_t> good = fixtureBytes();
  ASSERT_GT(good.size(), 0x400u);
  const std::size_t pe = read32(good, 0x3C);
  // The optional header starts after the 4-byte signature and the 20-byte file header.
  const std::size_t optional = pe + 24;
  // The section table follows the optional header, whose size is the 16-bit SizeOfOptionalHeader
  // at pe+20.
  const std::size_t sections = optional + (good[pe + 20] | (good[pe + 21] << 8));
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  // Offsets follow the PE32 layout. In the optional header, +16 is the entry point, +28 the image
  // base, +56 SizeOfImage, and +96 begins the 8-byte data directories, with imports at +8 and base
  // relocations at +40. In a section header, +12 is the RVA and +20 the file offset of its data.
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"only the DOS header", [](auto& b) { b.resize(64); }},
      {"cut inside the section table", [sections](auto& b) { b.resize(sections + 20); }},
      {"cut in half", [](auto& b) { b.resize(b.size() / 2); }},
      {"no MZ", [](auto& b) { b[0] = 'X'; }},
      {"PE header offset past the end", [](auto& b) { write32(b, 0x3C, 0x7FFFFFF0); }},
      {"no PE signature", [pe](auto& b) { b[pe] = 'X'; }},
      {"64-bit machine",
       [pe](auto& b) {
         // The Machine field at pe+4 becomes 0x8664, the x64 machine type.
         b[pe + 4] = 0x64;
         b[pe + 5] = 0x86;
       }},
      {"PE32+ optional header",
       [optional](auto& b) {
         // Optional-header magic 0x020B marks PE32+, the 64-bit layout.
         b[optional] = 0x0B;
         b[optional + 1] = 0x02;
       }},
      {"image size zero", [optional](auto& b) { write32(b, optional + 56, 0); }},
      {"image base not aligned", [optional](auto& b) { write32(b, optional + 28, 0x10001000); }},
      {"section data past the file", [sections](auto& b) { write32(b, sections + 20, 0x7FFFFF00); }},
      {"section outside the image", [sections](auto& b) { write32(b, sections + 12, 0x7FFF0000); }},
      {"entry outside the image", [optional](auto& b) { write32(b, optional + 16, 0x7FFFFFF0); }},
      {"import table outside the image", [optional](auto& b) { write32(b, optional + 96 + 8, 0x7FFFFFF0); }},
      {"relocation table outside the image", [optional](auto& b) { write32(b, optional + 96 + 40, 0x7FFFFFF0); }},
      {"symbol table past the end", [pe](auto& b) { write32(b, pe + 12, static_cast<std::uint32_t>(b.size() - 20)); }},
      {"symbol count past the end", [pe](auto& b) { write32(b, pe + 16, 0x10000000); }},
  };
  // Each case damages a fresh copy of the good image, so one damage never leaks into the next
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_THROW(PeImage::parse(bytes), PeError);
  }
}

}  // namespace
}  // namespace povcam::emu
