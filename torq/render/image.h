// Pictures of the view as plain pixels, and the two files they are saved
// as: a 24-bit Windows bitmap (the picture export) and PNG (torq-cli,
// test renders).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace torq::render {

// Red, green, blue bytes, top row first.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::array<std::uint8_t, 3> at(int x, int y) const {
    const std::uint8_t* p =
        &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

// From rows read back from GL: 4 bytes per pixel (red, green, blue,
// alpha), bottom row first. The result is upright.
RgbImage image_from_gl_rows(int width, int height, std::span<const std::uint8_t> rgba_bottom_up);

// A 24-bit bitmap file: 54-byte header, rows bottom-up, blue-green-red,
// each row padded to 4 bytes.
std::vector<std::uint8_t> encode_bmp24(const RgbImage& image);
// Written beside the target and renamed over it; throws FileError.
void write_bmp24(const std::filesystem::path& path, const RgbImage& image);

// An 8-bit RGB PNG file. Throws FileError.
std::vector<std::uint8_t> encode_png(const RgbImage& image);
void write_png(const std::filesystem::path& path, const RgbImage& image);

// Rows of 8-bit pixels held elsewhere: red, green, blue and, with `alpha`,
// alpha (not premultiplied); top row first, `stride` bytes apart.
struct PixelRows {
  int width = 0;
  int height = 0;
  bool alpha = false;
  std::size_t stride = 0;
  std::span<const std::uint8_t> bytes;  // at least stride * height
};

// An 8-bit RGB or RGBA PNG file written for speed (libpng's fast mode: no
// row filters, a low compression level): in a third to a half of the time
// of the default settings, a file of about the same size for pictures of
// the windows. Written beside the target and renamed over it; throws
// FileError.
void write_png_fast(const std::filesystem::path& path, const PixelRows& rows);

}  // namespace torq::render
