/*
 * Reads and edits COL record streams and DFF clumps at the byte level, without interpreting the
 * collision data. walk_col_records steps from record to record by each stored size and hands every
 * span to a callback. col_record_name and col_name_key read one record's name field.
 * splice_collision uses the walk and the key to find the vehicles.col record to replace.
 * merge_collision rebuilds a DFF clump so that it ends in an Extension holding the collision
 * bytes. describe turns a SpliceResult into a message.
 */
#include "torq/formats/collision.h"

#include <algorithm>
#include <limits>

#include "basics/byte_reader.h"
#include "torq/core/text.h"
#include "torq/formats/renderware.h"

namespace torq {

namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// A refused merge has merged false and no bytes; only problem is set.
MergeResult refuse(std::string problem) {
  MergeResult result;
  result.problem = std::move(problem);
  return result;
}

bool starts_with_coll(std::span<const std::uint8_t> data) {
  return data.size() >= kColRecordMagic.size() &&
         std::equal(kColRecordMagic.begin(), kColRecordMagic.end(), data.begin());
}

}  // namespace

void walk_col_records(std::span<const std::uint8_t> file,
                      const std::function<bool(const ColRecordSpan& record)>& visit) {
  // pos is 64-bit because record.end may lie past the file; the loop test then ends the walk.
  std::uint64_t pos = 0;
  while (pos < file.size()) {
    basics::ByteReader reader(file.subspan(static_cast<std::size_t>(pos)));
    // Fewer than four bytes left, or bytes other than "COLL", end the walk.
    if (!starts_with_coll(reader.rest()) || !reader.skip(kColRecordMagic.size())) return;
    const auto size = reader.u32();
    if (!size) return;
    // A record at offset 0 with stored size 100 ends at 108.
    const ColRecordSpan record{static_cast<std::size_t>(pos), pos + kColRecordHeader + *size};
    if (!visit(record)) return;
    pos = record.end;
  }
}

std::string col_record_name(std::span<const std::uint8_t> record) {
  basics::ByteReader reader(record);
  if (!reader.skip(kColRecordHeader)) return {};
  // The name field is clamped to the bytes left, so a cut record yields whatever part of the name
  // it holds.
  const std::size_t n = std::min(kColNameField, reader.remaining());
  return reader.fixed_string(n).value_or(std::string());
}

std::string col_name_key(std::span<const std::uint8_t> record) {
  // A name field " CAR1 " gives the key "car1".
  return ascii_lower(trim_blanks(col_record_name(record)));
}

MergeResult merge_collision(std::span<const std::uint8_t> dff, std::span<const std::uint8_t> col) {
  basics::ByteReader reader(dff);
  const auto clump = rw::read_chunk_header(reader);
  if (!clump || clump->type != rw::kClump) return refuse("no clump at offset 0");

  // Some writers count the clump header in its size; a clump that claims
  // more than the file holds is taken to end with the file.
  const std::size_t clump_end =
      static_cast<std::size_t>(std::min<std::uint64_t>(rw::kChunkHeaderSize + std::uint64_t{clump->size}, dff.size()));
  // With no Extension among the children, cut stays at the clump end and the new Extension follows
  // the last child.
  std::size_t cut = clump_end;
  std::size_t pos = rw::kChunkHeaderSize;
  while (pos < clump_end) {
    // This guarantees a whole header is left, so the dereference below always has one to read.
    if (clump_end - pos < rw::kChunkHeaderSize)
      return refuse("chunk header at offset " + std::to_string(pos) + " runs past the end of the clump");
    reader.seek(pos);
    const rw::ChunkHeader child = *rw::read_chunk_header(reader);
    if (child.type == rw::kExtension) {
      // The Extension and everything after it are dropped.
      cut = pos;
      break;
    }
    // The bound is written as a subtraction so that a huge size cannot overflow pos.
    if (child.size > clump_end - pos - rw::kChunkHeaderSize)
      return refuse("chunk at offset " + std::to_string(pos) + " claims " + std::to_string(child.size) +
                    " bytes, past the end of the clump");
    pos += rw::kChunkHeaderSize + child.size;
  }

  // The kept bytes, plus the Extension and Collision Model headers, plus the COL bytes.
  const std::uint64_t new_length = std::uint64_t{cut} + 2 * rw::kChunkHeaderSize + col.size();
  // The Extension's size (COL plus one header) and the clump's size (everything after its header)
  // must both fit the 32-bit size fields.
  if (col.size() + rw::kChunkHeaderSize > kU32Max || new_length - rw::kChunkHeaderSize > kU32Max)
    return refuse("the result would exceed 4 GiB");

  basics::ByteWriter writer;
  // Any bytes after the clump in the DFF are not copied.
  writer.raw(dff.first(cut));
  rw::write_chunk_header(writer, rw::kExtension, static_cast<std::uint32_t>(col.size() + rw::kChunkHeaderSize),
                         clump->stamp);
  rw::write_chunk_header(writer, rw::kCollisionModel, static_cast<std::uint32_t>(col.size()), clump->stamp);
  writer.raw(col);
  // Offset 4 is the size field of the clump header at the start. It now counts everything after
  // that header.
  writer.patch_u32(4, static_cast<std::uint32_t>(writer.size() - rw::kChunkHeaderSize));

  MergeResult result;
  result.merged = true;
  result.bytes = writer.take();
  return result;
}

SpliceResult splice_collision(std::span<const std::uint8_t> vehicles, std::span<const std::uint8_t> col) {
  SpliceResult result;
  if (col.size() < kMinColFile || !starts_with_coll(col)) {
    result.outcome = SpliceResult::Outcome::NotCollision;
    return result;
  }
  basics::ByteReader col_reader(col);
  // The length check above guarantees the magic and the size can be read, so neither result is
  // checked.
  col_reader.skip(kColRecordMagic.size());
  const std::uint64_t new_size = std::uint64_t{*col_reader.u32()} + kColRecordHeader;
  result.name = col_record_name(col);
  // name is already set, so the message can name the record.
  if (new_size > col.size()) {
    result.outcome = SpliceResult::Outcome::BadNewRecord;
    return result;
  }
  const auto new_record = col.first(static_cast<std::size_t>(new_size));
  // Only the new name is folded, not trimmed, so a new name with a trailing space never matches a
  // trimmed stored key.
  const std::string wanted = ascii_lower(result.name);

  result.outcome = SpliceResult::Outcome::NotFound;
  walk_col_records(vehicles, [&](const ColRecordSpan& record) {
    // A record without its whole name field ends the walk.
    if (vehicles.size() - record.offset < kColRecordHeader + kColNameField) return false;
    // Returning false after the first match means only that record is replaced.
    if (col_name_key(vehicles.subspan(record.offset)) != wanted) return true;
    result.offset = record.offset;
    if (record.end > vehicles.size()) {
      result.outcome = SpliceResult::Outcome::BadTarget;
      return false;
    }
    basics::ByteWriter writer;
    writer.raw(vehicles.first(record.offset));
    writer.raw(new_record);
    // The new record may differ in length from the old one, so every later record moves.
    writer.raw(vehicles.subspan(static_cast<std::size_t>(record.end)));
    result.outcome = SpliceResult::Outcome::Replaced;
    result.bytes = writer.take();
    return false;
  });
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
      return "vehicles.col is damaged: the record of " + result.name + " at " + std::to_string(result.offset) +
             " runs past the end of the file; nothing changed";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

}  // namespace torq
