#pragma once
// An allocator over a fixed range of guest addresses. Its bookkeeping lives
// on the host, so a guest that writes past a block cannot corrupt it.

#include <cstdint>
#include <map>
#include <optional>

namespace povcam::emu {

class GuestHeap {
 public:
  // Blocks are carved from [base, base + size); both multiples of 16.
  GuestHeap(std::uint32_t base, std::uint32_t size);

  // A block of at least `size` bytes (at least one) aligned to `alignment`
  // (a power of two, at least 16); nullopt when no free range fits.
  std::optional<std::uint32_t> allocate(std::uint32_t size, std::uint32_t alignment = 16);
  // Releases a block returned by allocate(); false for any other address.
  bool release(std::uint32_t address);
  // The size asked for when the block was made; nullopt for other addresses.
  std::optional<std::uint32_t> blockSize(std::uint32_t address) const;

  std::uint32_t bytesInUse() const { return inUse_; }
  std::uint32_t base() const { return base_; }
  std::uint32_t size() const { return size_; }

 private:
  struct Block {
    std::uint32_t start;      // where the carved range starts (may precede the address)
    std::uint32_t length;     // carved length, a multiple of 16
    std::uint32_t requested;  // what the caller asked for
  };

  void addFree(std::uint32_t start, std::uint32_t length);

  std::uint32_t base_;
  std::uint32_t size_;
  std::uint32_t inUse_ = 0;
  std::map<std::uint32_t, std::uint32_t> free_;  // start -> length, coalesced
  std::map<std::uint32_t, Block> used_;          // address -> block
};

}  // namespace povcam::emu
