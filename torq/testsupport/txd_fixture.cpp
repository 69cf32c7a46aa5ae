/*
 * Serialises texture descriptions into RenderWare TXD bytes. Each TxdTextureDesc becomes a Texture
 * Native chunk with a Struct child and an Extension child, and write_txd wraps these natives in a
 * Texture Dictionary carrying a count and a device id. The txd_* constructors fill descriptions
 * for Direct3D 9 and 8 compressed, paletted and 32-bit textures. Their level data comes from
 * pattern_levels, which fills level j with the byte 0x10 + j. Chunk sizes are computed from the
 * bytes actually written, while `misalign` lets a level's size word disagree with its data.
 */
#include "torq/testsupport/txd_fixture.h"

#include <algorithm>

#include "basics/byte_reader.h"
#include "torq/formats/renderware.h"

namespace torq::testsupport {

namespace {

using namespace rw;

// Narrows the size to the 32-bit header field.
void header(basics::ByteWriter& w, std::uint32_t type, std::size_t size, std::uint32_t stamp) {
  write_chunk_header(w, type, static_cast<std::uint32_t>(size), stamp);
}

// The Struct fields are written in a fixed order: platform, two fixed bytes, a zero u16, 32-byte
// name and mask fields, format words, dimensions, then palette and levels. The level count is a
// single byte taken from levels.size().
std::vector<std::uint8_t> native(const TxdTextureDesc& t, std::uint32_t stamp) {
  basics::ByteWriter st;
  st.u32(t.platform);
  st.u8(0x06);
  st.u8(0x11);
  st.u16(0);
  st.fixed_string(t.name, 32);
  st.fixed_string(t.mask, 32);
  st.u32(t.raster_format);
  st.u32(t.format_word);
  st.u16(t.width);
  st.u16(t.height);
  st.u8(t.depth);
  st.u8(static_cast<std::uint8_t>(t.levels.size()));
  st.u8(t.raster_type);
  st.u8(t.compression);
  st.raw(t.palette);
  for (std::size_t i = 0; i < t.levels.size(); ++i) {
    const auto& level = t.levels[i];
    st.u32(static_cast<std::uint32_t>(level.size()));
    const bool last = i + 1 == t.levels.size();
    // Any negative misalign drops exactly two bytes from the last level, while its size word above
    // still counts them. A positive value appends that many zeros after the levels.
    const std::size_t keep = last && t.misalign < 0 ? level.size() - 2 : level.size();
    st.raw(std::span<const std::uint8_t>(level.data(), keep));
  }
  if (t.misalign > 0) st.zeros(static_cast<std::size_t>(t.misalign));

  basics::ByteWriter out;
  // The native size is the 12-byte Struct header plus the body plus the 12-byte Extension header
  // plus the extension payload. For example, a 100-byte body and an empty extension give 124.
  header(out, kTextureNative, 12 + st.size() + 12 + t.extension.size(), stamp);
  header(out, kStruct, st.size(), stamp);
  out.raw(st.bytes());
  header(out, kExtension, t.extension.size(), stamp);
  out.raw(t.extension);
  return out.take();
}

std::vector<std::vector<std::uint8_t>> pattern_levels(int w, int h, int mips, std::size_t (*size_of)(int, int, int),
                                                      int arg) {
  std::vector<std::vector<std::uint8_t>> levels;
  for (int j = 0; j < mips; ++j) {
    // Each level halves the dimensions, never below 1. For example, 64x16 with four mips gives
    // 64x16, 32x8, 16x4 and 8x2.
    const int lw = std::max(1, w >> j), lh = std::max(1, h >> j);
    levels.emplace_back(size_of(lw, lh, arg), static_cast<std::uint8_t>(0x10 + j));
  }
  return levels;
}

std::size_t dxt_size(int w, int h, int dxt) { return dxt_level_size(w, h, dxt); }
std::size_t byte_per_pixel(int w, int h, int) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

}  // namespace

std::vector<std::uint8_t> write_txd(const std::vector<TxdTextureDesc>& textures, std::uint32_t stamp) {
  std::vector<std::uint8_t> natives;
  for (const auto& t : textures) {
    auto n = native(t, stamp);
    natives.insert(natives.end(), n.begin(), n.end());
  }
  basics::ByteWriter out;
  // The dictionary size is the 12-byte Struct header, its 4-byte body, all natives and the 12-byte
  // header of the empty Extension.
  header(out, kTextureDictionary, 12 + 4 + natives.size() + 12, stamp);
  header(out, kStruct, 4, stamp);
  out.u16(static_cast<std::uint16_t>(textures.size()));
  // Only the first texture decides the device id: 2 when it is platform 9 or when there are no
  // textures, otherwise 1.
  out.u16(textures.empty() || textures[0].platform == 9 ? 2 : 1);  // device id
  out.raw(natives);
  header(out, kExtension, 0, stamp);
  return out.take();
}

std::size_t dxt_level_size(int width, int height, int dxt) {
  // Block counts round up, and dimensions below 1 count as 1. For example, 10x6 gives 3 × 2 = 6
  // blocks: 48 bytes for DXT1 and 96 otherwise.
  const std::size_t blocks =
      static_cast<std::size_t>((std::max(1, width) + 3) / 4) * static_cast<std::size_t>((std::max(1, height) + 3) / 4);
  return blocks * (dxt == 1 ? 8 : 16);
}

TxdTextureDesc txd_d3d9_dxt(const std::string& name, std::uint32_t fourcc, std::uint16_t w, std::uint16_t h, int mips) {
  TxdTextureDesc t;
  t.platform = 9;
  t.name = name;
  // Any four-character code other than DXT1 is treated as a 16-byte-block kind. Bit 0x8000 is set
  // only when there is more than one mip.
  const int dxt = fourcc == kFourccDXT1 ? 1 : 3;
  t.raster_format = (dxt == 1 ? 0x0200 : 0x0300) | (mips > 1 ? 0x8000 : 0);
  t.format_word = fourcc;
  t.width = w;
  t.height = h;
  t.depth = dxt == 1 ? 16 : 16;
  t.compression = dxt == 1 ? 8 : 9;  // flags: compressed, alpha
  t.levels = pattern_levels(w, h, mips, dxt_size, dxt);
  return t;
}

TxdTextureDesc txd_d3d8_dxt(const std::string& name, int dxt, std::uint16_t w, std::uint16_t h, bool alpha, int mips) {
  TxdTextureDesc t;
  t.platform = 8;
  t.name = name;
  // DXT1 uses raster format 0x0100 with alpha and 0x0200 without, and every other kind uses
  // 0x0300. The compression byte is the dxt number as given.
  t.raster_format = (dxt == 1 ? (alpha ? 0x0100 : 0x0200) : 0x0300) | (mips > 1 ? 0x8000 : 0);
  t.format_word = alpha ? 1 : 0;
  t.width = w;
  t.height = h;
  t.depth = 16;
  t.compression = static_cast<std::uint8_t>(dxt);
  t.levels = pattern_levels(w, h, mips, dxt_size, dxt);
  return t;
}

TxdTextureDesc txd_paletted(const std::string& name, std::uint32_t platform, bool four_bit, std::uint16_t w,
                            std::uint16_t h, int mips) {
  TxdTextureDesc t;
  t.platform = platform;
  t.name = name;
  // The palette holds 4 bytes per entry, 128 bytes for 4-bit and 1024 for 8-bit. The levels use
  // one byte per pixel in both cases.
  t.raster_format = (four_bit ? 0x4000 : 0x2000) | 0x0500 | (mips > 1 ? 0x8000 : 0);
  t.format_word = 1;
  t.width = w;
  t.height = h;
  t.depth = 8;
  const std::size_t entries = four_bit ? 32 : 256;
  for (std::size_t i = 0; i < entries; ++i) {
    t.palette.push_back(static_cast<std::uint8_t>(i));        // red
    t.palette.push_back(static_cast<std::uint8_t>(255 - i));  // green
    t.palette.push_back(static_cast<std::uint8_t>(i * 2));    // blue
    t.palette.push_back(255);                                 // alpha
  }
  // Each level gets one byte per pixel, and the loop below replaces the pattern with palette
  // indices.
  t.levels = pattern_levels(w, h, mips, byte_per_pixel, 0);
  // Pixel k of each level indexes entry k modulo the palette size.
  for (auto& level : t.levels)
    for (std::size_t k = 0; k < level.size(); ++k) level[k] = static_cast<std::uint8_t>(k % entries);
  return t;
}

TxdTextureDesc txd_rgba32(const std::string& name, std::uint32_t platform, std::uint16_t w, std::uint16_t h, bool alpha,
                          const std::vector<std::uint8_t>& bgra) {
  TxdTextureDesc t;
  t.platform = platform;
  t.name = name;
  // There is a single level only, and the raster format is 0x0500 with alpha and 0x0600 without.
  t.raster_format = alpha ? 0x0500 : 0x0600;
  t.width = w;
  t.height = h;
  t.depth = 32;
  if (platform == 9) {
    t.format_word = alpha ? 21 : 22;  // D3DFMT_A8R8G8B8 / X8R8G8B8
    t.compression = alpha ? 1 : 0;
  } else {
    t.format_word = alpha ? 1 : 0;
  }
  std::vector<std::uint8_t> pixels = bgra;
  // Without given pixels, each of the w × h pixels becomes the bytes 10, 20, 30, 40. Given pixels
  // are used exactly as passed.
  if (pixels.empty())
    for (std::size_t k = 0; k < static_cast<std::size_t>(w) * h; ++k)
      for (std::uint8_t b : {std::uint8_t(10), std::uint8_t(20), std::uint8_t(30), std::uint8_t(40)})
        pixels.push_back(b);
  t.levels.push_back(pixels);
  return t;
}

}  // namespace torq::testsupport
