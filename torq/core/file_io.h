// Whole-file reading and crash-safe whole-file writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "torq/core/error.h"

namespace torq {

namespace fs = std::filesystem;

// Thrown by the file helpers; what() names the file and the failure.
class FileError : public Error {
 public:
  using Error::Error;
};

// Reads the whole file. Throws FileError when it cannot be opened or read.
std::vector<std::uint8_t> read_file(const fs::path& path);

// Reads at most max_bytes from the start of the file.
std::vector<std::uint8_t> read_file_prefix(const fs::path& path, std::size_t max_bytes);

// Replaces (or creates) the file with exactly these bytes. The bytes go to a
// temporary file in the same folder, are flushed to disk, and the temporary
// file is renamed over the target, so the target is at every instant either
// wholly old or wholly new. Throws FileError on failure; the target is then
// untouched and the temporary file removed.
//
// Flush::to_disk also waits until the bytes and the rename are on disk, so
// they survive a power loss. Scratch files (exports into the temporary
// folder, the merged catalogue file) need not pay for that: Flush::none keeps
// the replace-by-rename but skips the waits.
enum class Flush { to_disk, none };
void write_file_atomic(const fs::path& path, std::span<const std::uint8_t> bytes, Flush flush = Flush::to_disk);
void write_file_atomic(const fs::path& path, std::string_view bytes, Flush flush = Flush::to_disk);

// Writes a new file and never replaces one: the bytes go to a temporary
// file beside the target, are flushed, and are then given the target's name
// only when that name is free. Returns false (nothing changed) when the
// target exists. Throws FileError on failure.
bool create_file_exclusive(const fs::path& path, std::span<const std::uint8_t> bytes);

// Flushes an open file descriptor's data to disk (no-op where unsupported).
void sync_fd(int fd);

// Flushes a folder's entry table so a rename in it survives a power loss.
void sync_dir(const fs::path& dir);

// Looks for `name` inside `dir` ignoring the case of A-Z (copies of the
// games on case-sensitive file systems mix case); the exact spelling wins,
// then the smallest of several. nullopt when there is none.
std::optional<fs::path> find_in_dir_icase(const fs::path& dir, std::string_view name);

// A unique folder named prefix + "-" + random letters, made in the user's
// temporary folder or in `parent`, and removed with its contents on
// destruction. Throws FileError when it cannot be made.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "torq");
  TempDir(std::string_view prefix, const fs::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace torq
