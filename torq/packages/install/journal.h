// The install journal: before an installation changes its first game file
// it records in one file in the game folder everything needed to put the
// folder back (the bytes of every data file, collision file and DFF it
// will rewrite, and the directory record of every archive entry it will
// replace; replaced archive bytes stay in the archive, since a replacement
// appends). Removing the journal is the installation's commit. A failed
// installation rolls back from it; a journal found at start is left by an
// installation that was stopped, and is rolled back then.
//
// The journal is written whole through a temporary file and rename, with a
// checksum: a damaged or short one was never in place while a game file
// changed, so it is removed without touching anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "torq/archive/img_format.h"
#include "torq/core/flow_result.h"
#include "torq/gamedata/gamefolder.h"

namespace torq::install {

namespace fs = std::filesystem;

inline constexpr const char* kJournalName = "torq-install.journal";

// The journal file of a game folder.
fs::path journal_path(const fs::path& game_root);
// Removes the journal, flushing its folder's entry table: the commit of an
// installation, or the end of its rollback. FileError on failure.
void remove_journal(const fs::path& journal);

// A file as it was before the installation: its bytes, or absent.
struct JournalFile {
  fs::path path;
  bool existed = false;
  std::vector<std::uint8_t> bytes;
};

// An archive entry's directory record as it was before the installation.
struct JournalEntry {
  fs::path dir_file;  // version 1: the .dir; version 2: the archive itself
  img::Layout layout = img::Layout::v2;
  std::uint64_t slot = 0;  // the record's position in the directory
  img::Record record{};
};

class Journal {
 public:
  // Records the file's current bytes (or that it is absent). FileError when
  // it exists but cannot be read.
  void add_file(const fs::path& path);
  // Records the directory record of every entry of the archive named
  // `name` (letter case ignored). ImgError when the archive cannot be read.
  void add_archive_entries(const fs::path& img_path, std::string_view name);

  // Files and archive records recorded, in the order they were added.
  using Item = std::variant<JournalFile, JournalEntry>;
  const std::vector<Item>& items() const { return items_; }

  // Writes the journal through a temporary file and rename, flushed to
  // disk. FileError on failure.
  void write(const fs::path& path) const;
  // The journal in the file; nullopt when it is damaged or short. FileError
  // when it cannot be read.
  static std::optional<Journal> read(const fs::path& path);

  // Puts every recorded file and record back, the last recorded first;
  // returns how many differed and were restored. Files and records that are
  // as recorded are left alone, so a rollback can run again after it was
  // stopped. Throws (FileError, ImgError) when one cannot be restored.
  int rollback() const;

 private:
  std::vector<Item> items_;
};

enum class RecoveryStatus {
  nothing,      // no journal: nothing to do
  rolled_back,  // an unfinished installation was rolled back
  discarded,    // a damaged journal was removed; nothing was touched
  failed,       // the rollback failed: the journal stays for the next try
};

// `message`: what was done, for a notice ("" for nothing); `log`: the same.
struct RecoveryResult : FlowResult<RecoveryStatus> {
  int restored = 0;  // files and archive records put back
};

// Looks for a journal in the game folder and rolls the unfinished
// installation back. Every start of the program and every torq-cli command
// with a game folder calls it first.
RecoveryResult recover_install(const fs::path& game_root);

// Log lines of a rollback.
std::string rolled_back_line(int restored);
std::string rollback_failed_line(const std::string& why, const fs::path& journal);

}  // namespace torq::install
