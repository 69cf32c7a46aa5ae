// The .trq package: a kind tag, a game tag and tagged records, stored
// compressed (see compression.h).
//
// Layout of the record stream after decompression:
//   kind tag (4 bytes, "CARM" or "WMOD"), game tag (4 bytes),
//   then records back to back up to the end: tag (4), length L (4), L bytes.
// Tags are four ASCII characters; as little-endian integers "CARM" is
// 0x4D524143.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "torq/packages/package_error.h"

namespace torq {

namespace fs = std::filesystem;

constexpr std::uint32_t make_tag(const char (&text)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

namespace tags {
inline constexpr std::uint32_t kCARM = make_tag("CARM");  // vehicle package
inline constexpr std::uint32_t kWMOD = make_tag("WMOD");  // weapon package
inline constexpr std::uint32_t kGTA3 = make_tag("GTA3");
inline constexpr std::uint32_t kGTSA = make_tag("GTSA");
inline constexpr std::uint32_t kGTVC = make_tag("GTVC");
inline constexpr std::uint32_t kIDEL = make_tag("IDEL");  // IDE definition line
inline constexpr std::uint32_t kCFGL = make_tag("CFGL");  // handling.cfg line
inline constexpr std::uint32_t kCFG2 = make_tag("CFG2");  // special handling line
inline constexpr std::uint32_t kCOLR = make_tag("COLR");  // carcols.dat line
inline constexpr std::uint32_t kCMOD = make_tag("CMOD");  // carmods.dat line
inline constexpr std::uint32_t kTEXT = make_tag("TEXT");  // description, CR LF lines
inline constexpr std::uint32_t kMODL = make_tag("MODL");  // whole DFF file
inline constexpr std::uint32_t kTEXD = make_tag("TEXD");  // whole TXD file
inline constexpr std::uint32_t kCOLL = make_tag("COLL");  // one whole COL record
}  // namespace tags

// Text payloads are at most this long (the readers of other programs use
// fixed buffers of 2048 bytes with a terminator).
inline constexpr std::size_t kMaxTextPayload = 2047;

// Shown when the first tag is neither "CARM" nor "WMOD".
extern const char* const kNotCarOrWeaponMessage;

// The four characters of a tag; bytes outside printable ASCII as "\xNN".
std::string tag_name(std::uint32_t tag);
// True for IDEL, CFGL, CFG2, COLR, CMOD and TEXT.
bool is_text_tag(std::uint32_t tag);

struct PackageRecord {
  std::uint32_t tag = 0;
  std::vector<std::uint8_t> bytes;

  // The payload as text: up to its first zero byte.
  std::string text() const;
  static PackageRecord from_text(std::uint32_t tag, std::string_view text);
};

struct Package {
  std::uint32_t kind = tags::kCARM;
  std::uint32_t game = tags::kGTA3;
  std::vector<PackageRecord> records;  // in stream order, repeats kept

  // The last record with this tag (text records: the last one wins), or
  // nullptr when there is none.
  const PackageRecord* last(std::uint32_t tag) const;
  // Text of the last record with this tag; "" when there is none.
  std::string text(std::uint32_t tag) const;
  bool has(std::uint32_t tag) const { return last(tag) != nullptr; }
  // Every record with this tag, in order (MODL, TEXD and COLL are each
  // written out in turn by the installer).
  std::vector<const PackageRecord*> all(std::uint32_t tag) const;

  void add(std::uint32_t tag, std::vector<std::uint8_t> bytes);
  void add_text(std::uint32_t tag, std::string_view text);
};

// Reads the decompressed record stream. Throws PackageError: NotCarOrWeapon
// (kNotCarOrWeaponMessage) when the first tag is neither "CARM" nor "WMOD",
// Damaged ("damaged package: ...") when the stream ends inside a tag or a
// record header, or a record's length runs past the end. Nothing past the
// end of `stream` is read. Unknown tags are kept as records; the caller
// skips what it does not know.
Package parse_records(std::span<const std::uint8_t> stream);

// Writes the record stream (uncompressed). Throws PackageError TextTooLong
// when a text record is longer than kMaxTextPayload: a cut line would
// install a wrong definition.
std::vector<std::uint8_t> write_records(const Package& package);

// Whole package files: compressed envelope around the record stream.
// parse_package throws ZlibError (does not inflate) or PackageError.
Package parse_package(std::span<const std::uint8_t> file_bytes);
std::vector<std::uint8_t> write_package(const Package& package);

// File helpers; writing goes through a temporary file and rename, so an
// existing package is never left half-written. FileError on I/O failure.
Package read_package_file(const fs::path& path);
void write_package_file(const fs::path& path, const Package& package);

}  // namespace torq
