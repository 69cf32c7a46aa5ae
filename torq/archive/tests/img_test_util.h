// Small helpers shared by the archive tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "torq/archive/img_archive.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/img_fixture.h"

namespace torq::img::testutil {

// Deterministic bytes that differ per seed, so swapped or shifted data shows.
inline std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return out;
}

// The bytes an entry reads back as: the data padded to whole sectors.
inline std::vector<std::uint8_t> padded(std::vector<std::uint8_t> data) {
  data.resize(round_up_to_sector(data.size()), 0);
  return data;
}

// Three entries of one, three and several sectors, two of one car.
inline std::vector<testsupport::ImgEntryDesc> three_entries() {
  return {{"landstal.dff", pattern(5000, 1)}, {"landstal.txd", pattern(100, 2)}, {"idaho.dff", pattern(3 * 2048, 3)}};
}

inline void write_layout(Layout layout, const fs::path& path, const std::vector<testsupport::ImgEntryDesc>& entries) {
  if (layout == Layout::v1)
    testsupport::write_img_v1(path, entries);
  else
    testsupport::write_img_v2(path, entries);
}

inline const char* layout_name(Layout layout) { return layout == Layout::v1 ? "v1" : "v2"; }

}  // namespace torq::img::testutil
