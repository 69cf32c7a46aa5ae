/*
 * Unit tests for the bounds-checked reader and writer. They check little-endian decoding, the
 * sticky failed() flag with an unchanged position, how sub-readers are confined and clamped, and
 * where fixed text fields end. They also check which record types bulk reads accept at compile
 * time, and that bulk record reads give the same values as single reads at every alignment.
 * Finally they check that arrays too long for the bytes left are refused, and that the writer's
 * output reads back.
 */
#include "basics/byte_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace basics {
namespace {

TEST(ByteReader, ReadsLittleEndianValuesInOrder) {
  // Worked example: bytes 34 12 give the u16 0x1234, and 00 00 80 3F are the little-endian IEEE
  // 754 bytes of 1.0f.
  const std::uint8_t data[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F};
  ByteReader r(data, sizeof data);
  EXPECT_EQ(r.u8(), 0x01);
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.u32(), 0x12345678u);
  EXPECT_EQ(r.f32(), 1.0f);
  EXPECT_TRUE(r.at_end());
  EXPECT_FALSE(r.failed());
}

TEST(ByteReader, NoReadPassesTheEndAndFailureIsSticky) {
  const std::uint8_t data[] = {1, 2, 3};
  ByteReader r(data, sizeof data);
  // Three bytes cannot hold four, so the read fails before any copy.
  EXPECT_EQ(r.u32(), std::nullopt);
  EXPECT_EQ(r.pos(), 0u) << "a failed read leaves the position unchanged";
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.u16(), 0x0201) << "smaller reads still work after a failure";
  EXPECT_FALSE(r.skip(2));
  // Seeking to the size itself (3) is allowed and lands at the end; only 4 lies outside the
  // window.
  EXPECT_FALSE(r.seek(4));
  EXPECT_TRUE(r.seek(3));
  EXPECT_EQ(r.bytes(1), std::nullopt);
  // can_read compares n with remaining() and never adds n to the position, so SIZE_MAX cannot wrap
  // around.
  EXPECT_FALSE(r.skip(SIZE_MAX)) << "huge counts must not wrap around";
  EXPECT_TRUE(r.failed());
}

TEST(ByteReader, SubReaderIsConfinedAndClampsOverlongLengths) {
  const std::uint8_t data[] = {1, 2, 3, 4, 5, 6};
  ByteReader r(data, sizeof data);
  ASSERT_TRUE(r.skip(1));
  bool clamped = true;
  // After skip(1) the sub-reader covers bytes 2 and 3, hence the u16 0x0302, and the parent moves
  // to 3.
  ByteReader inner = r.sub(2, &clamped);
  EXPECT_FALSE(clamped);
  EXPECT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner.u16(), 0x0302);
  EXPECT_EQ(inner.u8(), std::nullopt) << "the sub-reader cannot see its parent's bytes";
  EXPECT_EQ(r.pos(), 3u);
  // Only 3 bytes are left, so the sub-reader gets those 3 and the parent ends up at the end.
  ByteReader tail = r.sub(1000, &clamped);
  EXPECT_TRUE(clamped);
  EXPECT_EQ(tail.size(), 3u);
  EXPECT_TRUE(r.at_end());
}

TEST(ByteReader, FixedStringStopsAtZeroOrAtTheFieldEnd) {
  const char data[] =
      "abc\0wxyz"
      "0123456789abcdefghijklmn";  // 24-char name follows
  // 8 + 24 leaves out the literal's own terminating zero, so the last fixed_string(1) finds no
  // byte.
  ByteReader r(data, 8 + 24);
  EXPECT_EQ(r.fixed_string(8), "abc");
  EXPECT_EQ(r.fixed_string(24), "0123456789abcdefghijklmn");
  EXPECT_EQ(r.fixed_string(1), std::nullopt);
}

TEST(ByteReader, TextBeforeZeroStaysInsideItsField) {
  // The field is a window of a larger buffer; the byte after it is no zero.
  const std::uint8_t data[] = {'a', 'b', 0, 'c', 'd', 'e', 'f', 'g'};
  const std::span<const std::uint8_t> all(data);
  struct Case {
    std::size_t from, size;
    std::string_view text;
  } cases[] = {
      {0, 0, ""},     // empty field
      {2, 3, ""},     // zero first
      {0, 3, "ab"},   // zero last
      {0, 8, "ab"},   // zero in the middle
      {3, 3, "cde"},  // no zero: the whole field, nothing after it
      {3, 5, "cdefg"},
  };
  for (const Case& c : cases) {
    const auto text = text_view_before_zero(all.subspan(c.from, c.size));
    EXPECT_EQ(text, c.text) << c.from << "+" << c.size;
    // The view points into the field itself, not into a copy.
    EXPECT_EQ(static_cast<const void*>(text.data()), static_cast<const void*>(data + c.from));
    EXPECT_EQ(text_before_zero(all.subspan(c.from, c.size)), c.text);
  }
}

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
struct Quad16 {
  std::uint16_t v[4] = {};
};
// What bulk reads refuse at compile time: a record with a member more than
// stored (with or without padding), one that is not plain bytes, one with a
// member of another kind, fields of another width.
struct Vec3AndFlag {
  float x, y, z;
  std::uint8_t flag;
};
struct Named {
  float x;
  std::string name;
};
struct FloatIntFloat {
  float x;
  std::int32_t y;
  float z;
};
static_assert(is_packed_record_v<float, 3, Vec3>);
static_assert(is_packed_record_v<std::uint16_t, 4, Quad16>);
static_assert(is_packed_record_v<std::uint8_t, 4, std::array<std::uint8_t, 4>>);
static_assert(is_packed_record_v<std::uint32_t, 1, std::uint32_t>);
// Vec3 is 12 bytes, not 2 * 4.
static_assert(!is_packed_record_v<float, 2, Vec3>);
// Sizes match (16 bytes), but the fourth float would go to a uint8_t member, and OnlyField<float>
// converts to nothing else.
static_assert(!is_packed_record_v<float, 4, Vec3AndFlag>);
// 16 bytes is not 3 * 4.
static_assert(!is_packed_record_v<float, 3, Vec3AndFlag>);
static_assert(!is_packed_record_v<float, 1, Named>);
// Same size and alignment as three floats, but the int32 member refuses a float-only initialiser.
static_assert(!is_packed_record_v<float, 3, FloatIntFloat>);
// Same size as one uint32, but its alignment is 1, not 4.
static_assert(!is_packed_record_v<std::uint32_t, 1, std::array<std::uint8_t, 4>>);

TEST(ByteReader, ArraysOfRecordsReadAsTheirValuesOneByOne) {
  // Records that lie where their type may lie are copied straight into the
  // vector, the others through a filled one: every start offset, into empty
  // vectors and into vectors holding more or fewer records before.
  std::vector<std::uint8_t> data(52);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Starts 0 to 7 put the records both where their type's alignment allows and where it does not,
  // so both assign paths of read_records run; 7 + 44 bytes still fit in 52.
  for (std::size_t start = 0; start < 8; ++start) {
    for (const std::size_t held : {0, 1, 5}) {
      SCOPED_TRACE("start " + std::to_string(start) + ", " + std::to_string(held) + " held before");
      ByteReader bulk(data.data(), data.size());
      ByteReader single(data.data(), data.size());
      ASSERT_TRUE(bulk.skip(start));
      ASSERT_TRUE(single.skip(start));

      std::vector<Vec3> vectors(held, Vec3{9, 9, 9});
      ASSERT_TRUE((bulk.read_records<float, 3>(2, vectors)));
      ASSERT_EQ(vectors.size(), 2u);
      for (const Vec3& v : vectors)
        for (float f : {v.x, v.y, v.z}) {
          const float want = *single.f32();
          // Bit patterns are compared, so byte patterns that happen to form NaN still match.
          EXPECT_EQ(std::memcmp(&f, &want, 4), 0);
        }

      Quad16 quads[1];
      ASSERT_TRUE((bulk.read_records<std::uint16_t, 4>(std::span<Quad16>(quads))));
      for (std::uint16_t v : quads[0].v) EXPECT_EQ(v, *single.u16());

      std::vector<Quad16> more_quads(held, Quad16{{7, 7, 7, 7}});
      ASSERT_TRUE((bulk.read_records<std::uint16_t, 4>(1, more_quads)));
      ASSERT_EQ(more_quads.size(), 1u);
      for (std::uint16_t v : more_quads[0].v) EXPECT_EQ(v, *single.u16());

      std::vector<std::uint32_t> words(held, 99);
      ASSERT_TRUE((bulk.read_records<std::uint32_t, 1>(1, words)));
      EXPECT_EQ(words, std::vector<std::uint32_t>{*single.u32()});
      EXPECT_EQ(bulk.pos(), single.pos());
      // Two Vec3 (24), one Quad16 span (8), one Quad16 vector (8), one uint32 (4).
      EXPECT_EQ(bulk.pos(), start + 24 + 8 + 8 + 4);
      EXPECT_FALSE(bulk.failed());
    }
  }
}

TEST(ByteReader, ArrayLongerThanTheBytesLeftReadsNothing) {
  // After skip(1), 24 bytes remain: exactly two Vec3.
  const std::uint8_t data[25] = {};
  struct Case {
    const char* what;
    std::size_t count;
  };
  const Case cases[] = {
      {"one record too many", 3},
      {"count whose byte size wraps around", SIZE_MAX / sizeof(Vec3) + 2},
      {"largest count", SIZE_MAX},
  };
  for (const Case& c : cases) {
    ByteReader r(data, sizeof data);
    ASSERT_TRUE(r.skip(1));
    std::vector<Vec3> kept{{1, 2, 3}};
    EXPECT_FALSE((r.read_records<float, 3>(c.count, kept))) << c.what;
    EXPECT_TRUE(r.failed()) << c.what;
    EXPECT_EQ(r.pos(), 1u) << c.what << ": the position stays";
    ASSERT_EQ(kept.size(), 1u) << c.what << ": the vector is left as it was";
    EXPECT_EQ(kept[0].z, 3.0f);
  }
  ByteReader r(data, sizeof data);
  ASSERT_TRUE(r.skip(1));
  std::vector<Vec3> exact{{1, 2, 3}};
  EXPECT_TRUE((r.read_records<float, 3>(2, exact)));
  EXPECT_EQ(exact.size(), 2u);
  EXPECT_TRUE(r.at_end());
  // Zero records fit at the end; the read succeeds and empties the vector.
  EXPECT_TRUE((r.read_records<float, 3>(0, exact)));
  EXPECT_TRUE(exact.empty()) << "no records replace what the vector held";
  Vec3 one[1];
  // At the end, even one record does not fit.
  EXPECT_FALSE((r.read_records<float, 3>(std::span<Vec3>(one))));
}

TEST(ByteWriter, WritesWhatTheReaderReadsBack) {
  ByteWriter w;
  w.u32(0xDEADBEEF);
  w.u16(7);
  // "name" followed by two zero bytes.
  w.fixed_string("name", 6);
  w.f32(-2.5f);
  // Replaces the first four bytes in place, so the reader sees 42.
  w.patch_u32(0, 42);
  ByteReader r(std::span<const std::uint8_t>(w.bytes()));
  EXPECT_EQ(r.u32(), 42u);
  EXPECT_EQ(r.u16(), 7);
  EXPECT_EQ(r.fixed_string(6), "name");
  EXPECT_EQ(r.f32(), -2.5f);
  EXPECT_TRUE(r.at_end());
}

}  // namespace
}  // namespace basics
