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

}  // namespace torq::render
