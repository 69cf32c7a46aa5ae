/*
 * Reads whole files or their start, and writes files so no reader sees a partial one. write_beside
 * fills a randomly named hidden file in the target's folder; write_file_atomic then renames it
 * over the target, while create_file_exclusive gives it the name only when that name is free.
 * Flush::to_disk syncs the file's data before closing and the folder after the rename.
 * find_in_dir_icase matches names whatever the case of their letters, and TempDir owns a uniquely
 * named folder that it removes with its contents on destruction.
 */
#include "torq/core/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "torq/core/text.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace torq {

namespace {

// Must run before any other call that could change errno.
std::string errno_text() { return std::strerror(errno); }

// Ten characters from 36 give 36^10 possible names; the generator is seeded once per process from
// random_device.
std::string random_suffix() {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (int i = 0; i < 10; ++i) s += digits[rng() % 36];
  return s;
}

}  // namespace

// The size comes from seeking to the end; a negative tellg means it is unknown and throws. An
// empty file skips the read and returns an empty vector.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Cannot open file " + path.string());
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  if (end < 0) throw FileError("Cannot read file " + path.string());
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw FileError("Cannot read file " + path.string());
  return bytes;
}

// A short file is not an error: the vector is cut to gcount, so a 6-byte file read with max_bytes
// 100 gives 6 bytes. Only a failed open throws.
std::vector<std::uint8_t> read_file_prefix(const fs::path& path, std::size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Cannot open file " + path.string());
  std::vector<std::uint8_t> bytes(max_bytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(max_bytes));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void sync_fd(int fd) {
#ifdef _WIN32
  _commit(fd);
#else
  ::fsync(fd);
#endif
}

void sync_dir(const fs::path& dir) {
#ifndef _WIN32
  // The folder is opened only to get a descriptor for fsync, and an empty path means the current
  // folder; if the open fails, no sync happens.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#else
  (void)dir;
#endif
}

namespace {

// Writes the bytes to a new temporary file beside `path` (flushed to disk
// when asked) and returns its path. Throws FileError naming `path`; the
// temporary file is then gone.
fs::path write_beside(const fs::path& path, std::span<const std::uint8_t> bytes, Flush flush) {
  // The temporary sits in the target's own folder, so the final rename stays on one file system;
  // the leading dot hides it.
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const fs::path tmp = dir / ("." + path.filename().string() + ".tmp-" + random_suffix());

  // Mode "wbx" refuses an existing file, so a clashing temporary name fails instead of being
  // shared.
  std::FILE* f = std::fopen(tmp.string().c_str(), "wbx");
  if (!f) throw FileError("Cannot write file " + path.string() + ": " + errno_text());
  // ok is folded in after each step so fflush and fclose still run after a failed write; an empty
  // span writes nothing and still makes an empty file.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fflush(f) == 0) && ok;
  if (ok && flush == Flush::to_disk) {
#ifdef _WIN32
    sync_fd(_fileno(f));
#else
    sync_fd(fileno(f));
#endif
  }
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    // errno is saved before fs::remove can change it; the removal's own error goes to ec and is
    // ignored.
    const std::string why = errno_text();
    std::error_code ec;
    fs::remove(tmp, ec);
    throw FileError("Cannot write file " + path.string() + ": " + why);
  }
  return tmp;
}

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

}  // namespace

void write_file_atomic(const fs::path& path, std::span<const std::uint8_t> bytes, Flush flush) {
  const fs::path tmp = write_beside(path, bytes, flush);
#ifdef _WIN32
  // MOVEFILE_REPLACE_EXISTING lets the move replace the target as rename does on POSIX, and
  // MOVEFILE_WRITE_THROUGH returns only after the move is flushed.
  const bool renamed = MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  const std::string why = renamed ? std::string() : std::system_category().message(static_cast<int>(GetLastError()));
#else
  const bool renamed = std::rename(tmp.c_str(), path.c_str()) == 0;
  const std::string why = renamed ? std::string() : errno_text();
#endif
  if (!renamed) {
    std::error_code ec;
    fs::remove(tmp, ec);
    throw FileError("Cannot replace file " + path.string() + ": " + why);
  }
  // Runs only after a successful rename and makes the new name durable.
  if (flush == Flush::to_disk) sync_dir(folder_of(path));
}

// The exists check only saves writing a temporary; a name taken after it is still caught, because
// the link or move below fails on an existing target.
bool create_file_exclusive(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (fs::exists(path, ec)) return false;
  const fs::path tmp = write_beside(path, bytes, Flush::to_disk);
  // The complete file gets its name only when the name is free, so an
  // existing file is never replaced, not even by a concurrent writer.
#ifdef _WIN32
  const bool named = MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  // Read before fs::remove, which may reset the last error; the temporary is removed whether the
  // move worked or not.
  const DWORD error = named ? 0 : GetLastError();
  fs::remove(tmp, ec);
  const bool taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  const std::string why = named ? std::string() : std::system_category().message(static_cast<int>(error));
#else
  // link fails with EEXIST on an existing target; unlinking the temporary afterward leaves only
  // the target, or nothing new.
  const bool named = ::link(tmp.c_str(), path.c_str()) == 0;
  const int error = errno;
  ::unlink(tmp.c_str());
  const bool taken = error == EEXIST;
  const std::string why = named ? std::string() : std::generic_category().message(error);
#endif
  if (!named) {
    // A taken name is the ordinary false result; every other failure throws.
    if (taken) return false;
    throw FileError("cannot create " + path.string() + ": " + why);
  }
  sync_dir(folder_of(path));
  return true;
}

void write_file_atomic(const fs::path& path, std::string_view bytes, Flush flush) {
  write_file_atomic(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), flush);
}

// One exists call settles the exact spelling; otherwise the folder is scanned, and a missing or
// unreadable folder sets ec, ends the loop and gives nullopt.
std::optional<fs::path> find_in_dir_icase(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  const fs::path exact = dir / std::string(name);
  if (fs::exists(exact, ec)) return exact;
  std::optional<fs::path> found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (iequals(entry, name)) {
      // Directory order is arbitrary; take the smallest spelling so the
      // choice does not depend on it.
      if (!found || entry < found->filename().string()) found = it->path();
    }
  }
  return found;
}

TempDir::TempDir(std::string_view prefix) : TempDir(prefix, fs::temp_directory_path()) {}

// Up to 100 names are tried: an existing name is skipped, while a real error such as a missing
// parent or a parent that is a file stops at once, and its text is added to the message.
TempDir::TempDir(std::string_view prefix, const fs::path& parent) {
  std::error_code ec;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = parent / (std::string(prefix) + "-" + random_suffix());
    // create_directory reports an existing folder as "not created": then
    // another name is tried.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
    if (ec) break;
  }
  throw FileError("Cannot create a temporary folder in " + parent.string() +
                  (ec ? ": " + ec.message() : std::string()));
}

// Errors go to ec and are ignored, so the destructor never throws.
TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace torq
