/*
 * Assembles byte sequences by hand for package and collision tests. Integers go out little-endian
 * and tags as four zero-padded bytes. stored_package wraps a record stream in a zlib stream of
 * uncompressed deflate blocks, behind a length prefix. col_record builds COL records, and the
 * clump helpers build RenderWare chunks through rw_chunk. RecordStreamBuilder appends to a single
 * buffer in call order, so the stream holds its records exactly in the order the calls were made.
 */
#include "torq/testsupport/package_fixture.h"

#include <algorithm>
#include <cstring>

#include "torq/formats/renderware.h"
#include "torq/testsupport/dff_fixture.h"

namespace torq::testsupport {

namespace {

// Little-endian: lowest byte first, for example 0x11223344 becomes 44 33 22 11.
void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Tags shorter than four characters are padded with zero bytes, and characters past the fourth are
// dropped.
void put_tag(Bytes& out, std::string_view tag) {
  for (std::size_t i = 0; i < 4; ++i) out.push_back(i < tag.size() ? static_cast<std::uint8_t>(tag[i]) : 0);
}

// Adler-32 as used in the zlib trailer. `a` starts at 1 and sums the bytes, `b` sums the running
// values of `a`, and both are taken modulo 65521. Empty input gives 1.
std::uint32_t adler32(std::span<const std::uint8_t> data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

}  // namespace

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

RecordStreamBuilder::RecordStreamBuilder(std::string_view kind, std::string_view game) {
  put_tag(bytes_, kind);
  put_tag(bytes_, game);
}

// The claimed length is the real payload size. record_claiming is the path for tests that need a
// header whose length does not match its payload.
RecordStreamBuilder& RecordStreamBuilder::record(std::string_view tag, std::span<const std::uint8_t> payload) {
  return record_claiming(tag, static_cast<std::uint32_t>(payload.size()), payload);
}

RecordStreamBuilder& RecordStreamBuilder::text(std::string_view tag, std::string_view payload) {
  const Bytes b = to_bytes(payload);
  return record(tag, b);
}

RecordStreamBuilder& RecordStreamBuilder::record_claiming(std::string_view tag, std::uint32_t length,
                                                          std::span<const std::uint8_t> payload) {
  put_tag(bytes_, tag);
  put_u32(bytes_, length);
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
  return *this;
}

RecordStreamBuilder& RecordStreamBuilder::raw(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// Stored block lengths are 16-bit fields, so a block size of 0 or above 65535 is clamped to 65535.
// The header bytes 78 01 select deflate and pass the zlib check, since 0x7801 is divisible by 31.
Bytes zlib_stored(std::span<const std::uint8_t> data, std::size_t block) {
  if (block == 0 || block > 65535) block = 65535;
  Bytes out{0x78, 0x01};
  std::size_t pos = 0;
  // The do-while emits one final block even for empty data (length 0). For example, 70000 bytes
  // with the default block size give blocks of 65535 and 4465 bytes, and only the second is
  // flagged last.
  do {
    const std::size_t n = std::min(block, data.size() - pos);
    const bool last = pos + n == data.size();
    // This byte holds BFINAL in bit 0 and a BTYPE of 00 (stored). The remaining bits are the
    // padding up to the byte boundary.
    out.push_back(last ? 1 : 0);
    const auto len = static_cast<std::uint16_t>(n);
    // LEN is written little-endian, followed by NLEN, its one's complement, which readers check
    // against it.
    out.push_back(static_cast<std::uint8_t>(len));
    out.push_back(static_cast<std::uint8_t>(len >> 8));
    out.push_back(static_cast<std::uint8_t>(~len));
    out.push_back(static_cast<std::uint8_t>(~len >> 8));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < data.size());
  const std::uint32_t sum = adler32(data);
  // The Adler-32 trailer is written big-endian, unlike the little-endian integers elsewhere in
  // these writers.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(sum >> shift));
  return out;
}

// The length is taken separately from the stream, so a test can declare a length that differs from
// the decompressed size.
Bytes package_envelope(std::uint32_t stored_length, std::span<const std::uint8_t> zlib_stream) {
  Bytes out;
  put_u32(out, stored_length);
  out.insert(out.end(), zlib_stream.begin(), zlib_stream.end());
  return out;
}

Bytes stored_package(std::span<const std::uint8_t> record_stream) {
  return package_envelope(static_cast<std::uint32_t>(record_stream.size()), zlib_stored(record_stream));
}

// The size field counts the 20-byte name field plus the body, so a body of 8 gives 28. Names
// longer than 20 characters are cut.
Bytes col_record(std::string_view name, std::size_t body, std::uint8_t fill, std::string_view fourcc) {
  Bytes out;
  put_tag(out, fourcc);
  put_u32(out, static_cast<std::uint32_t>(20 + body));
  for (std::size_t i = 0; i < 20; ++i) out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
  out.insert(out.end(), body, fill);
  return out;
}

// The children are concatenated in the order given and become the clump's payload.
Bytes dff_clump(std::uint32_t version, std::initializer_list<Bytes> children) {
  return rw_chunk(rw::kClump, concat(children), version);
}

// The 12-byte payload is the little-endian word 1 followed by eight zero bytes.
Bytes clump_struct(std::uint32_t version) {
  return rw_chunk(rw::kStruct, Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, version);
}
Bytes clump_frame_list(std::uint32_t version) { return rw_chunk(rw::kFrameList, Bytes(40, 0x11), version); }
Bytes clump_geometry_list(std::uint32_t version) { return rw_chunk(rw::kGeometryList, Bytes(64, 0x22), version); }
Bytes clump_atomic(std::uint32_t version) { return rw_chunk(rw::kAtomic, Bytes(28, 0x33), version); }

// Nests a Collision Model chunk inside an Extension chunk, both stamped with the same version.
Bytes collision_extension(std::span<const std::uint8_t> col, std::uint32_t version) {
  return rw_chunk(rw::kExtension, rw_chunk(rw::kCollisionModel, col, version), version);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace torq::testsupport
