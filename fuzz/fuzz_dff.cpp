// Fuzz target of the DFF model reader: any input must load or fail with
// FormatError, never read or write outside its buffers.
#include <cstddef>
#include <cstdint>
#include <span>

#include "torq/formats/dff_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torq::DffModel dff;
  try {
    dff.loadfrombuffer(std::span<const std::uint8_t>(data, size));
  } catch (const torq::FormatError&) {
  }
  // Touch what was read, as the viewer does.
  std::size_t sum = 0;
  for (const auto& c : dff.clumps)
    for (const auto& g : c.geometry_list.geometries)
      for (const auto& s : g.material_split.splits) sum += s.indices.size() + g.data.vertices.size();
  return sum == static_cast<std::size_t>(-1) ? 1 : 0;
}
