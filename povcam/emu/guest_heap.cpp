/*
 * Hands out blocks of guest addresses from a fixed range, first fit in address order, and keeps
 * all its bookkeeping in host maps: free_ holds coalesced free ranges and used_ maps each returned
 * address to the range actually carved for it. allocate() takes a free range, release() gives the
 * carved range back through addFree(), which merges it with its neighbours, and blockSize()
 * reports the size the caller asked for.
 */
#include "guest_heap.h"

#include <stdexcept>

namespace povcam::emu {

namespace {

// Every carved length, base and size is a multiple of this, so every free range starts and ends on
// a 16-byte boundary.
constexpr std::uint32_t kGrain = 16;

// Rounds up to a multiple of `to`, in 64 bits so it cannot wrap near 4 GiB: roundUp(20, 16) = 32,
// roundUp(32, 16) = 32.
std::uint64_t roundUp(std::uint64_t value, std::uint64_t to) { return (value + to - 1) / to * to; }

}  // namespace

GuestHeap::GuestHeap(std::uint32_t base, std::uint32_t size) : base_(base), size_(size) {
  if (base % kGrain != 0 || size % kGrain != 0 || size == 0) {
    throw std::invalid_argument("guest heap range must be 16-byte aligned and not empty");
  }
  free_.emplace(base, size);
}

std::optional<std::uint32_t> GuestHeap::allocate(std::uint32_t size, std::uint32_t alignment) {
  if (alignment < kGrain || (alignment & (alignment - 1)) != 0) {
    throw std::invalid_argument("heap alignment must be a power of two of at least 16");
  }
  // A zero size still takes one 16-byte grain, so each allocation gets its own address in used_.
  const std::uint64_t length = roundUp(size == 0 ? 1 : size, kGrain);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    const std::uint64_t start = it->first;
    const std::uint64_t end = start + it->second;
    // Example: free range [0x1010, 0x1110) with alignment 64 gives address 0x1040; a 20-byte
    // request has length 32, so [0x1010, 0x1060) is carved (0x50 bytes) and [0x1060, 0x1110) stays
    // free.
    const std::uint64_t address = roundUp(start, alignment);
    if (address + length > end) continue;
    // Take [start, address + length): the alignment gap stays with the block.
    free_.erase(it);
    if (address + length < end) {
      free_.emplace(static_cast<std::uint32_t>(address + length), static_cast<std::uint32_t>(end - address - length));
    }
    // The carved length includes the alignment gap, so release() returns the gap as well and
    // bytesInUse() counts it.
    const auto carved = static_cast<std::uint32_t>(address + length - start);
    used_.emplace(static_cast<std::uint32_t>(address), Block{static_cast<std::uint32_t>(start), carved, size});
    inUse_ += carved;
    return static_cast<std::uint32_t>(address);
  }
  return std::nullopt;
}

bool GuestHeap::release(std::uint32_t address) {
  const auto it = used_.find(address);
  if (it == used_.end()) return false;
  // Copied before erase, since the iterator's element is gone afterwards.
  const Block block = it->second;
  used_.erase(it);
  inUse_ -= block.length;
  addFree(block.start, block.length);
  return true;
}

std::optional<std::uint32_t> GuestHeap::blockSize(std::uint32_t address) const {
  const auto it = used_.find(address);
  if (it == used_.end()) return std::nullopt;
  return it->second.requested;
}

// Merges with the free range ending exactly at `start` and the one starting exactly at its end, so
// no two adjacent free ranges are ever kept apart.
void GuestHeap::addFree(std::uint32_t start, std::uint32_t length) {
  auto next = free_.lower_bound(start);
  if (next != free_.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == start) {
      start = previous->first;
      length += previous->second;
      free_.erase(previous);
    }
  }
  // Looked up again, because the merge with the previous range may have changed `start` and erased
  // an entry.
  next = free_.lower_bound(start);
  if (next != free_.end() && start + length == next->first) {
    length += next->second;
    free_.erase(next);
  }
  free_.emplace(start, length);
}

}  // namespace povcam::emu
