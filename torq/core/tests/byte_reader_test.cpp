/*
 * Checks ByteReader's little-endian reads, its bounds rules and sub-readers, fixed-length string
 * fields, and that ByteWriter output reads back the same.
 */
#include "torq/core/byte_reader.h"

#include <gtest/gtest.h>

namespace torq {
namespace {

TEST(ByteReader, ReadsLittleEndianValuesInOrder) {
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
  // Four bytes are asked for but three remain, so the read gives nullopt, does not move, and marks
  // the reader failed.
  EXPECT_EQ(r.u32(), std::nullopt);
  EXPECT_EQ(r.pos(), 0u) << "a failed read leaves the position unchanged";
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.u16(), 0x0201) << "smaller reads still work after a failure";
  EXPECT_FALSE(r.skip(2));
  EXPECT_FALSE(r.seek(4));
  // Seeking to exactly the size is allowed and leaves the reader at its end, where the next read
  // fails.
  EXPECT_TRUE(r.seek(3));
  EXPECT_EQ(r.bytes(1), std::nullopt);
  EXPECT_FALSE(r.skip(SIZE_MAX)) << "huge counts must not wrap around";
  EXPECT_TRUE(r.failed());
}

TEST(ByteReader, SubReaderIsConfinedAndClampsOverlongLengths) {
  const std::uint8_t data[] = {1, 2, 3, 4, 5, 6};
  ByteReader r(data, sizeof data);
  ASSERT_TRUE(r.skip(1));
  bool clamped = true;
  // sub hands over the next bytes as a separate reader and moves the parent past them; clamped
  // tells whether fewer than asked were left. Two of five remaining bytes are taken here, so the
  // parent ends at 3.
  ByteReader inner = r.sub(2, &clamped);
  EXPECT_FALSE(clamped);
  EXPECT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner.u16(), 0x0302);
  EXPECT_EQ(inner.u8(), std::nullopt) << "the sub-reader cannot see its parent's bytes";
  EXPECT_EQ(r.pos(), 3u);
  // Only three bytes remain, so the 1000 asked for is cut to 3 and clamped is set.
  ByteReader tail = r.sub(1000, &clamped);
  EXPECT_TRUE(clamped);
  EXPECT_EQ(tail.size(), 3u);
  EXPECT_TRUE(r.at_end());
}

TEST(ByteReader, FixedStringStopsAtZeroOrAtTheFieldEnd) {
  const char data[] = "abc\0wxyz" "0123456789abcdefghijklmn";  // 24-char name follows
  // The 8-byte field holds "abc", a zero and more bytes; the 24-byte field has no zero, so all 24
  // characters come back. The length excludes the array's terminator, so a further 1-byte read
  // fails.
  ByteReader r(data, 8 + 24);
  EXPECT_EQ(r.fixed_string(8), "abc");
  EXPECT_EQ(r.fixed_string(24), "0123456789abcdefghijklmn");
  EXPECT_EQ(r.fixed_string(1), std::nullopt);
}

TEST(ByteWriter, WritesWhatTheReaderReadsBack) {
  ByteWriter w;
  w.u32(0xDEADBEEF);
  w.u16(7);
  w.fixed_string("name", 6);
  w.f32(-2.5f);
  // Overwrites the four bytes written first, so the reader sees 42 there.
  w.patch_u32(0, 42);
  ByteReader r(std::span<const std::uint8_t>(w.bytes()));
  EXPECT_EQ(r.u32(), 42u);
  EXPECT_EQ(r.u16(), 7);
  EXPECT_EQ(r.fixed_string(6), "name");
  EXPECT_EQ(r.f32(), -2.5f);
  EXPECT_TRUE(r.at_end());
}

}  // namespace
}  // namespace torq
