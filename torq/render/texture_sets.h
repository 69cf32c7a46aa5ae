// Texture objects on the GPU: the uploader the dictionary reader's decoded
// levels go through, and the objects of one uploaded dictionary.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "torq/formats/texture_upload.h"
#include "torq/formats/txd_reader.h"
#include "torq/render/gl_state.h"

namespace torq::render {

// Uploads through the GL function table into the current context.
class GlTextureUploader : public TextureUploader {
 public:
  explicit GlTextureUploader(GlState& state) : state_(state) {}
  std::uint32_t create_texture() override;
  void delete_textures(std::span<const std::uint32_t> names) override;
  void bind(std::uint32_t name) override;
  bool has_compressed_upload() const override { return state_.caps().compressed_upload; }
  void upload_compressed(int level, std::uint32_t internal_format, int width, int height,
                         std::span<const std::uint8_t> data) override;
  void upload_pixels(int level, std::int32_t internal_format, int width, int height, std::uint32_t pixel_format,
                     std::uint32_t pixel_type, std::span<const std::uint8_t> pixels) override;
  void set_filters_and_env() override;

 private:
  GlState& state_;
};

// The texture objects of one uploaded dictionary, in texture order, and
// which dictionary they came from (compared, never read).
struct DictionaryTextures {
  const TextureDictionary* uploaded_from = nullptr;
  std::vector<std::uint32_t> objects;
  // Per texture, 1 when no texel can lower a fragment's alpha (judged once
  // per upload, see texture_alpha.h).
  std::vector<std::uint8_t> opaque;
};

// Looks texture names up in a live dictionary and gives its uploaded
// object. Used while a selection's materials are resolved.
struct TextureLookup {
  const TextureDictionary* txd = nullptr;  // null: the dictionary does not exist
  std::span<const std::uint32_t> objects;
  std::span<const std::uint8_t> opaque;  // as DictionaryTextures::opaque

  bool exists() const { return txd != nullptr; }
  // The object of the texture with that name (letter case ignored).
  std::optional<std::uint32_t> find(std::string_view name) const;
  // Whether the texture with that name (which find() found) has alpha 1 in
  // every texel; judged from its decoded image when `opaque` does not say.
  bool find_opaque(std::string_view name) const;
};

}  // namespace torq::render
