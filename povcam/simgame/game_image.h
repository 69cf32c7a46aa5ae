#pragma once
// The memory of the simulated game process: a little-endian image of the
// executable's range 0x00400000-0x00A30000, a block of game objects at fixed
// addresses, and a heap for objects the host or the plugin allocates. The
// range 0x00401000-0x00696000 (code and virtual tables) is read-only for plain
// writes; only writeCode (the patch operations, the game's own layout) may
// change it. Any access outside the regions throws std::out_of_range.
//
// A host that runs the game's code on a CPU maps the same regions with the
// executable's page protections: the headers read-only, code and its tables
// read and execute, the rest of the image, the objects and the heap read and
// write.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "../host/host.h"

namespace povcam::simgame {

struct Region {
  HostAddr begin;
  HostAddr end;
};

inline constexpr Region kImageRegion{0x00400000, 0x00A30000};
inline constexpr Region kHeaderRegion{0x00400000, 0x00401000};
inline constexpr Region kReadOnlyRegion{0x00401000, 0x00696000};
inline constexpr Region kObjectRegion{0x01000000, 0x01100000};
inline constexpr HostAddr kHeapBase = 0x20000000;
inline constexpr std::size_t kHeapLimit = 64u * 1024u * 1024u;

// "0x1A2B" for messages and reports.
inline std::string hex(HostAddr address) { return hexAddress(address); }

// The two accesses every host of the simulated game refuses, as they are reported.
std::out_of_range noMemoryError(HostAddr address, std::size_t size);
std::logic_error protectedWriteError(HostAddr address);

class GameImage final : public HostMemory {
 public:
  GameImage();

  void readBytes(HostAddr address, std::span<std::uint8_t> out) const override;
  void writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) override;
  HostAddr allocate(std::size_t size) override;

  // Writes regardless of the read-only range.
  void writeCode(HostAddr address, std::span<const std::uint8_t> bytes);

  // Direct access for bulk copies; throws like every other access.
  const std::uint8_t* data(HostAddr address, std::size_t size) const;
  std::uint8_t* data(HostAddr address, std::size_t size);

 private:
  std::vector<std::uint8_t> image_;
  std::vector<std::uint8_t> objects_;
  std::vector<std::uint8_t> heap_;
};

}  // namespace povcam::simgame
