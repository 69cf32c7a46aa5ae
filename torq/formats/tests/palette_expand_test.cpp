// Palette expansion: the wide path (where the processor has one) and the
// portable one against a pixel-by-pixel reference, at every length around
// the wide path's 64-pixel blocks and with every index value.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "torq/formats/palette_expand.h"

namespace torq {
namespace {

std::vector<std::uint8_t> reference(const Palette& palette, const std::vector<std::uint8_t>& indices) {
  std::vector<std::uint8_t> out;
  for (const std::uint8_t i : indices)
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(palette[i] >> (8 * b)));
  return out;
}

TEST(PaletteExpand, PaletteKeepsStoredEntriesAndZeroesTheRest) {
  std::vector<std::uint8_t> stored(32 * 4);
  for (std::size_t k = 0; k < stored.size(); ++k) stored[k] = static_cast<std::uint8_t>(k + 1);
  Palette p;
  p.fill(0xFFFFFFFFu);
  load_palette(stored, p);
  EXPECT_EQ(p[0], 0x04030201u);
  EXPECT_EQ(p[31], 0x807F7E7Du);
  for (std::size_t k = 32; k < 256; ++k) ASSERT_EQ(p[k], 0u) << k;
}

TEST(PaletteExpand, MatchesReferenceAtEveryLength) {
  std::mt19937 rng(7);
  // A 256-entry palette whose four channels all differ, and a 32-entry one
  // (indices past its end give 0).
  std::vector<std::uint8_t> full(256 * 4);
  for (auto& b : full) b = static_cast<std::uint8_t>(rng());
  std::vector<std::uint8_t> small(32 * 4);
  for (auto& b : small) b = static_cast<std::uint8_t>(rng());
  Palette of_full;
  Palette of_small;
  load_palette(full, of_full);
  load_palette(small, of_small);
  for (const Palette& palette : {of_full, of_small}) {
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 256u, 1000u, 4096u + 13u}) {
      std::vector<std::uint8_t> indices(n);
      for (auto& i : indices) i = static_cast<std::uint8_t>(rng());
      // Every index value appears where the block is long enough.
      for (std::size_t k = 0; k < n && k < 256; ++k) indices[k] = static_cast<std::uint8_t>(255 - k);
      const auto expected = reference(palette, indices);
      // One guard byte past the end must stay untouched.
      for (auto expand : {expand_palette, expand_palette_portable}) {
        std::vector<std::uint8_t> out(4 * n + 1, 0xA5);
        expand(palette, indices, out.data());
        EXPECT_EQ(out.back(), 0xA5) << n;
        out.pop_back();
        EXPECT_EQ(out, expected) << n;
      }
    }
  }
}

TEST(PaletteExpand, UnalignedSourceAndTarget) {
  Palette palette{};
  for (std::size_t k = 0; k < 256; ++k) palette[k] = static_cast<std::uint32_t>(k * 0x01010101u ^ 0x80402010u);
  std::vector<std::uint8_t> source(300);
  for (std::size_t k = 0; k < source.size(); ++k) source[k] = static_cast<std::uint8_t>(k * 37);
  for (std::size_t shift = 1; shift < 4; ++shift) {
    const std::vector<std::uint8_t> indices(source.begin() + static_cast<std::ptrdiff_t>(shift), source.end());
    std::vector<std::uint8_t> out(4 * indices.size() + shift);
    expand_palette(palette, std::span<const std::uint8_t>(source).subspan(shift), out.data() + shift);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + static_cast<std::ptrdiff_t>(shift), out.end()),
              reference(palette, indices))
        << shift;
  }
}

}  // namespace
}  // namespace torq
