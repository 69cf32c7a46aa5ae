#include "torq/render/texture_alpha.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace torq::render {

namespace {

// Internal formats whose texels have no alpha: the GL samples alpha 1.
bool format_without_alpha(std::uint32_t internal_format) {
  switch (internal_format) {
    case 1:       // one component: luminance
    case 3:       // three components: RGB
    case 0x1907:  // GL_RGB
    case 0x1909:  // GL_LUMINANCE
    case 0x8040:  // GL_LUMINANCE8
    case 0x8050:  // GL_RGB5
    case 0x8051:  // GL_RGB8
    case 0x8D62:  // GL_RGB565
    case glenum::kCompressedRgbDxt1:
      return true;
    default:
      return false;
  }
}

// Uncompressed data this file can read: four bytes a pixel in memory,
// alpha last.
bool four_bytes_alpha_last(const TextureImage& image) {
  constexpr std::uint32_t kBgra = 0x80E1;                // GL_BGRA
  constexpr std::uint32_t kUnsignedInt8888Rev = 0x8367;  // GL_UNSIGNED_INT_8_8_8_8_REV
  const bool format = image.pixel_format == glenum::kRgba || image.pixel_format == kBgra;
  const bool type = image.pixel_type == glenum::kUnsignedByte || image.pixel_type == kUnsignedInt8888Rev;
  return format && type;
}

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// DXT1 with alpha: a block whose first colour is not above the second uses
// index 3 for transparent black.
bool dxt1_block_opaque(const std::uint8_t* b) {
  if (u16(b) > u16(b + 2)) return true;
  for (int i = 4; i < 8; ++i)
    for (int shift = 0; shift < 8; shift += 2)
      if (((b[i] >> shift) & 3) == 3) return false;
  return true;
}

// DXT3: sixteen explicit 4-bit alphas first.
bool dxt3_block_opaque(const std::uint8_t* b) {
  return std::all_of(b, b + 8, [](std::uint8_t a) { return a == 0xFF; });
}

// DXT5: two alpha end points and sixteen 3-bit indices. A texel is surely
// opaque when its index names an end point of 255, or (in the six-value
// mode, first end point not above the second) index 7, which is 255 by
// definition; interpolated values count as opaque only between two ends
// of 255.
bool dxt5_block_opaque(const std::uint8_t* b) {
  const unsigned a0 = b[0], a1 = b[1];
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(b[2 + i]) << (8 * i);
  for (int t = 0; t < 16; ++t) {
    const unsigned index = (bits >> (3 * t)) & 7;
    bool opaque = false;
    if (index == 0)
      opaque = a0 == 255;
    else if (index == 1)
      opaque = a1 == 255;
    else if (a0 <= a1)
      opaque = index == 7 || (index < 6 && a0 == 255 && a1 == 255);
    if (!opaque) return false;
  }
  return true;
}

template <class BlockTest>
bool blocks_opaque(const TextureLevel& level, std::size_t block_size, BlockTest test) {
  const std::size_t blocks = level.bytes.size() / block_size;
  for (std::size_t i = 0; i < blocks; ++i)
    if (!test(level.bytes.data() + i * block_size)) return false;
  return true;
}

bool level_opaque(const TextureImage& image, const TextureLevel& level) {
  if (!image.compressed) {
    for (std::size_t i = 3; i < level.bytes.size(); i += 4)
      if (level.bytes[i] != 255) return false;
    return true;
  }
  switch (image.internal_format) {
    case glenum::kCompressedRgbaDxt1:
      return blocks_opaque(level, 8, dxt1_block_opaque);
    case glenum::kCompressedRgbaDxt3:
      return blocks_opaque(level, 16, dxt3_block_opaque);
    case glenum::kCompressedRgbaDxt5:
      return blocks_opaque(level, 16, dxt5_block_opaque);
    default:
      return false;
  }
}

}  // namespace

bool texture_fully_opaque(const TextureImage& image) {
  if (image.levels.empty() || format_without_alpha(image.internal_format)) return true;
  if (!image.compressed && !four_bytes_alpha_last(image)) return false;
  return std::all_of(image.levels.begin(), image.levels.end(),
                     [&image](const TextureLevel& l) { return level_opaque(image, l); });
}

}  // namespace torq::render
