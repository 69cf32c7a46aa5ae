/*
 * Creates, binds, uploads and configures GL textures through the functions held by state_, and
 * maps a texture name to its GL object and its opacity. Uploads and filter settings act on the
 * last bound texture, so bind comes before them. TextureLookup looks a name up in the dictionary
 * and reads the object or cached opacity stored at that index.
 */
#include "torq/render/texture_sets.h"

#include "torq/render/texture_alpha.h"

namespace torq::render {

std::uint32_t GlTextureUploader::create_texture() {
  GLuint name = 0;
  state_.gl().glGenTextures(1, &name);
  return name;
}

void GlTextureUploader::delete_textures(std::span<const std::uint32_t> names) {
  if (!names.empty()) state_.gl().glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

void GlTextureUploader::bind(std::uint32_t name) { state_.gl().glBindTexture(GL_TEXTURE_2D, name); }

void GlTextureUploader::upload_compressed(int level, std::uint32_t internal_format, int width, int height,
                                          std::span<const std::uint8_t> data) {
  // Without the compressed-upload capability the level is skipped silently, and the texture lacks
  // that level.
  if (!state_.caps().compressed_upload) return;
  state_.gl().glCompressedTexImage2DARB(GL_TEXTURE_2D, level, internal_format, width, height, 0,
                                        static_cast<GLsizei>(data.size()), data.data());
}

void GlTextureUploader::upload_pixels(int level, std::int32_t internal_format, int width, int height,
                                      std::uint32_t pixel_format, std::uint32_t pixel_type,
                                      std::span<const std::uint8_t> pixels) {
  const GlFunctions& gl = state_.gl();
  // Rows are tightly packed: a 3-texel RGB row is 9 bytes, which the default alignment of 4 would
  // read as 12.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glTexImage2D(GL_TEXTURE_2D, level, internal_format, width, height, 0, pixel_format, pixel_type, pixels.data());
}

void GlTextureUploader::set_filters_and_env() {
  const GlFunctions& gl = state_.gl();
  gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

std::optional<std::uint32_t> TextureLookup::find(std::string_view name) const {
  if (!txd) return std::nullopt;
  const auto i = txd->find_index(name);
  // An index past objects yields no texture, just as a missing dictionary or an unknown name does.
  if (!i || *i >= objects.size()) return std::nullopt;
  return objects[*i];
}

bool TextureLookup::find_opaque(std::string_view name) const {
  if (!txd) return true;
  const auto i = txd->find_index(name);
  // No dictionary or an unknown name counts as opaque, like a texture with nothing to sample. Past
  // the cached flags, the opacity is worked out from the bytes on every call.
  if (!i || *i >= txd->textures.size()) return true;
  if (*i < opaque.size()) return opaque[*i] != 0;
  return texture_fully_opaque(txd->textures[*i].image);
}

}  // namespace torq::render
