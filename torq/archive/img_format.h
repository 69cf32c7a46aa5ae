// The byte layout of the games' IMG archives, for the archive library, its
// directory checks and the writers of synthetic archives alike.
//
// Version 1 (III, Vice City): the data file plus a .dir of 32-byte records
// beside it. Version 2 (San Andreas): "VER2", a uint32 entry count and the
// records at the start of the one file. A record holds the entry's offset
// and size in 2048-byte sectors (v1: two uint32; v2: uint32 offset, uint16
// streaming size, uint16 size in archive) and a 24-byte name.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace torq::img {

inline constexpr std::size_t kSectorSize = 2048;
// Version 2 stores the streaming size in a uint16.
inline constexpr std::uint32_t kMaxV2Sectors = 0xFFFF;
inline constexpr std::uint64_t kRecordSize = 32;
inline constexpr std::uint64_t kV2HeaderSize = 8;
inline constexpr std::size_t kNameFieldSize = 24;
inline constexpr std::string_view kV2Magic = "VER2";

enum class Layout { v1, v2 };

using Record = std::array<std::uint8_t, kRecordSize>;

// Sectors that hold `bytes` bytes.
constexpr std::uint64_t sectors_for(std::uint64_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }
constexpr std::uint64_t round_up_to_sector(std::uint64_t bytes) { return sectors_for(bytes) * kSectorSize; }

// Writes the stored position and size into the first 8 bytes of a record.
inline void set_position(Record& record, Layout layout, std::uint32_t offset, std::uint32_t sectors) {
  std::memcpy(record.data(), &offset, 4);
  if (layout == Layout::v1) {
    std::memcpy(record.data() + 4, &sectors, 4);
  } else {
    const auto streaming = static_cast<std::uint16_t>(sectors);
    const std::uint16_t in_archive = 0;
    std::memcpy(record.data() + 4, &streaming, 2);
    std::memcpy(record.data() + 6, &in_archive, 2);
  }
}

// The record of a new entry; the name is cut to 24 bytes, padded with zeros.
inline Record make_record(Layout layout, std::uint32_t offset, std::uint32_t sectors, std::string_view name) {
  Record record{};
  set_position(record, layout, offset, sectors);
  std::copy_n(name.begin(), std::min(name.size(), kNameFieldSize), record.begin() + 8);
  return record;
}

}  // namespace torq::img
