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
  const TGTATxd* uploaded_from = nullptr;
  std::vector<std::uint32_t> objects;
};

// Looks texture names up in a live dictionary and gives its uploaded
// object. Used while a selection's materials are resolved.
struct TextureLookup {
  const TGTATxd* txd = nullptr;  // null: the dictionary does not exist
  std::span<const std::uint32_t> objects;

  bool exists() const { return txd != nullptr; }
  // The object of the texture with that name (letter case ignored).
  std::optional<std::uint32_t> find(std::string_view name) const;
};

}  // namespace torq::render
