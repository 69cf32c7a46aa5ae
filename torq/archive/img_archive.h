// The game's model archive (models/gta3.img) in both layouts the games use
// (img_format.h).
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
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "torq/archive/img_format.h"
#include "torq/core/error.h"
#include "torq/core/progress.h"

namespace torq::img {

namespace fs = std::filesystem;

// Any failure of the archive: unreadable, refused layout ("VERF"), bad
// index, failed write. what() names the archive and the problem.
class ImgError : public Error {
 public:
  using Error::Error;
};

class RandomAccessFile;

struct Entry {
  std::uint32_t offset = 0;        // sectors, as stored
  std::uint32_t size = 0;          // sectors; for version 2 the streaming size
  std::uint32_t archive_size = 0;  // version 2 only: "size in archive", usually 0
  std::string name;                // up to 24 bytes, read to the first zero
  // The 32-byte directory record as stored and as handed to bridge callers.
  Record record{};
  // Position of the record in the stored directory (differs from the index
  // in entries() once bad records before it were skipped).
  std::size_t slot = 0;

  // Sectors the entry's bytes occupy in the data file.
  std::uint32_t data_sectors() const { return archive_size != 0 ? archive_size : size; }
};

// Asked between the steps of a long operation; true stops it at the next
// point where stopping leaves the archive as it was.
using CancelCheck = std::function<bool()>;

// Entry names the archive accepts for new and renamed entries: 1 to 23
// printable ASCII characters (the 24-byte field keeps its terminating
// zero). nullopt when the name is fine, otherwise why it is refused.
std::optional<std::string> check_new_name(std::string_view name);

// What extract_all() did.
struct ExtractResult {
  std::size_t written = 0;
  // One line per entry not written: a name that is no plain file name, or a
  // second entry of a name already written.
  std::vector<std::string> skipped;
  bool cancelled = false;
};

class ImgArchive {
 public:
  // Reads only the directory. `img_path` is the archive file (for version 1
  // the data file; its .dir is found beside it, stem and extension matched
  // case-insensitively). Throws ImgError for a missing file, a "VERF"
  // archive, a version 1 archive without its .dir, or an unreadable
  // directory.
  static ImgArchive open(const fs::path& img_path);

  // Makes a new empty archive and opens it: version 1 an empty data file
  // and an empty .dir of the same stem; version 2 "VER2", a count of 0 and
  // zeros to the end of the first sector. Never replaces a file: throws
  // ImgError when one of them exists.
  static ImgArchive create(const fs::path& img_path, Layout layout);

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
  //
  // `cancel` is asked before each entry and once more before the first
  // rename: when it says stop, the new files are removed, the archive is
  // untouched and rebuild() returns false. True when the rebuild is done.
  bool rebuild(const ProgressSink& sink = {}, const CancelCheck& cancel = {});

  // Appends a new entry named `name` holding `data`. A name already there
  // (letter case ignored) is refused unless `replace_existing`, when every
  // entry of that name is replaced instead (replace()). Names are checked
  // by check_new_name(). Refusals throw ImgError and leave every file as it
  // was. The data is appended and flushed first; the entry appears only
  // with the last directory write (version 1: the .dir rewritten
  // atomically; version 2: the record written after the last one, then the
  // count in the header). When the version 2 directory has no room for one
  // more record before the first entry's data, that entry is first moved to
  // the end of the file the way replace() moves data (copied and flushed,
  // then its 4-byte position changed), as often as needed, so a crash
  // leaves every entry readable, the new one wholly there or absent.
  //
  // Reports (operation "archive") "move-chunk" per piece of a moved entry
  // (bytes), "move-synced" and "move-dir-written" per moved entry;
  // "data-chunk", "data-written", "data-synced" for the new bytes; version
  // 2 "record-written" (record in place, count not yet); "dir-written" once
  // the entry is listed; "done".
  void add(std::string_view name, std::span<const std::uint8_t> data, bool replace_existing = false,
           const ProgressSink& sink = {});

  // Drops the entry from the directory; its bytes stay in the file as free
  // space until a rebuild. Version 1 rewrites the .dir atomically. Version 2
  // moves the later records one slot down in one write, then lowers the
  // count: a crash in between lists the last entry twice and loses none.
  // Reports "records-moved" (version 2), "dir-written", "done".
  void remove(std::size_t index, const ProgressSink& sink = {});

  // Gives the entry a new name (check_new_name(); refused when another
  // entry already has it, letter case ignored). Version 1 rewrites the .dir
  // atomically; version 2 writes the 24-byte name field in one write.
  // Reports "dir-written", "done".
  void rename(std::size_t index, std::string_view new_name, const ProgressSink& sink = {});

  // Writes every entry into `folder` (made when missing) as a file of the
  // entry's name, zero padding included, replacing files of that name. The
  // first entry of a name wins; names that are not plain file names (path
  // separators, "." or "..", characters Windows refuses in file names, a
  // trailing dot or blank) are skipped. Reports "extract-entry" per
  // entry (done/total in entries); `cancel` is asked before each entry.
  ExtractResult extract_all(const fs::path& folder, const ProgressSink& sink = {},
                            const CancelCheck& cancel = {}) const;

  // Bytes of the archive file that neither an entry nor (version 2) the
  // directory's sectors use: what a rebuild would give back.
  std::uint64_t free_space() const;

 private:
  ImgArchive() = default;
  void check_index(std::size_t index) const;
  void check_name_is_free(std::string_view name, std::optional<std::size_t> except) const;
  // Throws unless the directory on disk is the one read by open() and, for
  // version 2, every record of it was read.
  void check_directory_unchanged(const RandomAccessFile& file) const;
  // Version 1: writes the .dir atomically and keeps it as dir_bytes_.
  void write_v1_directory(std::vector<std::uint8_t> dir);
  // Version 2: moves the entries whose data starts before `dir_end` to the
  // end of the file, each crash-safely.
  void make_directory_room(RandomAccessFile& file, std::uint64_t dir_end, const ProgressSink& sink);
  void reload();
  void check_data_size(std::uint64_t bytes, std::string_view name) const;
  // Appends the bytes sector-aligned at the end and flushes them (steps
  // "data-chunk", "data-written", "data-synced"); returns their sector.
  std::uint32_t append_data(RandomAccessFile& file, std::span<const std::uint8_t> data, const ProgressSink& sink) const;
  [[noreturn]] void fail(const std::string& what) const;

  fs::path path_;
  fs::path dir_path_;
  Layout layout_ = Layout::v2;
  std::vector<Entry> entries_;
  std::vector<std::string> warnings_;
  // The whole directory as read (version 1: the .dir; version 2: the header
  // and the records), so changes rewrite it with only their bytes different
  // and can tell when another program changed it.
  std::vector<std::uint8_t> dir_bytes_;
  // Version 2: the count in the header, and whether every record was read.
  std::uint32_t stored_count_ = 0;
  bool directory_whole_ = true;
};

}  // namespace torq::img
