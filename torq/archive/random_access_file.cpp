/*
 * Implements positioned file access twice, over Windows handles and over POSIX descriptors, with
 * the choice made at compile time. Reads and writes loop until the whole span is transferred, and
 * each call names its own offset. A failure to open, size, write or flush becomes an ImgError
 * carrying the path and the system's error text, while read_at returns false instead. close() can
 * run more than once, so the destructor may follow an explicit close.
 */
#include "torq/archive/random_access_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "torq/archive/img_archive.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace torq::img {

namespace {
#ifdef _WIN32
std::string last_error_text() { return "system error " + std::to_string(GetLastError()); }

// The position of a positioned read or write.
OVERLAPPED overlapped_at(std::uint64_t at) {
  OVERLAPPED ov{};
  // The 64-bit offset is split across two DWORDs: 0x100000800 becomes Offset 0x800 and OffsetHigh
  // 1.
  ov.Offset = static_cast<DWORD>(at);
  ov.OffsetHigh = static_cast<DWORD>(at >> 32);
  return ov;
}

// One call's share of what is left: Windows counts a transfer in a DWORD.
DWORD chunk(std::size_t left) { return static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)); }
#else
std::string last_error_text() { return std::strerror(errno); }
#endif
}  // namespace

#ifdef _WIN32

RandomAccessFile::RandomAccessFile(const std::filesystem::path& path, Mode mode) : path_(path) {
  const DWORD access = mode == Mode::read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const DWORD disposition = mode == Mode::create ? CREATE_NEW : OPEN_EXISTING;
  // The share flags let other readers and writers keep the file open, so several objects may hold
  // the same file at once.
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw ImgError("Cannot open " + path.string() + ": " + last_error_text());
  handle_ = h;
}

RandomAccessFile::~RandomAccessFile() { close(); }

void RandomAccessFile::close() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

std::uint64_t RandomAccessFile::size() const {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(static_cast<HANDLE>(handle_), &s))
    throw ImgError("Cannot read the size of " + path_.string() + ": " + last_error_text());
  return static_cast<std::uint64_t>(s.QuadPart);
}

bool RandomAccessFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    OVERLAPPED ov = overlapped_at(offset + done);
    const DWORD want = chunk(out.size() - done);
    DWORD got = 0;
    // A zero-byte read means end of file; treating it as failure keeps the loop from spinning.
    if (!ReadFile(static_cast<HANDLE>(handle_), out.data() + done, want, &got, &ov) || got == 0) return false;
    done += got;
  }
  return true;
}

void RandomAccessFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED ov = overlapped_at(offset + done);
    const DWORD want = chunk(bytes.size() - done);
    DWORD put = 0;
    // A write that transfers nothing would never finish, so it is reported like an error.
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data() + done, want, &put, &ov) || put == 0)
      throw ImgError("Cannot write " + path_.string() + ": " + last_error_text());
    done += put;
  }
}

void RandomAccessFile::sync() {
  if (!FlushFileBuffers(static_cast<HANDLE>(handle_)))
    throw ImgError("Cannot flush " + path_.string() + ": " + last_error_text());
}

#else

RandomAccessFile::RandomAccessFile(const std::filesystem::path& path, Mode mode) : path_(path) {
  int flags = O_CLOEXEC;
  if (mode == Mode::read) flags |= O_RDONLY;
  if (mode == Mode::read_write) flags |= O_RDWR;
  // O_EXCL with O_CREAT makes create fail when the file exists; the 0644 mode applies only to a
  // file created here.
  if (mode == Mode::create) flags |= O_RDWR | O_CREAT | O_EXCL;
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) throw ImgError("Cannot open " + path.string() + ": " + last_error_text());
}

RandomAccessFile::~RandomAccessFile() { close(); }

void RandomAccessFile::close() {
  if (fd_ >= 0) ::close(fd_);
  // Reset so that a later close or the destructor does not close the descriptor twice.
  fd_ = -1;
}

std::uint64_t RandomAccessFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw ImgError("Cannot read the size of " + path_.string() + ": " + last_error_text());
  return static_cast<std::uint64_t>(st.st_size);
}

bool RandomAccessFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    // Interrupted by a signal before any transfer, so the same range is tried again.
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before out was full.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void RandomAccessFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    // A zero-byte write would never progress, so it throws like an error.
    if (put <= 0) throw ImgError("Cannot write " + path_.string() + ": " + last_error_text());
    done += static_cast<std::size_t>(put);
  }
}

void RandomAccessFile::sync() {
  if (::fsync(fd_) != 0) throw ImgError("Cannot flush " + path_.string() + ": " + last_error_text());
}

#endif

}  // namespace torq::img
