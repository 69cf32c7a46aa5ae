/*
 * Backs the simulated process memory with three vectors: the image and objects zero-filled at
 * fixed sizes, and the heap grown only by allocate. Every read and write resolves its address
 * through data(), which requires the whole range to lie inside one region. writeBytes adds the
 * read-only check on top of writeCode.
 */
#include "game_image.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace povcam::simgame {

std::out_of_range noMemoryError(HostAddr address, std::size_t size) {
  return std::out_of_range("simulated host: no memory at " + hex(address) + " (" + std::to_string(size) + " bytes)");
}

std::logic_error protectedWriteError(HostAddr address) {
  return std::logic_error("simulated host: plain write to protected memory at " + hex(address));
}

GameImage::GameImage()
    : image_(kImageRegion.end - kImageRegion.begin, 0), objects_(kObjectRegion.end - kObjectRegion.begin, 0) {}

const std::uint8_t* GameImage::data(HostAddr address, std::size_t size) const {
  // Widened so that address plus size cannot wrap past the top of the address space and pass the
  // bounds checks.
  const std::uint64_t begin = address;
  const std::uint64_t end = begin + size;
  auto inside = [&](std::uint64_t from, std::uint64_t to) { return begin >= from && end <= to; };
  if (inside(kImageRegion.begin, kImageRegion.end)) return image_.data() + (begin - kImageRegion.begin);
  if (inside(kObjectRegion.begin, kObjectRegion.end)) return objects_.data() + (begin - kObjectRegion.begin);
  // Only bytes allocated so far are reachable, and a range that crosses from one region into
  // another throws even when both exist.
  if (inside(kHeapBase, kHeapBase + heap_.size())) return heap_.data() + (begin - kHeapBase);
  throw noMemoryError(address, size);
}

std::uint8_t* GameImage::data(HostAddr address, std::size_t size) {
  return const_cast<std::uint8_t*>(std::as_const(*this).data(address, size));
}

void GameImage::readBytes(HostAddr address, std::span<std::uint8_t> out) const {
  // Empty spans return before any lookup, so a zero-byte access never throws, whatever its
  // address.
  if (out.empty()) return;
  const std::uint8_t* from = data(address, out.size());
  std::copy(from, from + out.size(), out.begin());
}

void GameImage::writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::uint64_t end = static_cast<std::uint64_t>(address) + bytes.size();
  // Refuses any overlap with the read-only range, including a write that starts below it and runs
  // into it.
  if (address < kReadOnlyRegion.end && end > kReadOnlyRegion.begin) {
    throw protectedWriteError(address);
  }
  writeCode(address, bytes);
}

void GameImage::writeCode(HostAddr address, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  std::copy(bytes.begin(), bytes.end(), data(address, bytes.size()));
}

HostAddr GameImage::allocate(std::size_t size) {
  // Sizes round up to 16 bytes, and 0 counts as 1: 1 gives 16, 17 gives 32. Heap addresses
  // therefore keep the base's alignment. The limit test subtracts rather than adds, so it cannot
  // overflow. A resize may move the heap, so pointers data() returned earlier for heap addresses
  // may no longer be valid.
  const std::size_t rounded = (std::max<std::size_t>(size, 1) + 15u) & ~std::size_t{15};
  if (rounded > kHeapLimit - heap_.size()) throw std::bad_alloc();
  const HostAddr address = kHeapBase + static_cast<HostAddr>(heap_.size());
  heap_.resize(heap_.size() + rounded, 0);
  return address;
}

}  // namespace povcam::simgame
