/*
 * upload_textures turns a decoded texture dictionary into texture objects on an uploader. For each
 * texture, in order, it creates an object, binds it, sends every level through the compressed or
 * the pixel call, and then sets filters and environment if the image is complete. Compressed
 * images are left without levels when the uploader has no compressed upload. RecordingUploader
 * stands in for the GL during tests: it hands out names from a counter, and it logs each upload
 * with the bound object and the data size, keeping the bytes themselves only when asked.
 */
#include "torq/formats/texture_upload.h"

#include "torq/formats/txd_reader.h"

namespace torq {

std::vector<std::uint32_t> upload_textures(const TextureDictionary& txd, TextureUploader& up) {
  std::vector<std::uint32_t> objects;
  // One object is pushed per texture, so the result lines up with txd.textures index for index.
  objects.reserve(txd.textures.size());
  for (const TTexture& t : txd.textures) {
    const TextureImage& image = t.image;
    const std::uint32_t object = up.create_texture();
    objects.push_back(object);
    up.bind(object);
    // A compressed image the uploader cannot take still gets its object and binding; only its
    // levels are skipped.
    if (!image.compressed || up.has_compressed_upload()) {
      for (std::size_t j = 0; j < image.levels.size(); ++j) {
        const TextureLevel& level = image.levels[j];
        const int index = static_cast<int>(j);
        if (image.compressed)
          up.upload_compressed(index, image.internal_format, level.width, level.height, level.bytes);
        else
          up.upload_pixels(index, static_cast<std::int32_t>(image.internal_format), level.width, level.height,
                           image.pixel_format, image.pixel_type, level.bytes);
      }
    }
    // This depends only on complete, so a texture whose levels were skipped above still gets
    // filters.
    if (image.complete) up.set_filters_and_env();
  }
  return objects;
}

std::uint32_t RecordingUploader::create_texture() {
  created.push_back(next_name_);
  // Post-increment returns the current name and then advances, so successive textures get
  // consecutive names.
  return next_name_++;
}

void RecordingUploader::delete_textures(std::span<const std::uint32_t> names) {
  deleted.insert(deleted.end(), names.begin(), names.end());
}

void RecordingUploader::record(Upload u, std::span<const std::uint8_t> data) {
  // Each upload is tagged with the object bound at the time, which is how uploads_of groups
  // uploads by texture.
  u.texture = bound_;
  u.size = data.size();
  // Without keep_data_, only the size is logged and data stays empty.
  if (keep_data_) u.data.assign(data.begin(), data.end());
  uploads.push_back(std::move(u));
}

void RecordingUploader::upload_compressed(int level, std::uint32_t internal_format, int width, int height,
                                          std::span<const std::uint8_t> data) {
  // The texture and size fields are left for record to fill in.
  record({0, level, true, internal_format, width, height, 0, {}}, data);
}

void RecordingUploader::upload_pixels(int level, std::int32_t internal_format, int width, int height,
                                      std::uint32_t pixel_format, std::uint32_t pixel_type,
                                      std::span<const std::uint8_t> pixels) {
  record({0, level, false, static_cast<std::uint32_t>(internal_format), width, height, 0, {}, pixel_format, pixel_type},
         pixels);
}

// The pointers point into uploads and stay valid only until uploads next grows.
std::vector<const RecordingUploader::Upload*> RecordingUploader::uploads_of(std::uint32_t texture) const {
  std::vector<const Upload*> out;
  for (const auto& u : uploads)
    if (u.texture == texture) out.push_back(&u);
  return out;
}

}  // namespace torq
