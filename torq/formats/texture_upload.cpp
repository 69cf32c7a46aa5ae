#include "torq/formats/texture_upload.h"

namespace torq {

std::uint32_t RecordingUploader::create_texture() {
  created.push_back(next_name_);
  return next_name_++;
}

void RecordingUploader::delete_textures(std::span<const std::uint32_t> names) {
  deleted.insert(deleted.end(), names.begin(), names.end());
}

void RecordingUploader::record(Upload u, std::span<const std::uint8_t> data) {
  u.texture = bound_;
  u.size = data.size();
  if (keep_data_) u.data.assign(data.begin(), data.end());
  uploads.push_back(std::move(u));
}

void RecordingUploader::upload_compressed(int level, std::uint32_t internal_format, int width,
                                          int height, std::span<const std::uint8_t> data) {
  record({0, level, true, internal_format, width, height, 0, {}}, data);
}

void RecordingUploader::upload_rgba(int level, std::int32_t internal_format, int width, int height,
                                    std::span<const std::uint8_t> pixels) {
  record({0, level, false, static_cast<std::uint32_t>(internal_format), width, height, 0, {}}, pixels);
}

std::vector<const RecordingUploader::Upload*> RecordingUploader::uploads_of(std::uint32_t texture) const {
  std::vector<const Upload*> out;
  for (const auto& u : uploads)
    if (u.texture == texture) out.push_back(&u);
  return out;
}

}  // namespace torq
