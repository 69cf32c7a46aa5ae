// Reader of RenderWare texture dictionaries (TXD) in the PC native formats
// (Direct3D 8 and 9 natives). Every texture is decoded into a CPU-side image
// ready for GL (see texture_upload.h); the reader itself never touches GL.
// Two case-insensitive name lists find a texture again by name.
//
// The dictionary is read at the fixed offsets of the standard layout. A
// fault while decoding ("TXD corrupt.") ends the decoding and is reported
// through the callback; textures decoded before it stay usable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "torq/formats/format_error.h"
#include "torq/formats/texture_upload.h"

namespace torq {

inline constexpr const char* kTxdCorruptMessage = "TXD corrupt.";

// Receives the messages meant for the user ("TXD corrupt.").
using TxdReporter = std::function<void(std::string_view message)>;

// Raster format flags (word at +96 of a native).
inline constexpr std::uint32_t kRasterPal8 = 0x2000;
inline constexpr std::uint32_t kRasterPal4 = 0x4000;
inline constexpr std::uint32_t kRasterMipmap = 0x8000;

inline constexpr std::uint32_t kTxdPlatformD3D8 = 8;
inline constexpr std::uint32_t kTxdPlatformD3D9 = 9;
inline constexpr std::uint32_t kTxdPlatformPS2 = 0x00325350;  // "PS2\0"

struct TTexture {
  std::string name;       // trimmed
  std::string mask_name;  // trimmed
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Direct3D format code or four-character code (platform 9), alpha flag
  // (platform 8); for 32-bit textures of platform 9 the flags byte.
  std::uint32_t format_word = 0;
  std::uint8_t mip_level_count = 0;
  std::uint8_t raster_type = 0;
  std::uint8_t compression = 0;  // DXT number on platform 8, flags on platform 9
  std::uint8_t depth = 0;
  std::uint32_t platform = 0;
  std::uint32_t raster_format = 0;
  std::int32_t level_size = 0;        // bytes of the level last decoded
  std::uint16_t palette_entries = 0;  // 256, 32 or 0
  TextureImage image;                 // what goes to the GPU
};

class TextureDictionary {
 public:
  // Decodes `size` bytes from `offset` of `stream` (callers pass the whole
  // stream: offset 0, its size). `name` is stored without its extension.
  // Throws FormatError when the stream holds fewer bytes than asked for. The
  // stream may go away afterwards.
  //
  // `compressed_textures` says whether S3TC levels may be kept compressed,
  // that is whether the GL that will show them takes S3TC data as it is.
  // Without it a DXT format word is a decoding fault and 16-bit textures
  // have no levels.
  TextureDictionary(std::span<const std::uint8_t> stream, std::string_view name, std::int64_t offset, std::int64_t size,
                    TxdReporter report = {}, bool compressed_textures = true);
  // The whole stream.
  TextureDictionary(std::span<const std::uint8_t> stream, std::string_view name, TxdReporter report = {},
                    bool compressed_textures = true);

  // Index into `textures` of the texture with this name (A-Z compared
  // without case); the first of equal names in file order wins.
  std::optional<std::size_t> findtexture(std::string_view name) const { return find_index(name); }
  // Index into `textures` by texture name or by mask name.
  std::optional<std::size_t> find_index(std::string_view name) const;
  std::optional<std::size_t> find_mask_index(std::string_view mask_name) const;

  std::string name;  // file name without extension
  std::int64_t offset = 0;
  std::int64_t size = 0;
  bool loaded = false;
  bool spare_flag = false;
  std::vector<TTexture> textures;   // decoded textures, file order
  std::uint16_t texture_count = 0;  // as stored in the dictionary
  // Sorted (A-Z case-folded) name -> texture index.
  std::vector<std::pair<std::string, std::size_t>> names;
  std::vector<std::pair<std::string, std::size_t>> mask_names;
  std::string error;  // "TXD corrupt." after a decoding fault, else empty

 private:
  void decode(std::span<const std::uint8_t> buffer, bool compressed_textures);
  TxdReporter report_;
};

}  // namespace torq
