/*
 * Gives the game a view of the emulated machine's memory. Reads and writes first check that every
 * page they touch is mapped, and writes also check that each page allows writing; writeCode skips
 * that second check. allocate is a bump allocator from kHeapBase that maps the heap in 1 MiB
 * chunks as use grows.
 */
#include "guest_game_memory.h"

#include <algorithm>
#include <new>

#include "simgame/game_image.h"

namespace povcam::emugame {

namespace {

// The heap is mapped a mebibyte at a time.
constexpr std::uint32_t kHeapChunk = 0x100000;

}  // namespace

void GuestGameMemory::requireMapped(HostAddr address, std::size_t size) const {
  // A zero size still checks one byte; the end is kept in 64 bits and anything past 4 GiB throws.
  const std::uint64_t end = std::uint64_t{address} + std::max<std::size_t>(size, 1);
  if (end > (std::uint64_t{1} << 32)) throw simgame::noMemoryError(address, size);
  // Walks every page from the one holding address up to end, so a span across a page boundary
  // checks both pages; protection 0 means unmapped.
  for (std::uint64_t page = address / emu::kPageSize; page * emu::kPageSize < end; ++page) {
    if (process_.machine().protection(static_cast<emu::GuestAddr>(page * emu::kPageSize)) == 0) {
      throw simgame::noMemoryError(address, size);
    }
  }
}

void GuestGameMemory::readBytes(HostAddr address, std::span<std::uint8_t> out) const {
  if (out.empty()) return;
  requireMapped(address, out.size());
  process_.machine().readChecked(address, out);
}

void GuestGameMemory::writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  requireMapped(address, bytes.size());
  const std::uint64_t end = std::uint64_t{address} + bytes.size();
  // Every page is checked before any byte is written, so a refused write leaves memory unchanged.
  for (std::uint64_t page = address / emu::kPageSize; page * emu::kPageSize < end; ++page) {
    const auto at = static_cast<emu::GuestAddr>(page * emu::kPageSize);
    if (!emu::protectionAllowsWrite(process_.machine().protection(at))) {
      // The error names address for the first page and the page start for later pages, the first
      // byte that was refused.
      throw simgame::protectedWriteError(std::max<HostAddr>(address, at));
    }
  }
  process_.machine().write(address, bytes);
}

void GuestGameMemory::writeCode(HostAddr address, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  requireMapped(address, bytes.size());
  process_.machine().write(address, bytes);
}

HostAddr GuestGameMemory::allocate(std::size_t size) {
  // Rounded up to 16 bytes, with at least 16: size 0 or 1 gives 16, 17 gives 32.
  const std::size_t rounded = (std::max<std::size_t>(size, 1) + 15u) & ~std::size_t{15};
  // Comparing with the space left, not heapUsed_ plus rounded, keeps the sum from overflowing.
  if (rounded > simgame::kHeapLimit - heapUsed_) throw std::bad_alloc();
  const HostAddr address = simgame::kHeapBase + heapUsed_;
  heapUsed_ += static_cast<std::uint32_t>(rounded);
  // Maps whole chunks until the mapped part covers what is used; heapMapped_ stays a multiple of
  // kHeapChunk.
  while (heapMapped_ < heapUsed_) {
    process_.mapAllocation(simgame::kHeapBase + heapMapped_, kHeapChunk, emu::page::ReadWrite, emu::mem::Private);
    heapMapped_ += kHeapChunk;
  }
  return address;
}

}  // namespace povcam::emugame
