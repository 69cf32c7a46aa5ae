/*
 * Turns raw directory bytes of both layouts into checked entries plus warning lines. Each 32-byte
 * record goes through parse_record. A Checker then drops every record whose name is not text,
 * whose data runs past the rounded-up data size, or whose data starts inside the directory, and
 * keeps the rest in slot order. The version 2 walk reads records in chunks through a
 * caller-supplied reader and stops once a record would overlap the lowest data start seen so far.
 * The version 1 scan gets its whole directory in memory and passes a directory end of zero.
 */
#include "torq/archive/img_directory.h"

#include <algorithm>
#include <limits>

#include "basics/byte_reader.h"
#include "torq/core/text.h"

namespace torq::img {

namespace {

// Records fetched per read while walking a version 2 directory.
constexpr std::uint64_t kChunkRecords = 1024;
// Skipped records named one by one; the rest are counted.
constexpr std::size_t kMaxDetailedWarnings = 20;

// Names may hold any byte; warnings show control and high bytes escaped.
std::string printable(const std::string& name) { return escape_bytes(name, {.high_bytes = true}); }

// Short input leaves the missing numbers zero and the name empty, because every read falls back
// through value_or. The raw bytes are kept in record as well, so callers can see the record
// exactly as stored.
Entry parse_record(std::span<const std::uint8_t> bytes, Layout layout, std::size_t slot) {
  basics::ByteReader r(bytes);
  Entry e;
  e.slot = slot;
  e.offset = r.u32().value_or(0);
  if (layout == Layout::v1) {
    e.size = r.u32().value_or(0);
  } else {
    e.size = r.u16().value_or(0);
    e.archive_size = r.u16().value_or(0);
  }
  e.name = r.fixed_string(kNameFieldSize).value_or(std::string());
  // Copies at most the record's own size, so a longer span cannot overrun it.
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), e.record.size()), e.record.begin());
  return e;
}

// Applies the soundness rules to parsed entries and writes the outcome into the DirectoryScan it
// references. One Checker serves one scan, since skipped_ accumulates and finish() reports the
// total.
class Checker {
 public:
  // The limit is the data size rounded up to whole sectors, so a last entry whose final sector is
  // only partly present still passes: 5000 bytes give a limit of 6144.
  Checker(DirectoryScan& scan, std::uint64_t data_size, std::uint64_t dir_end)
      : scan_(scan), data_limit_(round_up_to_sector(data_size)), dir_end_(dir_end) {}

  // True when the entry is sound; otherwise records why it is skipped.
  bool keep(const Entry& e) {
    // Both bounds are computed in 64 bits. An offset of 0xFFFFFFFF times 2048 does not wrap, so a
    // huge offset lands past the limit instead of becoming a small one.
    const std::uint64_t start = std::uint64_t{e.offset} * kSectorSize;
    const std::uint64_t end = start + std::uint64_t{e.data_sectors()} * kSectorSize;
    if (plausible_name(e.name) && end <= data_limit_ && start >= dir_end_) return true;
    std::string why;
    // Only the first failing rule is named, checked in the order name, end, start.
    if (!plausible_name(e.name))
      why = "its name is not text";
    else if (end > data_limit_)
      why = "its data (sectors " + std::to_string(e.offset) + " to " +
            std::to_string(std::uint64_t{e.offset} + e.data_sectors()) + ") lies past the end of the data (" +
            std::to_string(data_limit_ / kSectorSize) + " sectors)";
    else
      why = "its data starts inside the directory (sector " + std::to_string(e.offset) + ")";
    ++skipped_;
    // The first twenty skipped records get a line each; later ones only raise the count for
    // finish().
    if (skipped_ <= kMaxDetailedWarnings)
      scan_.warnings.push_back("record " + std::to_string(e.slot) + " (\"" + printable(e.name) + "\") skipped: " + why);
    return false;
  }

  // Moves the sound entries of `all` into the scan, in order.
  void keep_sound(std::vector<Entry>& all) {
    // Stable in-place compaction: each kept entry moves down to the next free position, so the
    // order is preserved without a second vector.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (keep(all[i])) {
        if (kept != i) all[kept] = std::move(all[i]);
        ++kept;
      }
    all.resize(kept);
    scan_.entries = std::move(all);
    finish();
  }

  // Adds the count of skipped records beyond the detailed ones.
  void finish() {
    // With 61 skipped records this adds one line: 41 more bad records skipped (61 in all).
    if (skipped_ > kMaxDetailedWarnings)
      scan_.warnings.push_back(std::to_string(skipped_ - kMaxDetailedWarnings) + " more bad records skipped (" +
                               std::to_string(skipped_) + " in all)");
  }

 private:
  DirectoryScan& scan_;
  std::uint64_t data_limit_;
  std::uint64_t dir_end_;
  std::size_t skipped_ = 0;
};

}  // namespace

// Bytes 0x80 and above pass, so Latin-1 names are accepted; only bytes below 0x20 and 0x7F fail.
bool plausible_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

DirectoryScan scan_v2_directory(const ReadAt& read_at, std::uint64_t file_size) {
  DirectoryScan scan;
  std::array<std::uint8_t, kV2HeaderSize> header{};
  // The size check comes first so that the subtraction below cannot underflow.
  if (file_size < kV2HeaderSize || !read_at(0, header)) throw ImgError("the version 2 header is cut short");
  basics::ByteReader hr(header);
  // The four magic bytes are skipped here without being checked.
  hr.skip(4);
  scan.stored_count = hr.u32().value_or(0);

  // Counts the whole records that fit after the header. For a 3-sector file, (6144 - 8) / 32 =
  // 191, so a claimed count of 100000 is walked only up to 191.
  const std::uint64_t room = (file_size - kV2HeaderSize) / kRecordSize;
  const std::uint64_t limit = std::min<std::uint64_t>(scan.stored_count, room);
  if (scan.stored_count > room)
    scan.warnings.push_back("the directory claims " + std::to_string(scan.stored_count) +
                            " entries but the file has room for " + std::to_string(room));

  // The directory cannot reach into entry data: stop at the first sector
  // that a sound-looking record points at.
  const std::uint64_t data_limit = round_up_to_sector(file_size);
  // Starts at the maximum so that nothing is cut until a sound record has been seen.
  std::uint64_t lowest_data = std::numeric_limits<std::uint64_t>::max();
  std::vector<Entry> candidates;
  std::vector<std::uint8_t> chunk;
  std::uint64_t slot = 0;
  bool cut = false;
  while (slot < limit && !cut) {
    // Each read takes at most 1024 records (32768 bytes), so a false count never makes one buffer
    // larger than that.
    const std::uint64_t n = std::min(kChunkRecords, limit - slot);
    chunk.assign(static_cast<std::size_t>(n * kRecordSize), 0);
    if (!read_at(kV2HeaderSize + slot * kRecordSize, chunk)) throw ImgError("the directory cannot be read");
    basics::ByteReader r(chunk);
    for (std::uint64_t k = 0; k < n; ++k, ++slot) {
      const std::uint64_t record_end = kV2HeaderSize + (slot + 1) * kRecordSize;
      // Checked before parsing, because a record whose bytes reach the lowest data start would be
      // read from entry data. With a sound record at sector 1 (byte 2048), slot 63 ends at 8 + 64
      // * 32 = 2056, so the walk stops after 63 records.
      if (record_end > lowest_data) {
        cut = true;
        break;
      }
      auto bytes = r.bytes(kRecordSize);
      if (!bytes) throw ImgError("the directory cannot be read");
      Entry e = parse_record(*bytes, Layout::v2, static_cast<std::size_t>(slot));
      const std::uint64_t start = std::uint64_t{e.offset} * kSectorSize;
      const std::uint64_t end = start + std::uint64_t{e.data_sectors()} * kSectorSize;
      // Only a record that passes the name and end checks, holds data and starts after its own
      // record may lower the cut point. Zero-filled records therefore cannot shorten the
      // directory.
      if (e.data_sectors() > 0 && end <= data_limit && start >= record_end && plausible_name(e.name))
        lowest_data = std::min(lowest_data, start);
      candidates.push_back(std::move(e));
    }
  }
  // slot is the first record not parsed, whether the walk ran to the limit or was cut.
  scan.slots_read = slot;
  if (cut)
    scan.warnings.push_back("the directory claims " + std::to_string(scan.stored_count) +
                            " entries but entry data starts after record " + std::to_string(slot) +
                            "; the rest are ignored");

  // The directory end here covers every record read, so an entry whose data starts before it is
  // skipped.
  Checker checker(scan, file_size, kV2HeaderSize + scan.slots_read * kRecordSize);
  checker.keep_sound(candidates);
  return scan;
}

DirectoryScan scan_v1_directory(std::span<const std::uint8_t> dir, std::uint64_t img_size) {
  DirectoryScan scan;
  const std::size_t n = dir.size() / kRecordSize;
  // Clamped so the count fits the 32-bit field.
  scan.stored_count = static_cast<std::uint32_t>(std::min<std::size_t>(n, 0xFFFFFFFFu));
  scan.slots_read = n;
  if (dir.size() % kRecordSize != 0)
    scan.warnings.push_back("the directory ends with " + std::to_string(dir.size() % kRecordSize) +
                            " bytes that are not a whole record; they are ignored");
  // n is bounded by the bytes actually read, so reserving it is safe.
  std::vector<Entry> all;
  all.reserve(n);
  basics::ByteReader r(dir);
  for (std::size_t slot = 0; slot < n; ++slot) {
    auto bytes = r.bytes(kRecordSize);
    if (!bytes) break;
    all.push_back(parse_record(*bytes, Layout::v1, slot));
  }
  // The version 1 directory is a separate file, so no data offset can fall inside it and the lower
  // bound is zero.
  Checker checker(scan, img_size, 0);
  checker.keep_sound(all);
  return scan;
}

}  // namespace torq::img
