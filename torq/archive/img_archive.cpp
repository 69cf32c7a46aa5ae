#include "torq/archive/img_archive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "torq/archive/img_directory.h"
#include "torq/archive/random_access_file.h"
#include "torq/core/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"

namespace torq::img {

namespace {

// Entry data is copied in pieces of this size, so memory stays bounded.
constexpr std::size_t kCopyChunk = 1 << 20;

constexpr std::string_view kOperation = "archive";

fs::path folder_of(const fs::path& p) { return p.has_parent_path() ? p.parent_path() : fs::path("."); }

// Where a rebuild writes the new file before renaming it over `target`.
// The name is fixed so that an interrupted rebuild can be recognised.
fs::path pending_path(const fs::path& target) {
  return folder_of(target) / ("." + target.filename().string() + ".rebuild-new");
}

// A version 1 rebuild renames two files. If it was stopped after the data
// file was renamed and before the directory was, the new directory is
// still waiting beside the old one: finish the job, or the pair would not
// match. (While both new files wait, the old pair is intact and whole.)
bool finish_interrupted_rebuild(const fs::path& img, const fs::path& dir) {
  std::error_code ec;
  const fs::path waiting_dir = pending_path(dir);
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
  if (layout == Layout::v1) fs::remove(pending_path(dir), ec);
  fs::remove(pending_path(img), ec);
}

// The file beside `file` with the same stem and another extension (the
// .dir of a version 1 data file, or the other way round), found whatever
// its letter case.
std::optional<fs::path> find_sibling(const fs::path& file, std::string_view extension) {
  const auto found = find_in_dir_icase(folder_of(file), file.stem().string() + std::string(extension));
  std::error_code ec;
  if (found && fs::is_regular_file(*found, ec)) return found;
  return std::nullopt;
}

// Copies `sectors` sectors from `src` at `from` to `dst` at `to`; bytes the
// source no longer holds (a short last sector) are written as zeros.
void copy_sectors(const RandomAccessFile& src, std::uint64_t from, RandomAccessFile& dst, std::uint64_t to,
                  std::uint64_t sectors) {
  const std::uint64_t src_size = src.size();
  std::vector<std::uint8_t> buf;
  std::uint64_t left = sectors * kSectorSize;
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyChunk));
    buf.assign(n, 0);
    const std::uint64_t avail = from < src_size ? std::min<std::uint64_t>(n, src_size - from) : 0;
    if (avail > 0 && !src.read_at(from, std::span(buf).first(static_cast<std::size_t>(avail))))
      throw ImgError("the data file ended while copying");
    dst.write_at(to, buf);
    from += n;
    to += n;
    left -= n;
  }
}

}  // namespace

ImgArchive ImgArchive::open(const fs::path& img_path) {
  ImgArchive a;
  a.path_ = img_path;
  std::error_code ec;
  if (iequals(img_path.extension().string(), ".dir")) {
    // Given the directory of a version 1 pair: the archive is its .img.
    auto data = find_sibling(img_path, ".img");
    if (!data) a.fail("this is a version 1 directory and the .img file beside it is missing");
    a.path_ = *data;
  }
  if (!fs::is_regular_file(a.path_, ec)) {
    if (auto dir = find_sibling(a.path_, ".dir"))
      a.fail("the data file is missing (its directory " + dir->filename().string() + " is there)");
    a.fail("no such archive file");
  }

  std::vector<std::uint8_t> magic;
  try {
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
      scan = scan_v2_directory(
          [&file](std::uint64_t offset, std::span<std::uint8_t> out) { return file.read_at(offset, out); }, size);
    } catch (const ImgError& e) {
      a.fail(e.what());
    }
    a.entries_ = std::move(scan.entries);
    a.warnings_ = std::move(scan.warnings);
    return a;
  }

  a.layout_ = Layout::v1;
  auto dir = find_sibling(a.path_, ".dir");
  if (!dir) a.fail("not a version 2 archive (no \"VER2\" at its start) and no .dir directory beside it");
  a.dir_path_ = *dir;
  if (finish_interrupted_rebuild(a.path_, a.dir_path_))
    a.warnings_.push_back("finished an interrupted rebuild: installed the rebuilt directory " + a.dir_path_.string());
  const std::uint64_t img_size = fs::file_size(a.path_, ec);
  if (ec) a.fail("cannot read its size: " + ec.message());
  try {
    a.dir_bytes_ = read_file(a.dir_path_);
  } catch (const FileError& e) {
    throw ImgError(e.what());
  }
  DirectoryScan scan = scan_v1_directory(a.dir_bytes_, img_size);
  a.entries_ = std::move(scan.entries);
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
  const std::uint64_t start = std::uint64_t{e.offset} * kSectorSize;
  const std::uint64_t want = std::uint64_t{e.data_sectors()} * kSectorSize;
  // Checked against the file when the directory was read; the file may
  // have shrunk since.
  if (start + want > sectors_for(size) * kSectorSize)
    fail("entry '" + e.name + "' lies past the end of the file (was it changed by another program?)");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(want), 0);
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
    bytes = read_file(source);
  } catch (const FileError& e) {
    throw ImgError(e.what());
  }
  replace(index, bytes, sink);
}

void ImgArchive::replace(std::size_t index, std::span<const std::uint8_t> data, const ProgressSink& sink) {
  check_index(index);
  Entry& e = entries_[index];
  const std::uint64_t sectors = sectors_for(data.size());
  if (layout_ == Layout::v2 && sectors > kMaxV2Sectors)
    fail("cannot store " + std::to_string(data.size()) + " bytes in entry '" + e.name +
         "': a version 2 entry holds at most 65535 sectors (128 MiB)");
  if (sectors > std::numeric_limits<std::uint32_t>::max())
    fail("the new content of '" + e.name + "' is too large for the directory");

  RandomAccessFile file(path_, RandomAccessFile::Mode::read_write);

  // Refuse to work from a stale directory: another program may have moved
  // entries since it was read.
  const std::uint64_t record_pos = kV2HeaderSize + e.slot * kRecordSize;
  if (layout_ == Layout::v2) {
    Record on_disk{};
    if (!file.read_at(record_pos, on_disk) || on_disk != e.record)
      fail("the directory changed on disk since it was read; open the archive again");
  } else {
    std::vector<std::uint8_t> on_disk;
    try {
      on_disk = read_file(dir_path_);
    } catch (const FileError& err) {
      throw ImgError(err.what());
    }
    if (on_disk != dir_bytes_)
      fail("the directory " + dir_path_.string() + " changed on disk since it was read; open the archive again");
  }

  // New bytes go after everything else, on a sector boundary, where no
  // live entry can be.
  const std::uint64_t new_sector = sectors_for(file.size());
  if (new_sector + sectors > std::numeric_limits<std::uint32_t>::max()) fail("the archive is too large to append to");
  const std::uint64_t at = new_sector * kSectorSize;
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t n = std::min(kCopyChunk, data.size() - done);
    file.write_at(at + done, data.subspan(done, n));
    done += n;
    sink.step(kOperation, "data-chunk", done, data.size());
  }
  const std::size_t pad = static_cast<std::size_t>(sectors * kSectorSize - data.size());
  if (pad > 0) {
    const std::vector<std::uint8_t> zeros(pad, 0);
    file.write_at(at + data.size(), zeros);
  }
  sink.step(kOperation, "data-written", data.size(), data.size());
  file.sync();
  sink.step(kOperation, "data-synced", data.size(), data.size());

  auto record = e.record;
  set_position(record, layout_, static_cast<std::uint32_t>(new_sector), static_cast<std::uint32_t>(sectors));
  if (layout_ == Layout::v2) {
    // Only the first 8 bytes (position and size) change. They are 8-byte
    // aligned in the file, so they never straddle a disk sector: one write
    // that the disk and the kernel apply whole.
    file.write_at(record_pos, std::span<const std::uint8_t>(record).first(8));
    sink.step(kOperation, "dir-written", data.size(), data.size());
    file.sync();
  } else {
    std::vector<std::uint8_t> dir = dir_bytes_;
    std::copy(record.begin(), record.end(), dir.begin() + static_cast<std::ptrdiff_t>(e.slot * kRecordSize));
    try {
      write_file_atomic(dir_path_, dir);
    } catch (const FileError& err) {
      throw ImgError(err.what());
    }
    dir_bytes_ = std::move(dir);
    sink.step(kOperation, "dir-written", data.size(), data.size());
  }
  e.offset = static_cast<std::uint32_t>(new_sector);
  e.size = static_cast<std::uint32_t>(sectors);
  e.archive_size = 0;
  e.record = record;
  sink.step(kOperation, "done", data.size(), data.size());
}

void ImgArchive::rebuild(const ProgressSink& sink) {
  RandomAccessFile src(path_, RandomAccessFile::Mode::read);
  const fs::path tmp_img = pending_path(path_);
  const fs::path tmp_dir = pending_path(dir_path_);
  auto cleanup = [&] { remove_pending(path_, dir_path_, layout_); };
  cleanup();
  try {
    RandomAccessFile out(tmp_img, RandomAccessFile::Mode::create);
    const std::uint64_t n = entries_.size();
    const std::uint64_t first_sector = layout_ == Layout::v2 ? sectors_for(kV2HeaderSize + n * kRecordSize) : 0;
    ByteWriter dir;
    if (layout_ == Layout::v2) {
      dir.raw(kV2Magic);
      dir.u32(static_cast<std::uint32_t>(n));
    }
    std::uint64_t next = first_sector;
    std::uint64_t copied = 0;
    for (const Entry& e : entries_) {
      if (next > std::numeric_limits<std::uint32_t>::max()) fail("the rebuilt archive would be too large");
      auto record = e.record;
      set_position(record, layout_, static_cast<std::uint32_t>(next), e.data_sectors());
      dir.raw(std::span<const std::uint8_t>(record));
      copy_sectors(src, std::uint64_t{e.offset} * kSectorSize, out, next * kSectorSize, e.data_sectors());
      next += e.data_sectors();
      sink.step(kOperation, "rebuild-entry", ++copied, n);
    }
    if (layout_ == Layout::v2) {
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
    src.close();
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
  *this = open(path_);
  sink.step(kOperation, "rebuild-done", entries_.size(), entries_.size());
}

}  // namespace torq::img
