/*
 * Implements ImgArchive over a data file and its directory: a separate .dir for version 1, or a
 * header and records at the start of the file for version 2. open() scans the directory into
 * entries_ and keeps its raw bytes in dir_bytes_. Each change first compares the disk against
 * those bytes, or against the one record it touches, then appends any new data at the end, syncs
 * it, and only then updates the directory. Version 1 directories are rewritten whole through an
 * atomic file write, while version 2 ones are patched in place with small writes followed by sync.
 * add, remove, rename and rebuild reload the archive afterwards, so indices and slots come from
 * disk again.
 */
#include "torq/archive/img_archive.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

#include "torq/archive/img_directory.h"
#include "torq/archive/random_access_file.h"
#include "basics/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"

namespace torq::img {

namespace {

// Entry data is copied in pieces of this size, so memory stays bounded.
constexpr std::size_t kCopyChunk = 1 << 20;

// Operation name given to every sink.step() call in this file.
constexpr std::string_view kOperation = "archive";

fs::path folder_of(const fs::path& p) { return p.has_parent_path() ? p.parent_path() : fs::path("."); }

// Where a rebuild writes the new file before renaming it over `target`.
// The name is fixed so that an interrupted rebuild can be recognised.
fs::path pending_path(const fs::path& target) {
  // For models/gta3.img this gives models/.gta3.img.rebuild-new; a bare file name is placed in "."
  // by folder_of().
  return folder_of(target) / ("." + target.filename().string() + ".rebuild-new");
}

// A version 1 rebuild renames two files. If it was stopped after the data
// file was renamed and before the directory was, the new directory is
// still waiting beside the old one: finish the job, or the pair would not
// match. (While both new files wait, the old pair is intact and whole.)
bool finish_interrupted_rebuild(const fs::path& img, const fs::path& dir) {
  std::error_code ec;
  const fs::path waiting_dir = pending_path(dir);
  // Only the state where the directory is waiting and the data file no longer is gets finished. If
  // the data file is still pending, the first rename never happened and the old pair is used as it
  // is.
  if (!fs::exists(waiting_dir, ec) || fs::exists(pending_path(img), ec)) return false;
  fs::rename(waiting_dir, dir, ec);
  if (ec) return false;
  sync_dir(folder_of(dir));
  return true;
}

// Left-overs of an interrupted rebuild; the directory's first, so that the
// state "new directory waiting, new data file gone" never arises here.
void remove_pending(const fs::path& img, const fs::path& dir, Layout layout) {
  std::error_code ec;
  // Errors are ignored, since a missing left-over is the usual case.
  if (layout == Layout::v1) fs::remove(pending_path(dir), ec);
  fs::remove(pending_path(img), ec);
}

// The file beside `file` with the same stem and another extension (the
// .dir of a version 1 data file, or the other way round), found whatever
// its letter case.
std::optional<fs::path> find_sibling(const fs::path& file, std::string_view extension) {
  // The stem keeps its own case and only the lookup ignores case, so gta3.IMG can pair with
  // GTA3.DIR.
  const auto found = find_in_dir_icase(folder_of(file), file.stem().string() + std::string(extension));
  std::error_code ec;
  // A folder of the sibling's name does not count.
  if (found && fs::is_regular_file(*found, ec)) return found;
  return std::nullopt;
}

// Copies `sectors` sectors from `src` at `from` to `dst` at `to`; bytes the
// source no longer holds (a short last sector) are written as zeros.
// `on_chunk` hears the bytes copied so far after each piece.
void copy_sectors(const RandomAccessFile& src, std::uint64_t from, RandomAccessFile& dst, std::uint64_t to,
                  std::uint64_t sectors, const std::function<void(std::uint64_t)>& on_chunk = {}) {
  const std::uint64_t src_size = src.size();
  std::vector<std::uint8_t> buf;
  // The requested bytes may run past the source's end when the last sector is short; the
  // zero-filled buffer covers that part.
  std::uint64_t left = sectors * kSectorSize;
  while (left > 0) {
    // A 3 MiB copy goes in three 1 MiB pieces; a 1.5 MiB copy goes as 1 MiB, then 0.5 MiB.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyChunk));
    // The buffer is reset to zeros each time, so a piece read only in part never carries bytes of
    // the previous piece.
    buf.assign(n, 0);
    // Example: src_size 1000, from 512 and n 2048 give avail 488; a `from` at or past the end
    // gives 0, and the piece is written as all zeros.
    const std::uint64_t avail = from < src_size ? std::min<std::uint64_t>(n, src_size - from) : 0;
    if (avail > 0 && !src.read_at(from, std::span(buf).first(static_cast<std::size_t>(avail))))
      throw ImgError("the data file ended while copying");
    dst.write_at(to, buf);
    from += n;
    to += n;
    left -= n;
    // Reports the running total, e.g. 2 MiB after the second piece of a 3 MiB copy.
    if (on_chunk) on_chunk(sectors * kSectorSize - left);
  }
}

// Names that extract_all() may turn into a file name in the target folder
// without leaving it or meaning something else on either system (Windows
// refuses the characters below and drops a trailing dot or blank).
bool plain_file_name(const std::string& name) {
  // "." and ".." would name the folder itself or its parent.
  if (name == "." || name == ".." || name.back() == '.' || name.back() == ' ') return false;
  // Slash and backslash would leave the folder; the other characters are those Windows refuses.
  return name.find_first_of("/\\:*?\"<>|") == std::string::npos;
}

void write_u32_at(RandomAccessFile& file, std::uint64_t at, std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &value, 4);
  file.write_at(at, bytes);
}

// Record slots follow the version 2 header back to back, so slot 0 sits at kV2HeaderSize.
std::uint64_t record_pos(std::size_t slot) { return kV2HeaderSize + std::uint64_t{slot} * kRecordSize; }

}  // namespace

std::optional<std::string> check_new_name(std::string_view name) {
  if (name.empty()) return "the name is empty";
  // The name must be shorter than the field so that its zero fits; kNameFieldSize - 1 characters
  // is the longest accepted.
  if (name.size() >= kNameFieldSize)
    return "the name has " + std::to_string(name.size()) + " characters; at most " +
           std::to_string(kNameFieldSize - 1) + " fit";
  for (unsigned char c : name)
    if (c < 0x20 || c > 0x7E) return "the name may hold only printable ASCII characters";
  return std::nullopt;
}

namespace {}  // namespace

ImgArchive ImgArchive::open(const fs::path& img_path) {
  ImgArchive a;
  a.path_ = img_path;
  std::error_code ec;
  // The extension is compared ignoring case, so ".DIR" also counts.
  if (iequals(img_path.extension().string(), ".dir")) {
    // Given the directory of a version 1 pair: the archive is its .img.
    auto data = find_sibling(img_path, ".img");
    // fail() never returns, so *data below is only reached when the .img was found.
    if (!data) a.fail("this is a version 1 directory and the .img file beside it is missing");
    a.path_ = *data;
  }
  if (!fs::is_regular_file(a.path_, ec)) {
    // Before failing, looks for a lone .dir to give a more precise message.
    if (auto dir = find_sibling(a.path_, ".dir"))
      a.fail("the data file is missing (its directory " + dir->filename().string() + " is there)");
    a.fail("no such archive file");
  }

  std::vector<std::uint8_t> magic;
  try {
    // Only these bytes decide the layout; anything that is neither "VERF" nor kV2Magic is treated
    // as version 1.
    magic = read_file_prefix(a.path_, 4);
  } catch (const FileError& e) {
    throw ImgError(e.what());
  }
  const std::string_view sig(reinterpret_cast<const char*>(magic.data()), magic.size());

  if (sig == "VERF") a.fail("compressed archive (\"VERF\"); this layout is not supported and is left unchanged");

  if (sig == kV2Magic) {
    a.layout_ = Layout::v2;
    a.dir_path_ = a.path_;
    RandomAccessFile file(a.path_, RandomAccessFile::Mode::read);
    const std::uint64_t size = file.size();
    DirectoryScan scan;
    try {
      // The scanner reads through this callback from the open file instead of loading the file
      // whole.
      scan = scan_v2_directory(
          [&file](std::uint64_t offset, std::span<std::uint8_t> out) { return file.read_at(offset, out); }, size);
    } catch (const ImgError& e) {
      a.fail(e.what());
    }
    a.entries_ = std::move(scan.entries);
    a.warnings_ = std::move(scan.warnings);
    a.stored_count_ = scan.stored_count;
    // Fewer records read than the header counts marks the directory as damaged, and
    // check_directory_unchanged() then refuses changes.
    a.directory_whole_ = scan.slots_read == scan.stored_count;
    // Keeps the header plus only the records scanned; e.g. 3 slots read keep record_pos(3) bytes.
    a.dir_bytes_.assign(static_cast<std::size_t>(record_pos(static_cast<std::size_t>(scan.slots_read))), 0);
    if (!file.read_at(0, a.dir_bytes_)) a.fail("the directory cannot be read");
    return a;
  }

  a.layout_ = Layout::v1;
  auto dir = find_sibling(a.path_, ".dir");
  if (!dir) a.fail("not a version 2 archive (no \"VER2\" at its start) and no .dir directory beside it");
  a.dir_path_ = *dir;
  // This is done before the .dir is read, so the directory read here is the finished one.
  if (finish_interrupted_rebuild(a.path_, a.dir_path_))
    a.warnings_.push_back("finished an interrupted rebuild: installed the rebuilt directory " + a.dir_path_.string());
  const std::uint64_t img_size = fs::file_size(a.path_, ec);
  if (ec) a.fail("cannot read its size: " + ec.message());
  try {
    a.dir_bytes_ = read_file(a.dir_path_);
  } catch (const FileError& e) {
    throw ImgError(e.what());
  }
  // The data file's size lets the scanner skip entries that lie past it.
  DirectoryScan scan = scan_v1_directory(a.dir_bytes_, img_size);
  a.entries_ = std::move(scan.entries);
  // Appended rather than assigned, so the interrupted-rebuild warning stays.
  a.warnings_.insert(a.warnings_.end(), scan.warnings.begin(), scan.warnings.end());
  return a;
}

void ImgArchive::fail(const std::string& what) const { throw ImgError("Archive " + path_.string() + ": " + what); }

void ImgArchive::check_index(std::size_t index) const {
  if (index >= entries_.size())
    fail("no entry " + std::to_string(index) + " (the archive has " + std::to_string(entries_.size()) + ")");
}

const Entry& ImgArchive::entry(std::size_t index) const {
  check_index(index);
  return entries_[index];
}

std::optional<std::size_t> ImgArchive::find(std::string_view name) const {
  // Linear scan in directory order; the first match wins.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (iequals(entries_[i].name, name)) return i;
  return std::nullopt;
}

std::vector<std::size_t> ImgArchive::find_all(std::string_view name) const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (iequals(entries_[i].name, name)) out.push_back(i);
  return out;
}

std::vector<std::uint8_t> ImgArchive::read(std::size_t index) const {
  check_index(index);
  const Entry& e = entries_[index];
  RandomAccessFile file(path_, RandomAccessFile::Mode::read);
  const std::uint64_t size = file.size();
  // Sector values are widened to 64 bits before multiplying, so the byte positions cannot wrap.
  const std::uint64_t start = std::uint64_t{e.offset} * kSectorSize;
  // want always spans whole sectors. The check below rounds the file size up to whole sectors too,
  // so an entry whose last sector is short still passes.
  const std::uint64_t want = std::uint64_t{e.data_sectors()} * kSectorSize;
  // Checked against the file when the directory was read; the file may
  // have shrunk since.
  if (start + want > sectors_for(size) * kSectorSize)
    fail("entry '" + e.name + "' lies past the end of the file (was it changed by another program?)");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(want), 0);
  // Bytes past the file's end stay zero, which gives the padding that read() returns.
  const std::uint64_t avail = start < size ? std::min(want, size - start) : 0;
  if (avail > 0 && !file.read_at(start, std::span(out).first(static_cast<std::size_t>(avail))))
    fail("cannot read entry '" + e.name + "'");
  return out;
}

void ImgArchive::export_to(std::size_t index, const fs::path& dest) const {
  const auto bytes = read(index);
  try {
    // An export is a copy of bytes that stay in the archive: nothing is
    // lost if it does not survive a power cut, so it is not flushed.
    write_file_atomic(dest, bytes, Flush::none);
  } catch (const FileError& e) {
    throw ImgError(e.what());
  }
}

void ImgArchive::replace_from_file(std::size_t index, const fs::path& source, const ProgressSink& sink) {
  check_index(index);
  std::vector<std::uint8_t> bytes;
  try {
    // The whole source file is read into memory before the archive is touched.
    bytes = read_file(source);
  } catch (const FileError& e) {
    throw ImgError(e.what());
  }
  replace(index, bytes, sink);
}

void ImgArchive::check_data_size(std::uint64_t bytes, std::string_view name) const {
  const std::uint64_t sectors = sectors_for(bytes);
  if (layout_ == Layout::v2 && sectors > kMaxV2Sectors)
    fail("cannot store " + std::to_string(bytes) + " bytes in entry '" + std::string(name) +
         "': a version 2 entry holds at most 65535 sectors (128 MiB)");
  // The directory stores sector counts in 32 bits in both layouts.
  if (sectors > std::numeric_limits<std::uint32_t>::max())
    fail("the new content of '" + std::string(name) + "' is too large for the directory");
}

std::uint32_t ImgArchive::append_data(RandomAccessFile& file, std::span<const std::uint8_t> data,
                                      const ProgressSink& sink) const {
  // New bytes go after everything else, on a sector boundary, where no
  // live entry can be.
  const std::uint64_t sectors = sectors_for(data.size());
  // The current size is rounded up to whole sectors, so a file of 10.5 sectors gets new data at
  // sector 11.
  const std::uint64_t new_sector = sectors_for(file.size());
  // Both the start sector and the end of the new data must fit the 32-bit offset.
  if (new_sector + sectors > std::numeric_limits<std::uint32_t>::max()) fail("the archive is too large to append to");
  const std::uint64_t at = new_sector * kSectorSize;
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t n = std::min(kCopyChunk, data.size() - done);
    file.write_at(at + done, data.subspan(done, n));
    done += n;
    sink.step(kOperation, "data-chunk", done, data.size());
  }
  // Zero-fills the rest of the last sector, so the file ends on a sector boundary and the next
  // append starts right after it.
  const std::size_t pad = static_cast<std::size_t>(sectors * kSectorSize - data.size());
  if (pad > 0) {
    const std::vector<std::uint8_t> zeros(pad, 0);
    file.write_at(at + data.size(), zeros);
  }
  sink.step(kOperation, "data-written", data.size(), data.size());
  // The sync comes before any directory write, so the directory never points at data that is not
  // yet on disk.
  file.sync();
  sink.step(kOperation, "data-synced", data.size(), data.size());
  return static_cast<std::uint32_t>(new_sector);
}

void ImgArchive::replace(std::size_t index, std::span<const std::uint8_t> data, const ProgressSink& sink) {
  check_index(index);
  Entry& e = entries_[index];
  check_data_size(data.size(), e.name);
  const std::uint64_t sectors = sectors_for(data.size());

  RandomAccessFile file(path_, RandomAccessFile::Mode::read_write);

  // Refuse to work from a stale directory: another program may have moved
  // entries since it was read.
  const std::uint64_t record_at = record_pos(e.slot);
  if (layout_ == Layout::v2) {
    Record on_disk{};
    // Version 2 compares only this entry's record, so changes elsewhere in the directory do not
    // block a replace.
    if (!file.read_at(record_at, on_disk) || on_disk != e.record)
      fail("the directory changed on disk since it was read; open the archive again");
  } else {
    // Version 1 compares the whole .dir, because it is rewritten whole.
    check_directory_unchanged(file);
  }

  // Until the directory write below, the entry still points at its old bytes.
  const std::uint32_t new_sector = append_data(file, data, sink);

  auto record = e.record;
  // Only the position and sector count are changed; the rest of the record, name included, is
  // kept.
  set_position(record, layout_, new_sector, static_cast<std::uint32_t>(sectors));
  if (layout_ == Layout::v2) {
    // Only the first 8 bytes (position and size) change. They are 8-byte
    // aligned in the file, so they never straddle a disk sector: one write
    // that the disk and the kernel apply whole.
    file.write_at(record_at, std::span<const std::uint8_t>(record).first(8));
    sink.step(kOperation, "dir-written", data.size(), data.size());
    file.sync();
    // Keeps the cached directory equal to the disk, so that later checks against it pass.
    if (record_at + kRecordSize <= dir_bytes_.size())
      std::copy(record.begin(), record.end(), dir_bytes_.begin() + static_cast<std::ptrdiff_t>(record_at));
  } else {
    std::vector<std::uint8_t> dir = dir_bytes_;
    // Version 1 records start at byte 0 of the .dir, with no header.
    std::copy(record.begin(), record.end(), dir.begin() + static_cast<std::ptrdiff_t>(e.slot * kRecordSize));
    write_v1_directory(std::move(dir));
    sink.step(kOperation, "dir-written", data.size(), data.size());
  }
  e.offset = new_sector;
  e.size = static_cast<std::uint32_t>(sectors);
  // With archive_size at 0, data_sectors() falls back to size, which is the new sector count.
  e.archive_size = 0;
  e.record = record;
  sink.step(kOperation, "done", data.size(), data.size());
}

void ImgArchive::check_directory_unchanged(const RandomAccessFile& file) const {
  if (layout_ == Layout::v2) {
    // A directory scanned only in part cannot be checked whole, so changes are refused.
    if (!directory_whole_)
      fail("its directory is damaged (not every record could be read); rebuild the archive before changing it");
    // Header and scanned records are compared byte for byte.
    std::vector<std::uint8_t> on_disk(dir_bytes_.size(), 0);
    if (!file.read_at(0, on_disk) || on_disk != dir_bytes_)
      fail("the directory changed on disk since it was read; open the archive again");
    return;
  }
  std::vector<std::uint8_t> on_disk;
  try {
    on_disk = read_file(dir_path_);
  } catch (const FileError& err) {
    throw ImgError(err.what());
  }
  if (on_disk != dir_bytes_)
    fail("the directory " + dir_path_.string() + " changed on disk since it was read; open the archive again");
}

void ImgArchive::write_v1_directory(std::vector<std::uint8_t> dir) {
  try {
    write_file_atomic(dir_path_, dir);
  } catch (const FileError& err) {
    throw ImgError(err.what());
  }
  dir_bytes_ = std::move(dir);
}

// Replaces every member from the files as they now are, so references into the old entries_ must
// not be used afterwards.
void ImgArchive::reload() { *this = open(path_); }

void ImgArchive::check_name_is_free(std::string_view name, std::optional<std::size_t> except) const {
  if (auto why = check_new_name(name))
    fail("cannot use the name '" + escape_bytes(name, {.high_bytes = true}) + "': " + *why);
  // Comparing i with the optional checks every entry when except is nullopt; given an index, that
  // entry may keep its own name in another letter case.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (i != except && iequals(entries_[i].name, name))
      fail("an entry named '" + entries_[i].name + "' is already there");
}

void ImgArchive::make_directory_room(RandomAccessFile& file, std::uint64_t dir_end, const ProgressSink& sink) {
  std::vector<std::size_t> in_the_way;
  // Entries whose data starts before dir_end lie where the grown directory will reach.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (std::uint64_t{entries_[i].offset} * kSectorSize < dir_end) in_the_way.push_back(i);
  // Moved lowest position first.
  std::sort(in_the_way.begin(), in_the_way.end(),
            [&](std::size_t a, std::size_t b) { return entries_[a].offset < entries_[b].offset; });
  for (std::size_t i : in_the_way) {
    Entry& e = entries_[i];
    // Recomputed for each entry, because every move grows the file.
    const std::uint64_t new_sector = sectors_for(file.size());
    if (new_sector + e.data_sectors() > std::numeric_limits<std::uint32_t>::max())
      fail("the archive is too large to append to");
    const std::uint64_t bytes = std::uint64_t{e.data_sectors()} * kSectorSize;
    // Source and target are the same file; the target is past its end, so the two ranges never
    // overlap.
    copy_sectors(file, std::uint64_t{e.offset} * kSectorSize, file, new_sector * kSectorSize, e.data_sectors(),
                 [&](std::uint64_t done) { sink.step(kOperation, "move-chunk", done, bytes); });
    file.sync();
    sink.step(kOperation, "move-synced", bytes, bytes);
    // Only the 4-byte position changes, one aligned write, as in replace().
    const std::uint64_t at = record_pos(e.slot);
    // Written only after the copy is synced, so the record points either at the old bytes or at a
    // complete new copy.
    write_u32_at(file, at, static_cast<std::uint32_t>(new_sector));
    file.sync();
    e.offset = static_cast<std::uint32_t>(new_sector);
    // The record's first 4 bytes are its offset; the entry and dir_bytes_ are kept in step with
    // the disk.
    std::memcpy(e.record.data(), &e.offset, 4);
    std::copy(e.record.begin(), e.record.end(), dir_bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    sink.step(kOperation, "move-dir-written", bytes, bytes);
  }
}

void ImgArchive::add(std::string_view name, std::span<const std::uint8_t> data, bool replace_existing,
                     const ProgressSink& sink) {
  const auto existing = find_all(name);
  // Every entry of that name gets the same data; replace() checks each one's size and record.
  if (!existing.empty() && replace_existing) {
    for (std::size_t index : existing) replace(index, data, sink);
    return;
  }
  check_name_is_free(name, std::nullopt);
  check_data_size(data.size(), name);
  // The count after adding one must still fit in 32 bits.
  if (layout_ == Layout::v2 && stored_count_ == std::numeric_limits<std::uint32_t>::max())
    fail("the directory is full");

  RandomAccessFile file(path_, RandomAccessFile::Mode::read_write);
  // Used for both layouts; for version 2 it also refuses a directory that was scanned only in
  // part.
  check_directory_unchanged(file);
  const std::uint32_t sectors = static_cast<std::uint32_t>(sectors_for(data.size()));
  if (layout_ == Layout::v2) {
    const std::size_t slot = stored_count_;
    // The new record goes in slot stored_count_, so room is made up to the end of that record
    // before any data is appended. Example: a count of 5 needs bytes up to record_pos(6) clear.
    make_directory_room(file, record_pos(slot + 1), sink);
    const std::uint32_t at = append_data(file, data, sink);
    // The record goes in first, past the count, where no reader looks; the
    // 4-byte count then lists it in one aligned write.
    file.write_at(record_pos(slot), make_record(layout_, at, sectors, name));
    file.sync();
    sink.step(kOperation, "record-written", data.size(), data.size());
    // The count sits at byte 4, right after the magic.
    write_u32_at(file, 4, stored_count_ + 1);
    file.sync();
  } else {
    const std::uint32_t at = append_data(file, data, sink);
    std::vector<std::uint8_t> dir = dir_bytes_;
    // A torn tail (not a whole record) stays after the records.
    const auto end = static_cast<std::ptrdiff_t>(dir.size() / kRecordSize * kRecordSize);
    const Record record = make_record(layout_, at, sectors, name);
    dir.insert(dir.begin() + end, record.begin(), record.end());
    write_v1_directory(std::move(dir));
  }
  sink.step(kOperation, "dir-written", data.size(), data.size());
  // Closed before reload() opens the archive again.
  file.close();
  // Re-scans the directory so the new entry gets its index and slot from disk.
  reload();
  sink.step(kOperation, "done", data.size(), data.size());
}

void ImgArchive::remove(std::size_t index, const ProgressSink& sink) {
  check_index(index);
  // The slot, not the index, locates the record on disk.
  const std::size_t slot = entries_[index].slot;
  if (layout_ == Layout::v2) {
    RandomAccessFile file(path_, RandomAccessFile::Mode::read_write);
    check_directory_unchanged(file);
    // Takes the records after this slot as they were read; dir_bytes_ ends with the last scanned
    // record.
    const auto later =
        std::span<const std::uint8_t>(dir_bytes_).subspan(static_cast<std::size_t>(record_pos(slot + 1)));
    // When removing the last record nothing moves, and only the count drops.
    if (!later.empty()) file.write_at(record_pos(slot), later);
    file.sync();
    sink.step(kOperation, "records-moved", 1, 1);
    write_u32_at(file, 4, stored_count_ - 1);
    file.sync();
  } else {
    // Opened read-only just for the check, since the .dir is written as a separate file.
    RandomAccessFile file(path_, RandomAccessFile::Mode::read);
    check_directory_unchanged(file);
    std::vector<std::uint8_t> dir = dir_bytes_;
    // Erasing shifts the later records, and any torn tail, down by one slot.
    const auto at = dir.begin() + static_cast<std::ptrdiff_t>(slot * kRecordSize);
    dir.erase(at, at + static_cast<std::ptrdiff_t>(kRecordSize));
    write_v1_directory(std::move(dir));
  }
  sink.step(kOperation, "dir-written", 1, 1);
  reload();
  sink.step(kOperation, "done", 1, 1);
}

void ImgArchive::rename(std::size_t index, std::string_view new_name, const ProgressSink& sink) {
  check_index(index);
  check_name_is_free(new_name, index);
  const std::size_t slot = entries_[index].slot;
  // A zero-filled array, so the name is terminated and the rest of the old name is cleared;
  // check_name_is_free() has kept the name shorter than the field.
  std::array<std::uint8_t, kNameFieldSize> field{};
  std::copy(new_name.begin(), new_name.end(), field.begin());
  if (layout_ == Layout::v2) {
    RandomAccessFile file(path_, RandomAccessFile::Mode::read_write);
    check_directory_unchanged(file);
    // The name field starts 8 bytes into the record, after the position and size.
    file.write_at(record_pos(slot) + 8, field);
    file.sync();
  } else {
    RandomAccessFile file(path_, RandomAccessFile::Mode::read);
    check_directory_unchanged(file);
    std::vector<std::uint8_t> dir = dir_bytes_;
    std::copy(field.begin(), field.end(), dir.begin() + static_cast<std::ptrdiff_t>(slot * kRecordSize + 8));
    write_v1_directory(std::move(dir));
  }
  sink.step(kOperation, "dir-written", 1, 1);
  reload();
  sink.step(kOperation, "done", 1, 1);
}

ExtractResult ImgArchive::extract_all(const fs::path& folder, const ProgressSink& sink,
                                      const CancelCheck& cancel) const {
  ExtractResult result;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) fail("cannot make the folder " + folder.string() + ": " + ec.message());
  // Names are kept in lower case, so names differing only in case collide, as they would on a
  // case-insensitive file system.
  std::set<std::string> written;
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Asked before each entry; files already written stay when cancelled.
    if (cancel && cancel()) {
      result.cancelled = true;
      break;
    }
    const std::string& name = entries_[i].name;
    const std::string shown = escape_bytes(name, {.high_bytes = true});
    // Skipped entries are still counted in the progress below, so done reaches n unless cancelled.
    if (!plain_file_name(name)) {
      result.skipped.push_back("entry " + std::to_string(i) + " ('" + shown + "'): not a plain file name");
    } else if (!written.insert(ascii_lower(name)).second) {
      result.skipped.push_back("entry " + std::to_string(i) + " ('" + shown + "'): an earlier entry has that name");
    } else {
      export_to(i, folder / name);
      ++result.written;
    }
    sink.step(kOperation, "extract-entry", i + 1, n);
  }
  return result;
}

std::uint64_t ImgArchive::free_space() const {
  std::error_code ec;
  const std::uint64_t size = fs::file_size(path_, ec);
  if (ec) fail("cannot read its size: " + ec.message());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> used;
  // For version 2, the header and records up to stored_count_, rounded up to whole sectors, count
  // as used.
  if (layout_ == Layout::v2) used.emplace_back(0, round_up_to_sector(record_pos(stored_count_)));
  for (const Entry& e : entries_) {
    const std::uint64_t start = std::uint64_t{e.offset} * kSectorSize;
    used.emplace_back(start, start + std::uint64_t{e.data_sectors()} * kSectorSize);
  }
  std::sort(used.begin(), used.end());
  std::uint64_t covered = 0;
  std::uint64_t reach = 0;  // end of the union so far
  // Example: intervals [0,4) and [2,6) in a file of 10. The first covers 4 and sets reach to 4;
  // the second is clipped to [4,6) and adds 2, leaving 4 free.
  for (auto [start, end] : used) {
    // Starts are clipped to the end of the union so far and to the file size, so overlaps and
    // bytes past the end are not counted.
    start = std::min(std::max(start, reach), size);
    end = std::min(end, size);
    if (end > start) covered += end - start;
    reach = std::max(reach, end);
  }
  return size - covered;
}

ImgArchive ImgArchive::create(const fs::path& img_path, Layout layout) {
  // fail() needs an opened instance, so create() builds a message of the same form itself.
  auto refuse = [&](const std::string& why) { throw ImgError("Archive " + img_path.string() + ": " + why); };
  std::error_code ec;
  // An early check for a clear message; create_file_exclusive below refuses a file made in between
  // as well.
  if (fs::exists(img_path, ec)) refuse("a file of that name is already there");
  try {
    if (layout == Layout::v2) {
      // One sector holding the magic and then zeros, so the count at byte 4 reads 0.
      std::vector<std::uint8_t> head(kSectorSize, 0);
      std::copy(kV2Magic.begin(), kV2Magic.end(), head.begin());
      if (!create_file_exclusive(img_path, head)) refuse("a file of that name is already there");
    } else {
      fs::path dir = img_path;
      dir.replace_extension(".dir");
      // find_sibling catches a .dir in another letter case; fs::exists also catches one that is
      // not a regular file.
      if (find_sibling(img_path, ".dir") || fs::exists(dir, ec))
        refuse("a directory file " + dir.filename().string() + " is already there");
      if (!create_file_exclusive(dir, {})) refuse("a directory file of that name is already there");
      if (!create_file_exclusive(img_path, {})) {
        // The .dir just made is removed, so a failed create leaves no half pair.
        fs::remove(dir, ec);
        refuse("a file of that name is already there");
      }
    }
  } catch (const FileError& err) {
    throw ImgError(err.what());
  }
  return open(img_path);
}

bool ImgArchive::rebuild(const ProgressSink& sink, const CancelCheck& cancel) {
  RandomAccessFile src(path_, RandomAccessFile::Mode::read);
  const fs::path tmp_img = pending_path(path_);
  const fs::path tmp_dir = pending_path(dir_path_);
  auto cleanup = [&] { remove_pending(path_, dir_path_, layout_); };
  // Removes left-overs of an earlier interrupted rebuild before creating the new file.
  cleanup();
  try {
    RandomAccessFile out(tmp_img, RandomAccessFile::Mode::create);
    const std::uint64_t n = entries_.size();
    // Version 2 data starts after a header and exactly n records, rounded up to whole sectors.
    const std::uint64_t first_sector = layout_ == Layout::v2 ? sectors_for(kV2HeaderSize + n * kRecordSize) : 0;
    basics::ByteWriter dir;
    if (layout_ == Layout::v2) {
      dir.raw(kV2Magic);
      dir.u32(static_cast<std::uint32_t>(n));
    }
    std::uint64_t next = first_sector;
    std::uint64_t copied = 0;
    auto stop_here = [&] {
      if (!cancel || !cancel()) return false;
      // The output is closed before its files are removed.
      out.close();
      cleanup();
      return true;
    };
    for (const Entry& e : entries_) {
      if (stop_here()) return false;
      // next counts sectors in 64 bits, but a record holds only 32.
      if (next > std::numeric_limits<std::uint32_t>::max()) fail("the rebuilt archive would be too large");
      auto record = e.record;
      // Entries are packed back to back from first_sector, so gaps and the bytes of removed
      // entries are dropped.
      set_position(record, layout_, static_cast<std::uint32_t>(next), e.data_sectors());
      dir.raw(std::span<const std::uint8_t>(record));
      copy_sectors(src, std::uint64_t{e.offset} * kSectorSize, out, next * kSectorSize, e.data_sectors());
      next += e.data_sectors();
      sink.step(kOperation, "rebuild-entry", ++copied, n);
    }
    if (layout_ == Layout::v2) {
      // The header goes in last, zero-padded up to first_sector, where the first entry's data
      // begins.
      std::vector<std::uint8_t> head = dir.take();
      head.resize(static_cast<std::size_t>(first_sector * kSectorSize), 0);
      out.write_at(0, head);
    }
    out.sync();
    out.close();
    // The new directory appears whole (written beside and renamed), and
    // only after the new data file is complete.
    if (layout_ == Layout::v1) write_file_atomic(tmp_dir, dir.bytes());
    sink.step(kOperation, "rebuild-written", n, n);
    // The last point where stopping leaves the old archive in place.
    if (stop_here()) return false;
    // The source is closed before the rename replaces the file it reads.
    src.close();
    // For version 1, the new data file sits beside the old .dir until the next rename; open()
    // finishes that state through finish_interrupted_rebuild().
    fs::rename(tmp_img, path_);
    if (layout_ == Layout::v1) {
      sink.step(kOperation, "rebuild-img-renamed", n, n);
      fs::rename(tmp_dir, dir_path_);
    }
    sync_dir(folder_of(path_));
  } catch (const ImgError&) {
    cleanup();
    throw;
  } catch (const std::exception& err) {
    cleanup();
    fail(std::string("rebuild failed: ") + err.what());
  }
  // Loads the rebuilt directory; the pending files no longer exist, having been renamed.
  reload();
  sink.step(kOperation, "rebuild-done", entries_.size(), entries_.size());
  return true;
}

}  // namespace torq::img
