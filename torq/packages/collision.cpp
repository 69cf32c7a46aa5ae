/*
 * Puts collision data into game model files in two ways. merge_collision walks the children of the
 * clump at the start of a DFF buffer and cuts the buffer at the first extension child, or at the
 * clump's end. It then appends a new extension chunk wrapping a collision chunk that holds the COL
 * bytes, and patches the clump's size. splice_collision instead walks the COLL records of
 * vehicles.col, finds the one whose name matches the new file's first record ignoring case, and
 * swaps that record out. mergecoll and splicecoll do the file reading and writing; the pure
 * functions report problems in their results instead of throwing.
 */
#include "torq/packages/collision.h"

#include <cstring>
#include <limits>

#include "torq/core/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"

namespace torq {

namespace {

// Each chunk header is three 32-bit words, in the order these functions write them: type, size,
// version.
constexpr std::size_t kChunkHeader = 12;
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Builds a result with merged left false and only the reason filled in.
MergeResult refuse(std::string problem) {
  MergeResult result;
  result.problem = std::move(problem);
  return result;
}

// Checks the four-byte tag without reading past a short buffer.
bool starts_with_coll(std::span<const std::uint8_t> data) {
  return data.size() >= 4 && std::memcmp(data.data(), "COLL", 4) == 0;
}


}  // namespace

MergeResult merge_collision(std::span<const std::uint8_t> dff, std::span<const std::uint8_t> col) {
  ByteReader reader(dff);
  const auto type = reader.u32();
  const auto clump_size = reader.u32();
  const auto version = reader.u32();
  // Any of the three header words missing means the buffer holds fewer than 12 bytes.
  if (!type || !clump_size || !version || *type != kRwClump)
    return refuse("no clump at offset 0");

  // Some writers count the clump header in its size; a clump that claims
  // more than the file holds is taken to end with the file.
  const std::size_t clump_end = static_cast<std::size_t>(
      std::min<std::uint64_t>(kChunkHeader + std::uint64_t{*clump_size}, dff.size()));
  // The cut defaults to the clump's end, so a clump with no extension child is kept whole. Any
  // bytes after the clump are not copied.
  std::size_t cut = clump_end;
  std::size_t pos = kChunkHeader;
  while (pos < clump_end) {
    // Fewer than 12 bytes left cannot hold a child header. Refusing here keeps the two unchecked
    // reads below inside the buffer.
    if (clump_end - pos < kChunkHeader)
      return refuse("chunk header at offset " + std::to_string(pos) +
                    " runs past the end of the clump");
    reader.seek(pos);
    const std::uint32_t child_type = *reader.u32();
    const std::uint32_t child_size = *reader.u32();
    // The cut lands on the first extension child, so it and everything after it are replaced by
    // the new extension.
    if (child_type == kRwExtension) {
      cut = pos;
      break;
    }
    // Comparing against the space left avoids overflowing pos plus size. For example, at pos 12
    // with clump_end 100, a child may claim at most 76 bytes.
    if (child_size > clump_end - pos - kChunkHeader)
      return refuse("chunk at offset " + std::to_string(pos) + " claims " +
                    std::to_string(child_size) + " bytes, past the end of the clump");
    pos += kChunkHeader + child_size;
  }

  const std::uint64_t new_length = std::uint64_t{cut} + 2 * kChunkHeader + col.size();
  // Both new size words must fit in 32 bits. The extension's size is the COL length plus the
  // collision header; the clump's size is the whole output minus its own header.
  if (col.size() + kChunkHeader > kU32Max || new_length - kChunkHeader > kU32Max)
    return refuse("the result would exceed 4 GiB");

  ByteWriter writer;
  // The kept prefix includes the original clump header, whose size word stays stale until patched
  // below.
  writer.raw(dff.first(cut));
  writer.u32(kRwExtension);
  writer.u32(static_cast<std::uint32_t>(col.size() + kChunkHeader));
  // Both new headers copy the clump's version word.
  writer.u32(*version);
  writer.u32(kRwCollision);
  writer.u32(static_cast<std::uint32_t>(col.size()));
  writer.u32(*version);
  writer.raw(col);
  // Offset 4 is the clump's size word, set to the output length minus its header. For example, a
  // 100-byte cut plus 24 header bytes plus 40 COL bytes makes 164 bytes, giving 152.
  writer.patch_u32(4, static_cast<std::uint32_t>(writer.size() - kChunkHeader));

  MergeResult result;
  result.merged = true;
  result.bytes = writer.take();
  return result;
}

// Returns false and leaves the DFF untouched when the merge is refused. An empty log just skips
// the message.
bool mergecoll(const fs::path& dff, const fs::path& col, const LogSink& log) {
  const auto dff_bytes = read_file(dff);
  const auto col_bytes = read_file(col);
  auto result = merge_collision(dff_bytes, col_bytes);
  if (!result.merged) {
    if (log)
      log(" >> " + dff.filename().string() + " is not a valid DFF model (" + result.problem +
          "), collision not merged");
    return false;
  }
  write_file_atomic(dff, result.bytes);
  return true;
}

// The name field starts after the 4-byte tag and the 4-byte size. A record too short for those
// gives "", and at most kColNameField bytes are read, fewer if the record ends sooner.
std::string col_record_name(std::span<const std::uint8_t> record) {
  ByteReader reader(record);
  if (!reader.skip(8)) return {};
  const std::size_t n = std::min(kColNameField, reader.remaining());
  return reader.fixed_string(n).value_or(std::string());
}

// Trimming and lower-casing let padded or differently cased names compare equal.
std::string col_name_key(std::span<const std::uint8_t> record) {
  return ascii_lower(trim_blanks(col_record_name(record)));
}

SpliceResult splice_collision(std::span<const std::uint8_t> vehicles,
                              std::span<const std::uint8_t> col) {
  SpliceResult result;
  // Rejects input too short to be a collision file or not tagged COLL.
  if (col.size() < kMinColFile || !starts_with_coll(col)) {
    result.outcome = SpliceResult::Outcome::NotCollision;
    return result;
  }
  ByteReader col_reader(col);
  col_reader.skip(4);
  // A record's size word counts the bytes after its 8-byte tag and size, so the record spans size
  // + 8 bytes. The sum is kept in 64 bits so that a huge size cannot wrap.
  const std::uint64_t new_size = std::uint64_t{*col_reader.u32()} + 8;
  result.name = col_record_name(col);
  if (new_size > col.size()) {
    result.outcome = SpliceResult::Outcome::BadNewRecord;
    return result;
  }
  // Only the first record of the new file is spliced; any further records in it are ignored.
  const auto new_record = col.first(static_cast<std::size_t>(new_size));
  const std::string wanted = ascii_lower(result.name);

  // NotFound stands unless a match turns up. With an empty target, as in splicecoll's first call,
  // the loop never runs, and NotFound then means the new file passed its checks.
  result.outcome = SpliceResult::Outcome::NotFound;
  ByteReader reader(vehicles);
  std::uint64_t pos = 0;
  while (pos < vehicles.size()) {
    reader.seek(static_cast<std::size_t>(pos));
    // The walk stops at a tail too short for a header and name, or at bytes not tagged COLL,
    // leaving NotFound.
    if (!reader.can_read(8 + kColNameField) || !starts_with_coll(reader.rest())) break;
    reader.skip(4);
    const std::uint64_t size = *reader.u32();
    if (col_name_key(vehicles.subspan(static_cast<std::size_t>(pos))) == wanted) {
      // A matching record that runs past the file is reported as BadTarget with its offset, and
      // nothing is built.
      const std::uint64_t end = pos + 8 + size;
      if (end > vehicles.size()) {
        result.outcome = SpliceResult::Outcome::BadTarget;
        result.offset = static_cast<std::size_t>(pos);
        return result;
      }
      ByteWriter writer;
      // The output is the bytes before the match, then the new record, then the bytes after the
      // old record; the two records may differ in length.
      writer.raw(vehicles.first(static_cast<std::size_t>(pos)));
      writer.raw(new_record);
      writer.raw(vehicles.subspan(static_cast<std::size_t>(end)));
      result.outcome = SpliceResult::Outcome::Replaced;
      result.offset = static_cast<std::size_t>(pos);
      result.bytes = writer.take();
      return result;
    }
    // Records lie end to end. An oversized record pushes pos past the end, which ends the loop.
    pos += 8 + size;
  }
  return result;
}

SpliceResult splicecoll(const GameFolder& game, const fs::path& col, const LogSink& log) {
  const auto col_bytes = read_file(col);
  // The new record is checked before the game's file is touched.
  auto result = splice_collision({}, col_bytes);
  // Any outcome other than NotFound here is a problem with the new file itself, returned before
  // vehicles.col is read.
  if (result.outcome != SpliceResult::Outcome::NotFound) return result;

  const fs::path target = game.resolve("\\models\\coll\\vehicles.col");
  const auto vehicles = read_file(target);
  result = splice_collision(vehicles, col_bytes);
  // Only a replacement is written back; NotFound and BadTarget leave vehicles.col unchanged.
  if (result.outcome != SpliceResult::Outcome::Replaced) return result;
  if (log)
    log(" >> found Collision object " + result.name + " at " + std::to_string(result.offset));
  write_file_atomic(target, result.bytes);
  return result;
}

std::string describe(const SpliceResult& result) {
  using O = SpliceResult::Outcome;
  switch (result.outcome) {
    case O::Replaced:
      return "collision object " + result.name + " replaced at " + std::to_string(result.offset);
    case O::NotCollision:
      return "not a collision file: shorter than 32 bytes or not starting with \"COLL\"";
    case O::BadNewRecord:
      return "damaged collision file: its first record runs past the end of the file";
    case O::NotFound:
      return "collision object " + result.name + " is not in vehicles.col; nothing changed";
    case O::BadTarget:
      return "vehicles.col is damaged: the record of " + result.name + " at " +
             std::to_string(result.offset) + " runs past the end of the file; nothing changed";
  }
  // Reached only by an outcome outside the listed cases; it keeps every path returning a value.
  return {};
}

}  // namespace torq
