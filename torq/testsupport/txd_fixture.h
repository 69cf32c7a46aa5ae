// Writer of synthetic TXD texture dictionaries (PC Direct3D 8 and 9
// natives) for tests, benchmarks, fuzz seeds and the demo game folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torq::testsupport {

inline constexpr std::uint32_t kFourccDXT1 = 0x31545844;
inline constexpr std::uint32_t kFourccDXT2 = 0x32545844;
inline constexpr std::uint32_t kFourccDXT3 = 0x33545844;
inline constexpr std::uint32_t kFourccDXT4 = 0x34545844;
inline constexpr std::uint32_t kFourccDXT5 = 0x35545844;

struct TxdTextureDesc {
  std::uint32_t platform = 9;
  std::string name;
  std::string mask;
  std::uint32_t raster_format = 0;
  std::uint32_t format_word = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t depth = 0;
  std::uint8_t raster_type = 4;
  std::uint8_t compression = 0;
  std::vector<std::uint8_t> palette;              // written before the levels
  std::vector<std::vector<std::uint8_t>> levels;  // each with its size word
  std::vector<std::uint8_t> extension;            // payload of the Extension chunk
  // Bytes between the last level and the Extension header: +2 writes two
  // spare bytes, -2 drops the last two bytes of the last level (its size
  // word still counting them), as misaligned dictionaries do.
  int misalign = 0;
};

std::vector<std::uint8_t> write_txd(const std::vector<TxdTextureDesc>& textures, std::uint32_t stamp = 0x1803FFFF);

// Byte size of one S3TC level (8 bytes per 4x4 block for DXT1, 16 else).
std::size_t dxt_level_size(int width, int height, int dxt);

// Ready-made natives. Level data is a recognisable pattern (level number
// in every byte) unless given.
// Direct3D 9, compressed kind named by the four-character code.
TxdTextureDesc txd_d3d9_dxt(const std::string& name, std::uint32_t fourcc, std::uint16_t w, std::uint16_t h,
                            int mips = 1);
// Direct3D 8, 16-bit, compressed kind named by the compression byte (1, 3, 5).
TxdTextureDesc txd_d3d8_dxt(const std::string& name, int dxt, std::uint16_t w, std::uint16_t h, bool alpha,
                            int mips = 1);
// 8-bit paletted (256 entries, raster flag 0x2000) or 4-bit (32 stored
// entries, flag 0x4000, declared depth 8 like the games' re-encoded files).
TxdTextureDesc txd_paletted(const std::string& name, std::uint32_t platform, bool four_bit, std::uint16_t w,
                            std::uint16_t h, int mips = 1);
// 32-bit B, G, R, A pixels; on platform 9 `alpha` is the flags byte bit,
// on platform 8 the format word.
TxdTextureDesc txd_rgba32(const std::string& name, std::uint32_t platform, std::uint16_t w, std::uint16_t h, bool alpha,
                          const std::vector<std::uint8_t>& bgra = {});

}  // namespace torq::testsupport
