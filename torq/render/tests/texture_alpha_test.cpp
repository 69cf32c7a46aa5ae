// Whether a texture can lower a fragment's alpha, decided from its bytes:
// formats without alpha, 32-bit pixels, and the alpha encodings of the
// three S3TC formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "torq/render/texture_alpha.h"

namespace torq::render {
namespace {

// Puts the levels (width, height, bytes) into one store, as the reader does.
void store_levels(TextureImage& t, const std::vector<std::tuple<int, int, std::vector<std::uint8_t>>>& levels) {
  // Sums all level sizes first so that one buffer holds every level back to back. With levels of 8
  // and 4 bytes, the total is 12 and the second level starts at offset 8.
  std::size_t total = 0;
  for (const auto& level : levels) total += std::get<2>(level).size();
  auto store = std::make_shared<std::uint8_t[]>(total);
  std::size_t at = 0;
  for (const auto& [width, height, bytes] : levels) {
    std::copy(bytes.begin(), bytes.end(), store.get() + at);
    // Each level's bytes view points into the shared buffer, so the views stay valid only while
    // t.storage keeps that buffer alive.
    t.levels.push_back({width, height, LevelBytes(store.get() + at, bytes.size())});
    at += bytes.size();
  }
  t.storage = std::move(store);
}

// Builds a complete texture with unsigned-byte pixels, the type texture_fully_opaque accepts for
// reading alpha as every fourth byte.
TextureImage uncompressed(std::uint32_t internal_format, std::vector<std::vector<std::uint8_t>> levels,
                          std::uint32_t pixel_format = glenum::kRgba) {
  TextureImage t;
  t.internal_format = internal_format;
  t.pixel_format = pixel_format;
  t.pixel_type = glenum::kUnsignedByte;
  t.complete = true;
  std::vector<std::tuple<int, int, std::vector<std::uint8_t>>> sized;
  // Each level becomes a one-texel-wide column: 8 bytes give 1 x 2 texels. A 2-byte level gets
  // height 0, but its bytes are still stored.
  for (auto& bytes : levels) sized.emplace_back(1, static_cast<int>(bytes.size() / 4), std::move(bytes));
  store_levels(t, sized);
  return t;
}

// Produces one level of two blocks, declared 8 x 4 texels, so the opacity test must walk past the
// first block to reach the one under test.
TextureImage compressed(std::uint32_t internal_format, std::vector<std::uint8_t> block) {
  TextureImage t;
  t.compressed = true;
  t.internal_format = internal_format;
  t.complete = true;
  // Two blocks: an opaque-looking first one of the same kind, then the one
  // under test, so a test that looks at the first block only is caught.
  std::vector<std::uint8_t> bytes;
  if (block.size() == 8) {
    // Colour bytes 0xFFFF against 0x0000 put colour 0 above colour 1, so this DXT1 block is opaque
    // whatever its indices.
    bytes = {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};  // colour 0 above colour 1: four colours
  } else {
    // For DXT5 these bytes give both ends 255 and every index 7, which the six-value mode reads as
    // opaque. The colour part that follows is never read for alpha.
    bytes.assign(8, 0xFF);  // DXT3: sixteen alphas of 15; DXT5: both ends 255
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0});
  }
  bytes.insert(bytes.end(), block.begin(), block.end());
  store_levels(t, {{8, 4, bytes}});
  return t;
}

// A DXT5 block: two alpha ends, sixteen 3-bit indices all equal to
// `index`, and any colour part.
std::vector<std::uint8_t> dxt5(std::uint8_t a0, std::uint8_t a1, unsigned index) {
  std::uint64_t bits = 0;
  // Packs the index three bits per texel into 48 bits and writes them out least significant byte
  // first. Index 7 gives six bytes of 0xFF.
  for (int t = 0; t < 16; ++t) bits |= static_cast<std::uint64_t>(index) << (3 * t);
  std::vector<std::uint8_t> b = {a0, a1};
  for (int i = 0; i < 6; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  b.insert(b.end(), {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0});
  return b;
}

TEST(TextureAlpha, OpaqueOnlyWhenEveryTexelHasAlphaOne) {
  // BGRA still keeps alpha in the fourth byte. Luminance-alpha is a layout the opacity test does
  // not read, so it counts as not opaque.
  const std::uint32_t kBgra = 0x80E1;
  const std::uint32_t kLuminanceAlpha = 0x190A;
  struct Case {
    const char* what;
    TextureImage image;
    bool opaque;
  };
  // In DXT5, ends 0 and 10 select the six-value mode, where index 7 is 255. Ends 255 and 254
  // select the eight-value mode, where index 2 is interpolated below 255. Ends 250 and 255 with
  // index 3 interpolate towards 250. In DXT3, 0xEF holds an alpha of 14 in its high nibble. In
  // three-colour DXT1, 0xC0 gives the block's last texel index 3.
  const Case cases[] = {
      {"RGBA, alpha 255 everywhere", uncompressed(4, {{9, 9, 9, 255, 1, 2, 3, 255}, {5, 5, 5, 255}}), true},
      {"RGBA, one texel of 254 in the last level", uncompressed(4, {{9, 9, 9, 255, 1, 2, 3, 255}, {5, 5, 5, 254}}),
       false},
      {"RGBA4 with a transparent texel", uncompressed(glenum::kRgba4, {{0, 0, 0, 0}}), false},
      {"BGRA: alpha is still the fourth byte", uncompressed(4, {{255, 255, 255, 0}}, kBgra), false},
      {"three components: alpha bytes are ignored", uncompressed(3, {{9, 9, 9, 0}}), true},
      {"RGB8 likewise", uncompressed(0x8051, {{9, 9, 9, 0}}), true},
      {"unknown source layout", uncompressed(4, {{255, 255}}, kLuminanceAlpha), false},
      {"no levels: nothing is sampled", TextureImage{}, true},
      {"DXT1 RGB: index 3 is opaque black",
       compressed(glenum::kCompressedRgbDxt1, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), true},
      {"DXT1 RGBA, four colours",
       compressed(glenum::kCompressedRgbaDxt1, {0x01, 0x80, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}), true},
      {"DXT1 RGBA, three colours without index 3",
       compressed(glenum::kCompressedRgbaDxt1, {0x00, 0x80, 0x00, 0x80, 0xAA, 0x55, 0x00, 0x66}), true},
      {"DXT1 RGBA, three colours, one texel of index 3",
       compressed(glenum::kCompressedRgbaDxt1, {0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0xC0}), false},
      {"DXT3, all alphas 15", compressed(glenum::kCompressedRgbaDxt3, std::vector<std::uint8_t>(16, 0xFF)), true},
      {"DXT3, one alpha of 14",
       compressed(glenum::kCompressedRgbaDxt3,
                  {0xFF, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}),
       false},
      {"DXT5, first end 255 used everywhere", compressed(glenum::kCompressedRgbaDxt5, dxt5(255, 0, 0)), true},
      {"DXT5, second end below 255", compressed(glenum::kCompressedRgbaDxt5, dxt5(255, 0, 1)), false},
      {"DXT5, eight values: interpolated", compressed(glenum::kCompressedRgbaDxt5, dxt5(255, 254, 2)), false},
      {"DXT5, six values: index 7 is 255", compressed(glenum::kCompressedRgbaDxt5, dxt5(0, 10, 7)), true},
      {"DXT5, six values: index 6 is 0", compressed(glenum::kCompressedRgbaDxt5, dxt5(255, 255, 6)), false},
      {"DXT5, six values between two ends of 255", compressed(glenum::kCompressedRgbaDxt5, dxt5(255, 255, 3)), true},
      {"DXT5, six values between 250 and 255", compressed(glenum::kCompressedRgbaDxt5, dxt5(250, 255, 3)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(texture_fully_opaque(c.image), c.opaque) << c.what;
}

}  // namespace
}  // namespace torq::render
