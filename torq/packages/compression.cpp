/*
 * Implements the .trq compression envelope on top of zlib. compress_bytes writes the 32-bit length
 * and a level-9 deflate stream into a buffer grown in 256-byte steps. decompress_bytes uses the
 * stored length only to size a first buffer, then inflates into a buffer grown step by step up to
 * max_output plus one byte. Failures become ZlibError with zlib's message and a plain detail. The
 * in-place variants assign only a finished result, so a throw leaves the caller's stream as it
 * was.
 */
#include "torq/packages/compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "basics/byte_reader.h"

namespace torq {

namespace {

constexpr std::size_t kLengthPrefix = 4;

// Deflate never expands data by a factor beyond about 1032, so a stored
// length above this bound cannot be true and is not allocated up front.
constexpr std::size_t kMaxDeflateRatio = 1032;
constexpr std::size_t kRatioSlack = 4096;
// Nor is more than this taken on trust before the data proves it; larger
// packages grow into their size.
constexpr std::size_t kMaxFirstBuffer = std::size_t{16} << 20;

// True when n does not fit in T (never, where size_t is no wider than T).
template <class T>
bool exceeds(std::size_t n) {
  // With a 64-bit size_t and a 32-bit T, this compares n with 4294967295; the branch compiles away
  // where size_t is no wider.
  if constexpr (sizeof(std::size_t) > sizeof(T))
    return n > std::numeric_limits<T>::max();
  else
    return false;
}

// Example: 1 becomes 256, 256 stays 256, 257 becomes 512.
std::size_t round_up_256(std::size_t n) { return (n + 255) / 256 * 256; }

std::string zlib_text(int code) {
  const char* text = zError(code);
  return text ? text : "unknown zlib error";
}

[[noreturn]] void fail(int code, std::string detail) { throw ZlibError(code, zlib_text(code), std::move(detail)); }

// zs.msg is null when zlib set no message; the detail is then empty.
[[noreturn]] void fail_stream(int code, const z_stream& zs) { fail(code, zs.msg ? zs.msg : ""); }

// Each guard is built only after a successful init, so End runs on every later exit, throws
// included, and never on an uninitialised stream.
struct DeflateGuard {
  z_stream* zs;
  ~DeflateGuard() { deflateEnd(zs); }
};

struct InflateGuard {
  z_stream* zs;
  ~InflateGuard() { inflateEnd(zs); }
};

}  // namespace

std::string ZlibError::full_message() const {
  if (detail_.empty()) return what();
  return std::string(what()) + " (" + detail_ + ")";
}

std::vector<std::uint8_t> compress_bytes(std::span<const std::uint8_t> data) {
  if (exceeds<std::uint32_t>(data.size()))
    throw std::length_error("package data of " + std::to_string(data.size()) +
                            " bytes does not fit the 32-bit length field");
  z_stream zs{};
  int rc = deflateInit2(&zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) fail_stream(rc, zs);
  DeflateGuard guard{&zs};

  const std::size_t n = data.size();
  // First guess at the output size: for 1000 bytes, 1000 + 100 + 12 = 1112, rounded up to 1280,
  // plus the 4-byte prefix.
  std::vector<std::uint8_t> out(kLengthPrefix + round_up_256(n + n / 10 + 12));
  const auto length = static_cast<std::uint32_t>(n);
  std::memcpy(out.data(), &length, sizeof length);

  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(n);
  for (;;) {
    const std::size_t produced = kLengthPrefix + zs.total_out;
    zs.next_out = out.data() + produced;
    zs.avail_out = static_cast<uInt>(out.size() - produced);
    rc = deflate(&zs, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    // Under Z_FINISH, Z_OK or Z_BUF_ERROR means the output room ran out; the buffer grows by 256
    // and the loop resumes at total_out.
    if (rc != Z_OK && rc != Z_BUF_ERROR) fail_stream(rc, zs);
    out.resize(out.size() + 256);
  }
  out.resize(kLengthPrefix + zs.total_out);
  return out;
}

std::vector<std::uint8_t> decompress_bytes(std::span<const std::uint8_t> stored, std::size_t max_output) {
  basics::ByteReader reader(stored);
  const auto stored_length = reader.u32();
  if (!stored_length) fail(Z_BUF_ERROR, "the data is shorter than the 4-byte length prefix of a package");
  const auto input = reader.rest();
  // avail_in is a uInt set once for the whole input, so the input has to fit in it.
  if (exceeds<uInt>(input.size())) fail(Z_BUF_ERROR, "the compressed data is larger than 4 GiB");

  // The growth step is the compressed size rounded up to 256, at least 256; for 1000 input bytes
  // it is 1024.
  const std::size_t step = std::max<std::size_t>(round_up_256(input.size()), 256);
  // One byte beyond the limit tells a stream of exactly max_output bytes
  // from one that goes on.
  const std::size_t buffer_cap = max_output == std::numeric_limits<std::size_t>::max() ? max_output : max_output + 1;
  std::size_t first = *stored_length == 0 ? step : *stored_length;
  const std::size_t plausible =
      input.size() > (std::numeric_limits<std::size_t>::max() - kRatioSlack) / kMaxDeflateRatio
          ? std::numeric_limits<std::size_t>::max()
          : input.size() * kMaxDeflateRatio + kRatioSlack;
  // Example: 1000 compressed bytes that claim 50 MiB give plausible = 1,036,096, so the first
  // buffer has that size, not 50 MiB.
  first = std::min({first, plausible, kMaxFirstBuffer});
  first = std::min(first, buffer_cap);

  z_stream zs{};
  int rc = inflateInit(&zs);
  if (rc != Z_OK) fail_stream(rc, zs);
  InflateGuard guard{&zs};

  std::vector<std::uint8_t> out(first);
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(input.size());
  for (;;) {
    if (zs.total_out == out.size()) {
      if (out.size() >= buffer_cap)
        throw ZlibError(kInflateLimitCode,
                        "package too large: more than " + std::to_string(max_output) + " bytes after decompression",
                        "refused as a possible decompression bomb");
      out.resize(std::min(out.size() + step, buffer_cap));
    }
    // room is capped because avail_out is a uInt while the buffer may be larger.
    const std::size_t room = std::min<std::size_t>(out.size() - zs.total_out, std::numeric_limits<uInt>::max());
    zs.next_out = out.data() + zs.total_out;
    zs.avail_out = static_cast<uInt>(room);
    const uInt in_before = zs.avail_in;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_NEED_DICT) fail(rc, "the stream asks for a preset dictionary, which packages never use");
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) fail(rc, "the compressed data ends before the end of the zlib stream");
    if (rc < 0) fail_stream(rc, zs);
    // If no input was consumed and no output was produced, a further call would loop forever.
    if (zs.avail_in == in_before && zs.avail_out == room) fail(Z_BUF_ERROR, "inflation made no progress");
  }
  // The buffer may hold max_output + 1 bytes, so a stream that ends one byte past the limit is
  // refused here.
  if (zs.total_out > max_output)
    throw ZlibError(kInflateLimitCode,
                    "package too large: more than " + std::to_string(max_output) + " bytes after decompression",
                    "refused as a possible decompression bomb");
  out.resize(zs.total_out);
  return out;
}

void compressstream(std::vector<std::uint8_t>& stream) { stream = compress_bytes(stream); }

void decompressstream(std::vector<std::uint8_t>& stream, std::size_t max_output) {
  stream = decompress_bytes(stream, max_output);
}

}  // namespace torq
