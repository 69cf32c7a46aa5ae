// The compression envelope of .trq packages: a 4-byte little-endian length
// of the uncompressed data followed by one zlib stream.
//
// Both operations work in place on a whole in-memory byte stream. Failures
// are ZlibError; what() is zlib's own message text ("data error",
// "buffer error", ...), detail() says in plain words what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "torq/packages/package_error.h"

namespace torq {

// Upper bound on what decompression produces. A package holds one model
// with its textures, a few megabytes; anything past this is refused as a
// decompression bomb instead of exhausting memory.
inline constexpr std::size_t kMaxInflatedSize = std::size_t{256} << 20;

// Error code of ZlibError when the output limit was reached (zlib's own
// codes are all small numbers).
inline constexpr int kInflateLimitCode = -1000;

class ZlibError : public PackageError {
 public:
  ZlibError(int code, const std::string& message, std::string detail)
      : PackageError(Kind::Compression, message), code_(code), detail_(std::move(detail)) {}
  // zlib's return code (Z_DATA_ERROR, ...) or kInflateLimitCode.
  int code() const { return code_; }
  // Why it failed, e.g. zlib's stream message "incorrect header check".
  const std::string& detail() const { return detail_; }
  // what() followed by the detail in brackets, for people to read.
  std::string full_message() const;

 private:
  int code_;
  std::string detail_;
};

// Replaces the stream by the length prefix and the zlib stream of its old
// contents (deflate level 9, 15-bit window, memory level 8, default
// strategy: the zlib stream starts with 78 DA).
void compressstream(std::vector<std::uint8_t>& stream);

// Replaces the stream (length prefix + zlib stream) by the inflated bytes.
// The stored length only sizes the first buffer; the result is exactly what
// inflation produced. Bytes after the end of the zlib stream are ignored.
// Throws ZlibError for data that does not inflate, a stream that ends
// early, a stream asking for a preset dictionary, or output beyond
// max_output bytes.
void decompressstream(std::vector<std::uint8_t>& stream, std::size_t max_output = kMaxInflatedSize);

// The same two operations without touching their input.
std::vector<std::uint8_t> compress_bytes(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> decompress_bytes(std::span<const std::uint8_t> stored,
                                           std::size_t max_output = kMaxInflatedSize);

}  // namespace torq
