/*
 * Maps Windows-style guest paths, confined to one guest directory, onto files below a host root,
 * and holds the host descriptors the guest opens. fullPath normalises a guest path into that
 * directory or refuses it. hostPath turns the result into a host path, matching existing names
 * without regard to case. open keeps the descriptor in open_ under a numeric id, which the read,
 * write, seek, truncate, path and close calls look up. Failures come back as errno values, which
 * windowsErrorFromErrno turns into Windows error codes.
 */
#include "guest_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "basics/ascii.h"

namespace povcam::emu {

namespace {

// Splits on backslashes only and keeps empty parts: a\b gives a and b, an empty string gives one
// empty part, and a leading backslash gives an empty first part. Callers skip the empty parts.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '\\') {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  parts.push_back(current);
  return parts;
}

// Refuses control characters and the characters Windows forbids in names; a backslash never
// reaches here because components splits on it.
bool validComponent(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
  });
}

}  // namespace

// Stripping trailing backslashes keeps exactly one separator between guestDirectory_ and each
// name, and lets its length mark where the inside part of a full path begins in hostPath.
GuestFiles::GuestFiles(std::filesystem::path root, std::string guestDirectory)
    : root_(std::move(root)), guestDirectory_(std::move(guestDirectory)) {
  while (!guestDirectory_.empty() && guestDirectory_.back() == '\\') guestDirectory_.pop_back();
}

// Both slash kinds count as separators. The first two characters of the guest directory serve as
// its drive, and a path that names a drive must name that one, case aside, followed by a
// backslash. With guest directory C:\Game, c:/game/data/../x.txt resolves to C:\Game\x.txt, while
// ..\x or a rooted path outside \Game gives nullopt.
std::optional<std::string> GuestFiles::fullPath(std::string_view guestPath) const {
  std::string path(guestPath);
  std::replace(path.begin(), path.end(), '/', '\\');
  if (path.empty() || path.rfind("\\\\", 0) == 0) return std::nullopt;  // device and network names

  // What lies inside the folder, as components.
  std::vector<std::string> parts;
  const std::string drive = basics::ascii_lower(guestDirectory_.substr(0, 2));
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    if (basics::ascii_lower(path.substr(0, 2)) != drive || path.size() == 2 || path[2] != '\\') return std::nullopt;
    rest = std::string_view(path).substr(2);
  }
  if (!rest.empty() && rest.front() == '\\') {
    // From the drive's root: it must go through the folder itself.
    std::vector<std::string> folder = components(std::string_view(guestDirectory_).substr(2));
    // Empty parts from doubled or leading backslashes would throw off the prefix comparison below.
    std::erase(folder, std::string());
    std::vector<std::string> given;
    for (const std::string& part : components(rest.substr(1))) {
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        // A .. above the drive root is refused, not clamped.
        if (given.empty()) return std::nullopt;
        given.pop_back();
        continue;
      }
      given.push_back(part);
    }
    if (given.size() < folder.size()) return std::nullopt;
    for (std::size_t i = 0; i < folder.size(); ++i) {
      if (basics::ascii_lower(given[i]) != basics::ascii_lower(folder[i])) return std::nullopt;
    }
    parts.assign(given.begin() + static_cast<std::ptrdiff_t>(folder.size()), given.end());
  } else {
    for (const std::string& part : components(rest)) {
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        // A relative path may not climb out of the guest directory.
        if (parts.empty()) return std::nullopt;
        parts.pop_back();
        continue;
      }
      parts.push_back(part);
    }
  }
  // The result keeps the guest directory's own spelling, not the caller's.
  std::string full = guestDirectory_;
  for (const std::string& part : parts) {
    if (!validComponent(part)) return std::nullopt;
    // Windows drops trailing dots and spaces of a name.
    std::string name = part;
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    // A name made only of dots or spaces would vanish, so it is refused.
    if (name.empty()) return std::nullopt;
    full += '\\';
    full += name;
  }
  return full;
}

// Each component that does not exist exactly is replaced by an existing entry whose name matches
// case-insensitively. When none matches, the given spelling stays, so a file about to be created
// keeps its name.
std::optional<std::filesystem::path> GuestFiles::hostPath(std::string_view guestPath) const {
  const std::optional<std::string> full = fullPath(guestPath);
  if (!full) return std::nullopt;
  std::filesystem::path host = root_;
  const std::string_view inside = std::string_view(*full).substr(guestDirectory_.size());
  // The guest directory itself maps to the host root.
  if (inside.empty()) return host;
  for (const std::string& part : components(inside.substr(1))) {
    std::filesystem::path exact = host / part;
    std::error_code error;
    if (!std::filesystem::exists(exact, error)) {
      // Case-insensitive match of an existing entry.
      for (const auto& entry : std::filesystem::directory_iterator(host, error)) {
        if (basics::ascii_lower(entry.path().filename().string()) == basics::ascii_lower(part)) {
          exact = entry.path();
          break;
        }
      }
    }
    host = exact;
  }
  return host;
}

// Id 0 with an errno reports failure, and directories are refused with EACCES. O_CLOEXEC keeps the
// descriptor out of child processes, and mode 0644 matters only when the flags create the file.
GuestFiles::OpenResult GuestFiles::open(std::string_view guestPath, int flags) {
  const std::optional<std::filesystem::path> host = hostPath(guestPath);
  if (!host) return {0, ENOENT};
  std::error_code error;
  if (std::filesystem::is_directory(*host, error)) return {0, EACCES};
  const int fd = ::open(host->c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return {0, errno};
  const std::uint32_t id = nextId_++;
  // The normalised guest path is kept so that pathOf can report it.
  open_.emplace(id, OpenFile{fd, fullPath(guestPath).value_or(std::string(guestPath))});
  return {id, 0};
}

bool GuestFiles::close(std::uint32_t id) {
  const auto it = open_.find(id);
  if (it == open_.end()) return false;
  ::close(it->second.fd);
  open_.erase(it);
  return true;
}

// Setting EBADF for an unknown id makes read, write and seek fail with -1 and errno, just as the
// system calls they wrap do.
int GuestFiles::openDescriptor(std::uint32_t id) const {
  const int fd = hostDescriptor(id);
  if (fd < 0) errno = EBADF;
  return fd;
}

std::int64_t GuestFiles::read(std::uint32_t id, void* data, std::size_t size) {
  const int fd = openDescriptor(id);
  return fd < 0 ? -1 : ::read(fd, data, size);
}

std::int64_t GuestFiles::write(std::uint32_t id, const void* data, std::size_t size) {
  const int fd = openDescriptor(id);
  return fd < 0 ? -1 : ::write(fd, data, size);
}

std::int64_t GuestFiles::seek(std::uint32_t id, std::int64_t offset, int whence) {
  const int fd = openDescriptor(id);
  return fd < 0 ? -1 : ::lseek(fd, offset, whence);
}

// Cuts the file at its current offset; returns false for an unknown id or a failed lseek or
// ftruncate.
bool GuestFiles::truncateHere(std::uint32_t id) {
  const int fd = hostDescriptor(id);
  if (fd < 0) return false;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at >= 0 && ::ftruncate(fd, at) == 0;
}

int GuestFiles::hostDescriptor(std::uint32_t id) const {
  const auto it = open_.find(id);
  return it == open_.end() ? -1 : it->second.fd;
}

std::optional<std::string> GuestFiles::pathOf(std::uint32_t id) const {
  const auto it = open_.find(id);
  if (it == open_.end()) return std::nullopt;
  return it->second.guestPath;
}

// Any errno value not listed falls through to the general failure code.
std::uint32_t windowsErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return 2;  // ERROR_FILE_NOT_FOUND
    case ENOTDIR:
      return 3;  // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;  // ERROR_ACCESS_DENIED
    case EBADF:
      return 6;  // ERROR_INVALID_HANDLE
    case ENOMEM:
      return 8;  // ERROR_NOT_ENOUGH_MEMORY
    case EEXIST:
      return 80;  // ERROR_FILE_EXISTS
    case ENOTEMPTY:
      return 145;  // ERROR_DIR_NOT_EMPTY
    case ENOSPC:
      return 112;  // ERROR_DISK_FULL
    case EINVAL:
      return 87;  // ERROR_INVALID_PARAMETER
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

}  // namespace povcam::emu
