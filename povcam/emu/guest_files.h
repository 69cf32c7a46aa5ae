#pragma once
// The guest's file system: one host folder seen by the guest as its current
// directory (e.g. "C:\GAME"). Guest paths, relative or absolute, with "\" or
// "/", resolve inside that folder only; a path that leads anywhere else (up
// past the folder, another drive, a device or network name) is refused.
// Names match case-insensitively, as on Windows.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace povcam::emu {

class GuestFiles {
 public:
  GuestFiles(std::filesystem::path root, std::string guestDirectory);

  const std::filesystem::path& root() const { return root_; }
  const std::string& guestDirectory() const { return guestDirectory_; }

  // The guest path made absolute and normalised ("C:\GAME\a\b.txt"), or
  // nullopt when it leaves the folder.
  std::optional<std::string> fullPath(std::string_view guestPath) const;
  // The host file or folder behind a guest path, nullopt when refused.
  std::optional<std::filesystem::path> hostPath(std::string_view guestPath) const;

  // Open files, by an id of their own. Flags as for POSIX open().
  struct OpenResult {
    std::uint32_t id = 0;  // 0 on failure
    int error = 0;         // POSIX errno on failure
  };
  OpenResult open(std::string_view guestPath, int flags);
  bool close(std::uint32_t id);
  // Byte counts, or -1 with errno set.
  std::int64_t read(std::uint32_t id, void* data, std::size_t size);
  std::int64_t write(std::uint32_t id, const void* data, std::size_t size);
  std::int64_t seek(std::uint32_t id, std::int64_t offset, int whence);
  bool truncateHere(std::uint32_t id);
  int hostDescriptor(std::uint32_t id) const;  // -1 when not open
  std::optional<std::string> pathOf(std::uint32_t id) const;

 private:
  int openDescriptor(std::uint32_t id) const;  // -1 with errno EBADF when not open

  struct OpenFile {
    int fd;
    std::string guestPath;
  };

  std::filesystem::path root_;
  std::string guestDirectory_;
  std::map<std::uint32_t, OpenFile> open_;
  std::uint32_t nextId_ = 1;
};

// POSIX errno -> Windows error code, for the KERNEL32 file functions.
std::uint32_t windowsErrorFromErrno(int error);

}  // namespace povcam::emu
