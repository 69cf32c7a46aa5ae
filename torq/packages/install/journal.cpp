/*
 * Writes, reads and replays the install journal. `add_file` and `add_archive_entries` collect
 * items in order; `write` encodes them with folder-relative paths and a trailing FNV-1a checksum
 * and writes the file atomically; `read` checks the size, checksum, magic and every length before
 * it returns a journal. `rollback` walks the items last-first and restores only what differs, so
 * it can run again after being stopped. `recover_install` ties these together and removes the
 * journal only after a rollback that finished, or when the journal is damaged.
 */
#include "torq/packages/install/journal.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "torq/archive/img_archive.h"
#include "torq/archive/random_access_file.h"
#include "basics/byte_reader.h"
#include "torq/core/error.h"
#include "torq/core/file_io.h"

namespace torq::install {

namespace {

// "TORQJNL1", the item count, the items, then a checksum of everything
// before it. Paths inside the game folder are stored relative to it, so a
// folder that was moved after a crash is still put back.
constexpr std::string_view kMagic = "TORQJNL1";
// One tag byte comes before each item; `read` rejects any other tag value.
constexpr std::uint8_t kFileItem = 1;
constexpr std::uint8_t kEntryItem = 2;

std::uint64_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// A path is stored relative only when it is absolute and lexically inside `base`. With base /g,
// /g/data/handling.cfg is stored as "data/handling.cfg". /tmp/x would give "../tmp/x", which
// starts with "..", so the absolute path is kept. A relative input is stored as given.
// `generic_string` writes forward slashes.
std::string stored_path(const fs::path& path, const fs::path& base) {
  const fs::path relative = path.lexically_relative(base);
  const bool inside = !path.is_relative() && !relative.empty() && *relative.begin() != "..";
  return (inside ? relative : path).generic_string();
}

// This is the inverse of `stored_path`: absolute text is used as is, and anything else is joined
// to the journal's current folder, so a moved game folder still resolves.
fs::path loaded_path(const std::string& text, const fs::path& base) {
  const fs::path path(text);
  return path.is_absolute() ? path : base / path;
}

// Text is a 32-bit length followed by the raw bytes. `get_text` returns nullopt when either the
// length or the bytes are cut short.
void put_text(basics::ByteWriter& out, std::string_view text) {
  out.u32(static_cast<std::uint32_t>(text.size()));
  out.raw(text);
}

std::optional<std::string> get_text(basics::ByteReader& in) {
  std::uint32_t size = 0;
  if (!in.read(size)) return std::nullopt;
  const auto view = in.bytes(size);
  if (!view) return std::nullopt;
  return std::string(view->begin(), view->end());
}

// A missing or non-regular file never counts as the same, so `restore_file` writes the recorded
// bytes back.
bool same_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  return read_file(path) == bytes;
}

// Returns whether the file differed and was put back.
bool restore_file(const JournalFile& file) {
  // A file recorded as absent was created by the installation, so restoring it means deleting it;
  // it counts as restored only if it was present. A failed removal throws `FileError`.
  std::error_code ec;
  if (!file.existed) {
    if (!fs::exists(file.path, ec)) return false;
    if (!fs::remove(file.path, ec) || ec) throw FileError("cannot remove " + file.path.string() + ": " + ec.message());
    return true;
  }
  // A file outside the game folder whose folder is gone (the private
  // folder of a stopped process) has nothing left to put back.
  if (!fs::is_directory(file.path.parent_path(), ec)) return false;
  // Skipping identical files keeps the restored count to real changes and makes a repeated
  // rollback cheap.
  if (same_bytes(file.path, file.bytes)) return false;
  write_file_atomic(file.path, file.bytes);
  return true;
}

bool restore_entry(const JournalEntry& entry) {
  // The record's byte offset within the directory is its slot times the record size.
  const std::uint64_t at = entry.slot * img::kRecordSize;
  if (entry.layout == img::Layout::v1) {
    // As the archive's replace does: the whole .dir rewritten atomically.
    std::vector<std::uint8_t> dir = read_file(entry.dir_file);
    // This catches a .dir that became shorter after the record was taken.
    if (at + img::kRecordSize > dir.size()) throw FileError(entry.dir_file.string() + " is shorter than recorded");
    auto* record = dir.data() + at;
    if (std::memcmp(record, entry.record.data(), img::kRecordSize) == 0) return false;
    std::memcpy(record, entry.record.data(), img::kRecordSize);
    write_file_atomic(entry.dir_file, dir);
    return true;
  }
  // Version 2 in place: only the position and size ever change, 8 aligned
  // bytes written at once, as the archive's replace writes them.
  img::RandomAccessFile file(entry.dir_file, img::RandomAccessFile::Mode::read_write);
  img::Record on_disk{};
  // In version 2 the directory follows the archive header, so the offset is shifted past it.
  const std::uint64_t pos = img::kV2HeaderSize + at;
  if (!file.read_at(pos, on_disk)) throw FileError(entry.dir_file.string() + " is shorter than recorded");
  if (on_disk == entry.record) return false;
  // When everything after the first 8 bytes already matches, only those 8 bytes are written;
  // otherwise 32 bytes are written.
  const std::size_t changed = std::equal(on_disk.begin() + 8, on_disk.end(), entry.record.begin() + 8) ? 8 : 32;
  file.write_at(pos, std::span<const std::uint8_t>(entry.record).first(changed));
  // The sync makes this record durable before the rollback moves on to the next item.
  file.sync();
  return true;
}

}  // namespace

fs::path journal_path(const fs::path& game_root) { return game_root / kJournalName; }

// The error_code form of `remove` does not report an absent journal as an error, so removing one
// twice is harmless. The directory sync makes the removal itself durable.
void remove_journal(const fs::path& journal) {
  std::error_code ec;
  fs::remove(journal, ec);
  if (ec) throw FileError("cannot remove " + journal.string() + ": " + ec.message());
  sync_dir(journal.parent_path());
}

// A repeated path is ignored, so the first snapshot, taken before any change, is the one kept. An
// error from `exists` counts as absent.
void Journal::add_file(const fs::path& path) {
  for (const Item& item : items_) {
    if (const auto* file = std::get_if<JournalFile>(&item); file != nullptr && file->path == path) return;
  }
  JournalFile file;
  file.path = path;
  std::error_code ec;
  file.existed = fs::exists(path, ec);
  if (file.existed) file.bytes = read_file(path);
  items_.emplace_back(std::move(file));
}

// Records are not checked for duplicates; every entry matching `name` is added each time this is
// called.
void Journal::add_archive_entries(const fs::path& img_path, std::string_view name) {
  const img::ImgArchive archive = img::ImgArchive::open(img_path);
  for (std::size_t index : archive.find_all(name)) {
    const img::Entry& e = archive.entry(index);
    items_.emplace_back(JournalEntry{archive.dir_path(), archive.layout(), e.slot, e.record});
  }
}

void Journal::write(const fs::path& path) const {
  const fs::path base = path.parent_path();
  basics::ByteWriter out;
  out.raw(kMagic);
  out.u32(static_cast<std::uint32_t>(items_.size()));
  for (const Item& item : items_) {
    if (const auto* file = std::get_if<JournalFile>(&item)) {
      out.u8(kFileItem);
      put_text(out, stored_path(file->path, base));
      out.u8(file->existed ? 1 : 0);
      out.put(static_cast<std::uint64_t>(file->bytes.size()));
      out.raw(file->bytes);
    } else {
      const auto& entry = std::get<JournalEntry>(item);
      out.u8(kEntryItem);
      put_text(out, stored_path(entry.dir_file, base));
      // The layout is written as 1 or 2, the only values `read` accepts.
      out.u8(entry.layout == img::Layout::v1 ? 1 : 2);
      out.put(entry.slot);
      out.raw(entry.record);
    }
  }
  // The checksum covers every byte written so far and is appended after them.
  out.put(checksum(out.bytes()));
  write_file_atomic(path, out.bytes());
}

std::optional<Journal> Journal::read(const fs::path& path) {
  const fs::path base = path.parent_path();
  const std::vector<std::uint8_t> bytes = read_file(path);
  // The smallest acceptable file is the magic, a 4-byte count and the 8-byte checksum.
  if (bytes.size() < kMagic.size() + 4 + 8) return std::nullopt;
  const std::span<const std::uint8_t> body(bytes.data(), bytes.size() - 8);
  std::uint64_t stored_sum = 0;
  std::memcpy(&stored_sum, bytes.data() + body.size(), 8);
  if (stored_sum != checksum(body)) return std::nullopt;

  basics::ByteReader in(body);
  const auto magic = in.bytes(kMagic.size());
  if (!magic || std::string_view(reinterpret_cast<const char*>(magic->data()), magic->size()) != kMagic)
    return std::nullopt;
  std::uint32_t count = 0;
  // The count is not checked here: a failed read stops the loop and is rejected at the end.
  in.read(count);
  Journal journal;
  for (std::uint32_t i = 0; i < count && !in.failed(); ++i) {
    std::uint8_t kind = 0;
    in.read(kind);
    const auto stored = get_text(in);
    if (!stored) return std::nullopt;
    if (kind == kFileItem) {
      JournalFile file;
      file.path = loaded_path(*stored, base);
      std::uint8_t existed = 0;
      std::uint64_t size = 0;
      in.read(existed);
      in.read(size);
      const auto data = in.bytes(static_cast<std::size_t>(size));
      // A truncated payload, or a size larger than the whole body, rejects the journal.
      if (!data || size > in.size()) return std::nullopt;
      file.existed = existed != 0;
      file.bytes.assign(data->begin(), data->end());
      journal.items_.emplace_back(std::move(file));
    } else if (kind == kEntryItem) {
      JournalEntry entry;
      entry.dir_file = loaded_path(*stored, base);
      std::uint8_t layout = 0;
      in.read(layout);
      in.read(entry.slot);
      in.read_bytes(entry.record);
      // The layout is validated only after the whole entry has been read.
      if (layout != 1 && layout != 2) return std::nullopt;
      entry.layout = layout == 1 ? img::Layout::v1 : img::Layout::v2;
      journal.items_.emplace_back(std::move(entry));
    } else {
      return std::nullopt;
    }
  }
  // Short reads and trailing bytes both reject the journal, so the count must match the body
  // exactly.
  if (in.failed() || !in.at_end()) return std::nullopt;
  return journal;
}

int Journal::rollback() const {
  int restored = 0;
  // Going in reverse restores the items added first last, so their older state is what remains. An
  // exception stops the walk and leaves the remaining items untouched.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    const bool changed = std::holds_alternative<JournalFile>(*it) ? restore_file(std::get<JournalFile>(*it))
                                                                  : restore_entry(std::get<JournalEntry>(*it));
    restored += changed ? 1 : 0;
  }
  return restored;
}

std::string rolled_back_line(int restored) {
  return "Rolled back: " + std::to_string(restored) + (restored == 1 ? " file restored" : " files restored");
}

std::string rollback_failed_line(const std::string& why, const fs::path& journal) {
  return "Rollback failed: " + why + ". The journal " + journal.string() + " stays; the next start puts the rest back.";
}

RecoveryResult recover_install(const fs::path& game_root) {
  RecoveryResult result;
  const fs::path path = journal_path(game_root);
  std::error_code ec;
  // Without a journal, the default result is returned unchanged.
  if (!fs::exists(path, ec)) return result;
  // `say` sets the status and message, appends the same text to the log, and returns a copy of the
  // result.
  const auto say = [&result](RecoveryStatus status, const std::string& text) {
    result.status = status;
    result.message = text;
    result.log.push_back(text);
    return result;
  };
  try {
    const std::optional<Journal> journal = Journal::read(path);
    if (!journal) {
      remove_journal(path);
      return say(RecoveryStatus::discarded,
                 "A damaged install journal was removed (" + path.string() + "); no game file had been changed.");
    }
    // The rollback runs before the removal, so if it throws, the journal is still in place for the
    // next start.
    result.restored = journal->rollback();
    remove_journal(path);
    return say(RecoveryStatus::rolled_back, "An installation that was stopped before its end was rolled back. " +
                                                rolled_back_line(result.restored) + ".");
  } catch (const std::exception& e) {
    return say(RecoveryStatus::failed,
               "An installation that was stopped before its end could not be rolled back: " + std::string(e.what()) +
                   ". The journal " + path.string() + " stays for the next start.");
  }
}

}  // namespace torq::install
