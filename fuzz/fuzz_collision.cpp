// merge_collision and splice_collision on arbitrary bytes. The first two input bytes
// give where the first file ends; the rest is split there into a DFF (or
// vehicles.col) and a COL file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "torq/formats/collision.h"

namespace {

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  const std::span<const std::uint8_t> first(data + 2, split);
  const std::span<const std::uint8_t> second(data + 2 + split, size - 2 - split);

  const auto merged = torq::merge_collision(first, second);
  if (merged.merged) {
    const auto& b = merged.bytes;
    // The clump covers the whole result and ends with the new extension.
    if (b.size() < 36 || u32_at(b, 4) != b.size() - 12) std::abort();
    if (b.size() - 24 - second.size() > first.size()) std::abort();
    if (!std::equal(second.begin(), second.end(), b.end() - static_cast<std::ptrdiff_t>(second.size()))) std::abort();
    // Merging the same file again changes nothing.
    const auto again = torq::merge_collision(b, second);
    if (!again.merged || again.bytes != b) std::abort();
  }

  const auto spliced = torq::splice_collision(first, second);
  if (spliced.outcome == torq::SpliceResult::Outcome::Replaced) {
    const auto& b = spliced.bytes;
    if (spliced.offset > first.size() || b.size() < spliced.offset) std::abort();
    if (!std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(spliced.offset), b.begin()))
      std::abort();
  }
  return 0;
}
