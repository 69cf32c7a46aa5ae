/*
 * Tests GuestHeap, an allocator over a fixed guest address range given as base and size. allocate
 * returns an optional address for a size and alignment, release takes back only a block's exact
 * start, and blockSize and bytesInUse report what is held.
 */
#include "../guest_heap.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace povcam::emu {
namespace {

constexpr std::uint32_t kBase = 0x30000000;

TEST(GuestHeap, BlocksAreAlignedDisjointAndInsideTheRange) {
  GuestHeap heap(kBase, 0x10000);
  struct Case {
    std::uint32_t size;
    std::uint32_t alignment;
  };
  // Size zero still gets its own address; blockSize reports 0 for it, while the overlap check
  // counts it as one byte.
  const Case cases[] = {{1, 16}, {0, 16}, {17, 16}, {100, 64}, {3, 4096}, {4096, 16}, {5, 256}};
  std::map<std::uint32_t, std::uint32_t> blocks;
  for (const Case& c : cases) {
    const auto address = heap.allocate(c.size, c.alignment);
    ASSERT_TRUE(address) << c.size;
    EXPECT_EQ(*address % c.alignment, 0u);
    EXPECT_GE(*address, kBase);
    EXPECT_LE(*address + std::max(c.size, 1u), kBase + 0x10000);
    EXPECT_EQ(heap.blockSize(*address), c.size);
    blocks[*address] = std::max(c.size, 1u);
  }
  for (auto it = blocks.begin(); std::next(it) != blocks.end(); ++it) {
    EXPECT_LE(it->first + it->second, std::next(it)->first);
  }
  // An alignment of 24 is not a power of two, so allocate throws instead of returning an empty
  // result.
  EXPECT_THROW(heap.allocate(8, 24), std::invalid_argument);
}

TEST(GuestHeap, FreedNeighboursMergeAndAreReused) {
  GuestHeap heap(kBase, 0x4000);
  std::vector<std::uint32_t> quarters;
  for (int i = 0; i < 4; ++i) quarters.push_back(*heap.allocate(0x1000));
  // Four 0x1000 blocks fill the 0x4000 range exactly, so even 16 bytes find no room.
  EXPECT_FALSE(heap.allocate(16));  // full
  ASSERT_TRUE(heap.release(quarters[1]));
  ASSERT_TRUE(heap.release(quarters[2]));
  const auto half = heap.allocate(0x2000);
  ASSERT_TRUE(half);
  // The freed second and third quarters merge into one 0x2000 hole, the only place the half fits.
  EXPECT_EQ(*half, quarters[1]);
  EXPECT_TRUE(heap.release(*half));
  EXPECT_TRUE(heap.release(quarters[0]));
  EXPECT_TRUE(heap.release(quarters[3]));
  EXPECT_EQ(heap.bytesInUse(), 0u);
  EXPECT_TRUE(heap.allocate(0x4000));  // all of it again, in one piece
}

TEST(GuestHeap, OnlyItsOwnBlocksCanBeReleasedOnce) {
  GuestHeap heap(kBase, 0x1000);
  const std::uint32_t block = *heap.allocate(32);
  // An address inside a block, or in free space, is not a block start, so release reports false.
  EXPECT_FALSE(heap.release(block + 16));
  EXPECT_FALSE(heap.release(kBase + 0x800));
  EXPECT_TRUE(heap.release(block));
  EXPECT_FALSE(heap.release(block));
  EXPECT_FALSE(heap.blockSize(block));
  // 0x1001 exceeds the whole 0x1000 range, so this fails even with everything free.
  EXPECT_FALSE(heap.allocate(0x1001));
}

}  // namespace
}  // namespace povcam::emu
