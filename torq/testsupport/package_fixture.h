// Byte-level writers for package and collision tests: record streams,
// zlib streams made of stored blocks (no zlib needed, and a framing other
// than our writer's), COLL records and minimal DFF clumps.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torq::testsupport {

using Bytes = std::vector<std::uint8_t>;

Bytes to_bytes(std::string_view text);

// A record stream built by hand: four-character tags and records.
class RecordStreamBuilder {
 public:
  RecordStreamBuilder(std::string_view kind, std::string_view game);
  RecordStreamBuilder& record(std::string_view tag, std::span<const std::uint8_t> payload);
  RecordStreamBuilder& text(std::string_view tag, std::string_view payload);
  // A record header claiming `length` bytes, followed by `payload` only.
  RecordStreamBuilder& record_claiming(std::string_view tag, std::uint32_t length,
                                       std::span<const std::uint8_t> payload);
  RecordStreamBuilder& raw(std::span<const std::uint8_t> bytes);
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A zlib stream (header 78 01) holding `data` in stored deflate blocks of
// at most `block` bytes, with its Adler-32 trailer.
Bytes zlib_stored(std::span<const std::uint8_t> data, std::size_t block = 65535);

// The package envelope: 4-byte little-endian length, then the zlib stream.
Bytes package_envelope(std::uint32_t stored_length, std::span<const std::uint8_t> zlib_stream);

// A whole package file with the record stream in stored blocks.
Bytes stored_package(std::span<const std::uint8_t> record_stream);

// A COL record: "COLL" (or another four-character id), size S, a 20-byte
// zero-padded name field, then `body` bytes of `fill`. S = 20 + body.
Bytes col_record(std::string_view name, std::size_t body, std::uint8_t fill, std::string_view fourcc = "COLL");

// A clump (type 0x10) whose data are the given child chunks.
Bytes dff_clump(std::uint32_t version, std::initializer_list<Bytes> children);

// Children of a small clump for the collision tests, with filler data:
// Struct (12 bytes), Frame List (40), Geometry List (64), Atomic (28).
Bytes clump_struct(std::uint32_t version);
Bytes clump_frame_list(std::uint32_t version);
Bytes clump_geometry_list(std::uint32_t version);
Bytes clump_atomic(std::uint32_t version);
// An Extension holding one Collision Model chunk with `col`.
Bytes collision_extension(std::span<const std::uint8_t> col, std::uint32_t version);

Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace torq::testsupport
