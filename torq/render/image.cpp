/*
 * Turns pixels read back from GL into an upright RGB picture, and encodes such pictures as 24-bit
 * bitmaps or as PNG files. image_from_gl_rows flips the bottom-up RGBA rows and drops alpha.
 * encode_bmp24 flips them back and swaps red and blue, because the bitmap stores rows bottom-up in
 * blue-green-red order. encode_png and write_png_fast both go through encode_png_rows and libpng's
 * simplified API. The write functions encode fully in memory before calling write_file_atomic, so
 * an encoding error throws before the target is touched.
 */
#include "torq/render/image.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

#include "torq/core/file_io.h"

namespace torq::render {

RgbImage image_from_gl_rows(int width, int height, std::span<const std::uint8_t> rgba) {
  RgbImage img;
  img.width = width;
  img.height = height;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // At least w*h*4 bytes are needed and any extra bytes are ignored: a 2x2 picture needs 16.
  if (rgba.size() < w * h * 4) throw std::invalid_argument("fewer pixels than the picture's size");
  img.pixels.resize(w * h * 3);
  for (std::size_t row = 0; row < h; ++row) {
    // The first row read is the bottom row of the picture.
    const std::uint8_t* src = rgba.data() + (h - 1 - row) * w * 4;
    // Output row `row` reads input row h-1-row: with h = 3, output row 0 comes from input row 2.
    std::uint8_t* dst = img.pixels.data() + row * w * 3;
    for (std::size_t x = 0; x < w; ++x) {
      // Only the first three of each four bytes are copied, so alpha is dropped.
      dst[x * 3 + 0] = src[x * 4 + 0];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
  return img;
}

namespace {

// Stores v little-endian, as bitmap headers hold numbers; `out` must already hold at+2 bytes.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Four bytes, least significant first; `out` must already hold at+4 bytes.
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> encode_bmp24(const RgbImage& image) {
  const auto w = static_cast<std::size_t>(image.width);
  const auto h = static_cast<std::size_t>(image.height);
  // Each row is rounded up to a multiple of 4 bytes: a width of 5 gives 15 bytes, padded to 16.
  const std::size_t row_bytes = (w * 3 + 3) & ~static_cast<std::size_t>(3);
  // A 14-byte file header followed by the 40-byte info header.
  const std::size_t header = 14 + 40;
  // Zero-filled, so row padding and every header field not set below stay 0.
  std::vector<std::uint8_t> out(header + row_bytes * h, 0);
  out[0] = 'B';
  out[1] = 'M';
  // Offset 2 holds the whole file size and offset 10 the start of the pixel data.
  put32(out, 2, static_cast<std::uint32_t>(out.size()));
  put32(out, 10, static_cast<std::uint32_t>(header));
  put32(out, 14, 40);
  put32(out, 18, static_cast<std::uint32_t>(image.width));
  put32(out, 22, static_cast<std::uint32_t>(image.height));  // positive: bottom row first
  put16(out, 26, 1);                                         // planes
  put16(out, 28, 24);                                        // bits per pixel
  put32(out, 30, 0);                                         // no compression
  put32(out, 34, static_cast<std::uint32_t>(row_bytes * h));
  put32(out, 38, 2835);  // 72 dots per inch
  put32(out, 42, 2835);
  for (std::size_t row = 0; row < h; ++row) {
    // Bitmap row 0 is the bottom of the picture, so it reads the last RgbImage row.
    const std::uint8_t* src = image.pixels.data() + (h - 1 - row) * w * 3;
    std::uint8_t* dst = out.data() + header + row * row_bytes;
    for (std::size_t x = 0; x < w; ++x) {
      // Red and blue swap places, because bitmap pixels are blue-green-red.
      dst[x * 3 + 0] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3 + 0];
    }
  }
  return out;
}

void write_bmp24(const std::filesystem::path& path, const RgbImage& image) {
  write_file_atomic(path, encode_bmp24(image));
}

namespace {

// The PNG file of `rows`, in one pass into a buffer of the largest size the
// file can have; `fast` picks libpng's fast mode.
std::vector<std::uint8_t> encode_png_rows(const PixelRows& rows, bool fast) {
  png_image png;
  // The simplified API needs the struct zeroed before `version` is set, so the fields it owns
  // start out null.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(rows.width);
  png.height = static_cast<png_uint_32>(rows.height);
  png.format = rows.alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  if (fast) png.flags = PNG_IMAGE_FLAG_FAST;
  const std::size_t row_bytes = static_cast<std::size_t>(rows.width) * (rows.alpha ? 4 : 3);
  // The last row needs only row_bytes, not a full stride: 2 rows of 3 RGB pixels with stride 12
  // need 12 + 9 = 21 bytes. The height check comes first, so height - 1 is never negative.
  if (rows.width <= 0 || rows.height <= 0 || rows.stride < row_bytes ||
      rows.bytes.size() < rows.stride * static_cast<std::size_t>(rows.height - 1) + row_bytes)
    throw FileError("PNG encoding failed: fewer pixels than the picture's size");
  // The macro bounds the encoded size, so one write is enough. `size` comes back as the bytes
  // actually written, and the buffer is then trimmed to it.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::vector<std::uint8_t> out(size);
  // The 0 means no 16-to-8-bit conversion, since the input is already 8-bit. The positive stride
  // means the top row comes first. No colour map is passed.
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, rows.bytes.data(), static_cast<png_int_32>(rows.stride),
                                 nullptr))
    throw FileError(std::string("PNG encoding failed: ") + png.message);
  out.resize(size);
  return out;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const RgbImage& image) {
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  // RgbImage rows are packed with no alpha, so the stride is width * 3.
  return encode_png_rows({image.width, image.height, false, stride, image.pixels}, false);
}

void write_png(const std::filesystem::path& path, const RgbImage& image) {
  // Passes Flush::none, whereas write_bmp24 leaves the flush argument at its default.
  write_file_atomic(path, encode_png(image), Flush::none);
}

void write_png_fast(const std::filesystem::path& path, const PixelRows& rows) {
  write_file_atomic(path, encode_png_rows(rows, true), Flush::none);
}

}  // namespace torq::render
