// The texture uploads of the dictionary reader, behind an interface of our
// own so that decoding runs (and is tested) without a GL context. The GL
// implementation lives with the 3D view; RecordingUploader keeps every call
// for tests, torq-cli and benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torq {

// GL enumerants the reader passes on (values from the GL headers, kept here
// so the engine needs none of them).
namespace glenum {
inline constexpr std::uint32_t kCompressedRgbDxt1 = 0x83F0;   // GL_COMPRESSED_RGB_S3TC_DXT1_EXT
inline constexpr std::uint32_t kCompressedRgbaDxt1 = 0x83F1;  // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
inline constexpr std::uint32_t kCompressedRgbaDxt3 = 0x83F2;  // GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
inline constexpr std::uint32_t kCompressedRgbaDxt5 = 0x83F3;  // GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
inline constexpr std::int32_t kRgba4 = 0x8056;                // GL_RGBA4
inline constexpr std::uint32_t kRgba = 0x1908;                // GL_RGBA
inline constexpr std::uint32_t kUnsignedByte = 0x1401;        // GL_UNSIGNED_BYTE
}  // namespace glenum

class TextureUploader {
 public:
  virtual ~TextureUploader() = default;
  // A new texture object name (never 0).
  virtual std::uint32_t create_texture() = 0;
  virtual void delete_textures(std::span<const std::uint32_t> names) = 0;
  // Makes `name` the bound 2D texture that the calls below act on.
  virtual void bind(std::uint32_t name) = 0;
  // Whether the driver takes S3TC data as it is.
  virtual bool has_compressed_upload() const = 0;
  virtual void upload_compressed(int level, std::uint32_t internal_format, int width, int height,
                                 std::span<const std::uint8_t> data) = 0;
  // Uncompressed level, 4 bytes per pixel (format GL_RGBA, GL_UNSIGNED_BYTE).
  virtual void upload_rgba(int level, std::int32_t internal_format, int width, int height,
                           std::span<const std::uint8_t> pixels) = 0;
  // Environment mode GL_MODULATE, magnification and minification GL_LINEAR.
  virtual void set_filters_and_env() = 0;
};

// Records every call. Texture names count up from 1.
class RecordingUploader : public TextureUploader {
 public:
  struct Upload {
    std::uint32_t texture = 0;  // bound texture object
    int level = 0;
    bool compressed = false;
    std::uint32_t internal_format = 0;
    int width = 0;
    int height = 0;
    std::size_t size = 0;             // bytes handed over
    std::vector<std::uint8_t> data;   // a copy, when keep_data is set
  };

  explicit RecordingUploader(bool compressed_supported = true, bool keep_data = true)
      : compressed_supported_(compressed_supported), keep_data_(keep_data) {}

  std::uint32_t create_texture() override;
  void delete_textures(std::span<const std::uint32_t> names) override;
  void bind(std::uint32_t name) override { bound_ = name; }
  bool has_compressed_upload() const override { return compressed_supported_; }
  void upload_compressed(int level, std::uint32_t internal_format, int width, int height,
                         std::span<const std::uint8_t> data) override;
  void upload_rgba(int level, std::int32_t internal_format, int width, int height,
                   std::span<const std::uint8_t> pixels) override;
  void set_filters_and_env() override { filter_calls.push_back(bound_); }

  std::vector<Upload> uploads;
  std::vector<std::uint32_t> created;
  std::vector<std::uint32_t> deleted;
  std::vector<std::uint32_t> filter_calls;  // texture bound at each call

  // The uploads made into one texture object, in order.
  std::vector<const Upload*> uploads_of(std::uint32_t texture) const;

 private:
  void record(Upload u, std::span<const std::uint8_t> data);
  bool compressed_supported_;
  bool keep_data_;
  std::uint32_t next_name_ = 1;
  std::uint32_t bound_ = 0;
};

}  // namespace torq
