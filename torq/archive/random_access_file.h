// Positioned reads and writes on one open file, with flushing to disk; the
// archive needs these to touch only the bytes of one entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace torq::img {

class RandomAccessFile {
 public:
  enum class Mode { read, read_write, create };

  // Throws ImgError naming the file when it cannot be opened. `create`
  // makes a new file and fails if one exists.
  RandomAccessFile(const std::filesystem::path& path, Mode mode);
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  std::uint64_t size() const;
  // Reads exactly out.size() bytes; false when the file ends first.
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Writes all bytes or throws ImgError.
  void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Flushes written data to the disk; throws ImgError on failure.
  void sync();
  void close();

 private:
  std::filesystem::path path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace torq::img
