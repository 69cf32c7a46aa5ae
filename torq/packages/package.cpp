/*
 * Builds, reads and writes .trq packages. A Package is a kind tag, a game tag and a list of tagged
 * byte records. write_records lays these out as the two header tags followed by tag, length and
 * payload for each record, and write_package compresses that stream. parse_package reverses the
 * steps: it decompresses, then walks the records with parse_records. Lookups by tag scan the
 * record list, and repeated tags are all kept: last and text give the final record, while all
 * gives every record in order.
 */
#include "torq/packages/package.h"

#include <limits>

#include "basics/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/packages/compression.h"

namespace torq {

const char* const kNotCarOrWeaponMessage = "this is not a car or weapon package, please upgrade TORQ to newer version.";

// Takes the low byte first, the order make_tag packs them in, so tag_name(make_tag("CARM")) gives
// "CARM" again; bytes outside printable ASCII and backslashes are escaped.
std::string tag_name(std::uint32_t tag) {
  std::string chars;
  for (int i = 0; i < 4; ++i) chars += static_cast<char>(tag >> (8 * i));
  return escape_bytes(chars, {.high_bytes = true, .backslash = true});
}

// Only these tags are held to kMaxTextPayload when written; MODL, TEXD, COLL and unknown tags are
// bound only by the 32-bit length field.
bool is_text_tag(std::uint32_t tag) {
  using namespace tags;
  return tag == kIDEL || tag == kCFGL || tag == kCFG2 || tag == kCOLR || tag == kCMOD || tag == kTEXT;
}

// A payload "abc\0d" reads as "abc"; with no zero byte the whole payload is returned.
std::string PackageRecord::text() const {
  std::size_t len = 0;
  while (len < bytes.size() && bytes[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(bytes.data()), len);
}

// Copies the characters only, with no terminator, so the payload length equals the text length.
PackageRecord PackageRecord::from_text(std::uint32_t tag, std::string_view text) {
  PackageRecord record;
  record.tag = tag;
  record.bytes.assign(text.begin(), text.end());
  return record;
}

// Walks backwards so that, among repeated tags, the one stored last is found first.
const PackageRecord* Package::last(std::uint32_t tag) const {
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    if (it->tag == tag) return &*it;
  return nullptr;
}

std::string Package::text(std::uint32_t tag) const {
  const PackageRecord* record = last(tag);
  return record ? record->text() : std::string();
}

// The pointers point into records and become invalid if records later grows and reallocates.
std::vector<const PackageRecord*> Package::all(std::uint32_t tag) const {
  std::vector<const PackageRecord*> out;
  for (const auto& record : records)
    if (record.tag == tag) out.push_back(&record);
  return out;
}

void Package::add(std::uint32_t tag, std::vector<std::uint8_t> bytes) {
  records.push_back(PackageRecord{tag, std::move(bytes)});
}

void Package::add_text(std::uint32_t tag, std::string_view text) {
  records.push_back(PackageRecord::from_text(tag, text));
}

namespace {

[[noreturn]] void damaged(const std::string& what) {
  throw PackageError(PackageError::Kind::Damaged, "damaged package: " + what);
}

}  // namespace

// The kind is checked before the game tag is read, so a stream with a wrong first tag reports
// NotCarOrWeapon even if it ends right there.
Package parse_records(std::span<const std::uint8_t> stream) {
  basics::ByteReader reader(stream);
  Package package;
  const auto kind = reader.u32();
  if (!kind) damaged("the data ends inside the kind tag");
  if (*kind != tags::kCARM && *kind != tags::kWMOD)
    throw PackageError(PackageError::Kind::NotCarOrWeapon, kNotCarOrWeaponMessage);
  package.kind = *kind;
  const auto game = reader.u32();
  if (!game) damaged("the data ends inside the game tag");
  package.game = *game;

  // Each record needs a full eight-byte header; a stream ending partway through one throws, naming
  // the offset where that record starts.
  while (!reader.at_end()) {
    const std::size_t offset = reader.pos();
    const auto tag = reader.u32();
    const auto length = reader.u32();
    if (!tag || !length) damaged("the data ends inside the record header at offset " + std::to_string(offset));
    // The length is taken as stored; when fewer bytes remain the error names the tag, the offset
    // and the claimed length. A length of 0 is accepted and gives an empty record.
    const auto payload = reader.bytes(*length);
    if (!payload)
      damaged("record " + tag_name(*tag) + " at offset " + std::to_string(offset) + " claims " +
              std::to_string(*length) + " bytes but only " + std::to_string(reader.remaining()) + " remain");
    package.records.push_back(PackageRecord{*tag, {payload->begin(), payload->end()}});
  }
  return package;
}

// Any throw happens while the buffer is still local, so a refused package never reaches
// compression or a file.
std::vector<std::uint8_t> write_records(const Package& package) {
  basics::ByteWriter writer;
  writer.u32(package.kind);
  writer.u32(package.game);
  for (const auto& record : package.records) {
    // The size of the stored bytes is checked, not text(): a 2048-byte TEXT payload throws even if
    // it holds a zero byte, while 2047 bytes pass.
    if (is_text_tag(record.tag) && record.bytes.size() > kMaxTextPayload)
      throw PackageError(PackageError::Kind::TextTooLong,
                         "the " + tag_name(record.tag) + " text is " + std::to_string(record.bytes.size()) +
                             " bytes long; a package text holds at most " + std::to_string(kMaxTextPayload) + " bytes");
    // The length field holds 32 bits, so a larger payload could not be stored.
    if (static_cast<std::uint64_t>(record.bytes.size()) > std::numeric_limits<std::uint32_t>::max())
      throw PackageError(PackageError::Kind::TooLarge, "the " + tag_name(record.tag) + " record is larger than 4 GiB");
    writer.u32(record.tag);
    writer.u32(static_cast<std::uint32_t>(record.bytes.size()));
    writer.raw(record.bytes);
  }
  return writer.take();
}

Package parse_package(std::span<const std::uint8_t> file_bytes) {
  const auto stream = decompress_bytes(file_bytes);
  return parse_records(stream);
}

std::vector<std::uint8_t> write_package(const Package& package) {
  auto stream = write_records(package);
  // Compresses the stream in place, and the compressed buffer is what gets returned.
  compressstream(stream);
  return stream;
}

Package read_package_file(const fs::path& path) { return parse_package(read_file(path)); }

void write_package_file(const fs::path& path, const Package& package) {
  // Serializing and compressing finish before write_file_atomic is called, so a PackageError never
  // touches the target path.
  write_file_atomic(path, write_package(package));
}

}  // namespace torq
