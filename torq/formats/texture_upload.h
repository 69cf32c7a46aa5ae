// Textures as the GPU takes them, and the step that hands them over.
//
// The dictionary reader decodes every texture into a TextureImage (CPU-side
// bytes plus the GL description of those bytes) without touching GL, so a
// dictionary can be decoded, replaced and dropped whatever context is
// current. Uploading is a separate step through the TextureUploader
// interface, performed by whoever owns a GL context (the 3D view, again
// after a context loss); RecordingUploader keeps every call for tests,
// torq-cli and benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace torq {

class TextureDictionary;

// GL enumerants the reader passes on (values from the GL headers, kept here
// so the engine needs none of them).
namespace glenum {
inline constexpr std::uint32_t kCompressedRgbDxt1 = 0x83F0;   // GL_COMPRESSED_RGB_S3TC_DXT1_EXT
inline constexpr std::uint32_t kCompressedRgbaDxt1 = 0x83F1;  // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
inline constexpr std::uint32_t kCompressedRgbaDxt3 = 0x83F2;  // GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
inline constexpr std::uint32_t kCompressedRgbaDxt5 = 0x83F3;  // GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
inline constexpr std::int32_t kRgba4 = 0x8056;                // GL_RGBA4
inline constexpr std::uint32_t kRgba = 0x1908;                // GL_RGBA
inline constexpr std::uint32_t kBgra = 0x80E1;                // GL_BGRA (GL_BGRA_EXT before GL 1.2)
inline constexpr std::uint32_t kUnsignedByte = 0x1401;        // GL_UNSIGNED_BYTE
}  // namespace glenum

// Read-only view of a level's bytes inside the pixel store of its image.
class LevelBytes {
 public:
  using value_type = std::uint8_t;
  using const_iterator = const std::uint8_t*;
  using iterator = const_iterator;

  LevelBytes() = default;
  LevelBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  operator std::span<const std::uint8_t>() const { return {data_, size_}; }

  friend bool operator==(const LevelBytes& a, std::span<const std::uint8_t> b) {
    return std::ranges::equal(std::span<const std::uint8_t>(a), b);
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// One mip level: its size in pixels and its bytes as GL takes them.
struct TextureLevel {
  int width = 0;
  int height = 0;
  LevelBytes bytes;
};

// A decoded texture. Compressed levels go up as they are with
// glCompressedTexImage2D(internal_format); uncompressed ones with
// glTexImage2D(internal_format, pixel_format, pixel_type), 4 bytes a pixel:
// red, green, blue, alpha (GL_RGBA) or, as 32-bit textures are stored,
// blue, green, red, alpha (GL_BGRA).
// `levels[j]` is mip level j. A texture the GL cannot show (16-bit
// uncompressed, a kind without an upload) has no levels.
struct TextureImage {
  bool compressed = false;
  std::uint32_t internal_format = 0;
  std::uint32_t pixel_format = 0;  // GL_RGBA or GL_BGRA when uncompressed, else 0
  std::uint32_t pixel_type = 0;    // GL_UNSIGNED_BYTE when uncompressed, else 0
  std::vector<TextureLevel> levels;
  // Holds the bytes of every level. The textures of one dictionary share one
  // store, so a dictionary's decoded pixels take a single allocation; a copy
  // of an image keeps the store alive.
  std::shared_ptr<const std::uint8_t[]> storage;
  // Every level was decoded. False for the texture a decoding fault stopped
  // in: it keeps the levels before the fault but gets no filters.
  bool complete = false;
};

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
  // Uncompressed level, 4 bytes per pixel in `pixel_format` (GL_RGBA or
  // GL_BGRA) and `pixel_type` (GL_UNSIGNED_BYTE), as glTexImage2D takes them.
  virtual void upload_pixels(int level, std::int32_t internal_format, int width, int height, std::uint32_t pixel_format,
                             std::uint32_t pixel_type, std::span<const std::uint8_t> pixels) = 0;
  // Environment mode GL_MODULATE, magnification and minification GL_LINEAR.
  virtual void set_filters_and_env() = 0;
};

// Hands every texture of `txd` to `up`, in texture order: a new object,
// bound, its levels, then filters and environment (not for a texture whose
// decoding was cut short). Compressed levels are skipped when the uploader
// has no compressed upload (decode with compressed textures off to get the
// reader's own rules for such a driver). Returns the texture objects, one
// per texture in texture order; the caller owns them and releases them with
// up.delete_textures while the same context is current.
std::vector<std::uint32_t> upload_textures(const TextureDictionary& txd, TextureUploader& up);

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
    std::size_t size = 0;            // bytes handed over
    std::vector<std::uint8_t> data;  // a copy, when keep_data is set
    std::uint32_t pixel_format = 0;  // uncompressed levels: GL_RGBA or GL_BGRA
    std::uint32_t pixel_type = 0;    // uncompressed levels: GL_UNSIGNED_BYTE
  };

  explicit RecordingUploader(bool compressed_supported = true, bool keep_data = true)
      : compressed_supported_(compressed_supported), keep_data_(keep_data) {}

  std::uint32_t create_texture() override;
  void delete_textures(std::span<const std::uint32_t> names) override;
  void bind(std::uint32_t name) override { bound_ = name; }
  bool has_compressed_upload() const override { return compressed_supported_; }
  void upload_compressed(int level, std::uint32_t internal_format, int width, int height,
                         std::span<const std::uint8_t> data) override;
  void upload_pixels(int level, std::int32_t internal_format, int width, int height, std::uint32_t pixel_format,
                     std::uint32_t pixel_type, std::span<const std::uint8_t> pixels) override;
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
