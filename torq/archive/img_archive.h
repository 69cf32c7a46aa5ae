// The game's model archive (models/gta3.img) in both layouts the games use.
//
// Version 1 (III, Vice City): the data file plus a .dir of 32-byte entries
// beside it. Version 2 (San Andreas): "VER2", a count and the entries at the
// start of the one file. Offsets and sizes count 2048-byte sectors.
//
// This class is what the program uses directly; the C functions of
// imgbridge.h are a thin layer over it for callers that want that contract.
//
// Robustness: opening reads only the directory; entries whose data lies
// outside the data file, overlaps the directory or whose name is not text
// are skipped and named in warnings(). Replacing appends the new bytes at
// the end of the data file, flushes them, and only then changes the one
// directory entry, so a crash at any instant leaves the entry wholly old or
// wholly new and every other entry untouched.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "torq/core/progress.h"

namespace torq::img {

namespace fs = std::filesystem;

inline constexpr std::size_t kSectorSize = 2048;
// Version 2 stores the streaming size in a uint16.
inline constexpr std::uint32_t kMaxV2Sectors = 0xFFFF;

// Any failure of the archive: unreadable, refused layout ("VERF"), bad
// index, failed write. what() names the archive and the problem.
class ImgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Layout { v1, v2 };

struct Entry {
  std::uint32_t offset = 0;        // sectors, as stored
  std::uint32_t size = 0;          // sectors; for version 2 the streaming size
  std::uint32_t archive_size = 0;  // version 2 only: "size in archive", usually 0
  std::string name;                // up to 24 bytes, read to the first zero
  // The 32-byte directory record as stored and as handed to bridge callers.
  std::array<std::uint8_t, 32> record{};
  // Position of the record in the stored directory (differs from the index
  // in entries() once bad records before it were skipped).
  std::size_t slot = 0;

  // Sectors the entry's bytes occupy in the data file.
  std::uint32_t data_sectors() const { return archive_size != 0 ? archive_size : size; }
};

class ImgArchive {
 public:
  // Reads only the directory. `img_path` is the archive file (for version 1
  // the data file; its .dir is found beside it, stem and extension matched
  // case-insensitively). Throws ImgError for a missing file, a "VERF"
  // archive, a version 1 archive without its .dir, or an unreadable
  // directory.
  static ImgArchive open(const fs::path& img_path);

  Layout layout() const { return layout_; }
  const fs::path& path() const { return path_; }
  // Version 1: the .dir file; version 2: the archive itself.
  const fs::path& dir_path() const { return dir_path_; }
  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t count() const { return entries_.size(); }
  const Entry& entry(std::size_t index) const;
  const std::vector<std::string>& warnings() const { return warnings_; }

  // Index of the first entry whose name equals `name` ignoring case.
  std::optional<std::size_t> find(std::string_view name) const;
  // Indices of every entry of that name, in directory order.
  std::vector<std::size_t> find_all(std::string_view name) const;

  // The entry's bytes, zero padding of the last sector included.
  std::vector<std::uint8_t> read(std::size_t index) const;
  // Writes the entry's bytes to dest (created or overwritten through a
  // temporary file and rename; not flushed to disk, being a copy).
  void export_to(std::size_t index, const fs::path& dest) const;

  // Replaces the entry's content, keeping its name and index. Crash-safe:
  // the new bytes are appended sector-aligned at the end of the data file
  // and flushed before the directory entry changes; every other entry stays
  // byte-identical. Throws ImgError (archive unchanged) when the data is too
  // large for the layout or the directory changed on disk since open().
  //
  // Reports to `sink` (operation "archive") the steps "data-chunk" after
  // each piece of the new bytes (done/total in bytes), "data-written",
  // "data-synced", "dir-written" and "done".
  void replace(std::size_t index, std::span<const std::uint8_t> data, const ProgressSink& sink = {});
  void replace_from_file(std::size_t index, const fs::path& source, const ProgressSink& sink = {});

  // Writes every live entry back to back in directory order into a new
  // archive beside the old one and renames it into place; skipped records
  // are dropped. Reloads the directory afterwards. Version 1 renames two
  // files: should the process stop between the two renames, the next
  // open() installs the waiting directory, so the pair always matches.
  //
  // Reports to `sink` (operation "archive") "rebuild-entry" after each
  // entry copied (done/total in entries), "rebuild-written" once the new
  // files are complete, "rebuild-img-renamed" between the two renames of
  // version 1, and "rebuild-done".
  void rebuild(const ProgressSink& sink = {});

 private:
  ImgArchive() = default;
  void check_index(std::size_t index) const;
  [[noreturn]] void fail(const std::string& what) const;

  fs::path path_;
  fs::path dir_path_;
  Layout layout_ = Layout::v2;
  std::vector<Entry> entries_;
  std::vector<std::string> warnings_;
  // Version 1: the whole .dir as read, so a replacement rewrites it with
  // only the changed record different.
  std::vector<std::uint8_t> dir_bytes_;
};

}  // namespace torq::img
