// The picture export: a 24-bit bitmap of 1024 x 768, upright, whatever the
// size of the drawing area, the bitmap writer itself, and the fast PNG
// writer of the window's pictures.
#include <png.h>

#include <cstring>

#include <gtest/gtest.h>

#include "render_fixture.h"
#include "torq/core/file_io.h"

namespace torq::render::test {
namespace {

using namespace testsupport;

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A pixel of a 24-bit bitmap file as red, green, blue; y counted from the
// top of the picture.
Rgb bmp_pixel(const std::vector<std::uint8_t>& bmp, int x, int y) {
  const auto width = static_cast<int>(u32(bmp, 18));
  const auto height = static_cast<int>(u32(bmp, 22));
  const std::size_t row_bytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  const std::size_t at =
      u32(bmp, 10) + static_cast<std::size_t>(height - 1 - y) * row_bytes + static_cast<std::size_t>(x) * 3;
  return {bmp[at + 2], bmp[at + 1], bmp[at]};
}

TEST(Bitmap, HeaderRowsAndPadding) {
  struct Case {
    int width, height;
    std::size_t file_size;
  };
  for (const Case c : {Case{1, 1, 54 + 4}, Case{3, 2, 54 + 2 * 12}, Case{4, 1, 54 + 12}, Case{5, 3, 54 + 3 * 16}}) {
    RgbImage img;
    img.width = c.width;
    img.height = c.height;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        img.pixels.insert(img.pixels.end(), {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 90), 7});
    const auto bmp = encode_bmp24(img);
    ASSERT_EQ(bmp.size(), c.file_size);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(bmp, 2), c.file_size);
    EXPECT_EQ(u32(bmp, 10), 54u);
    EXPECT_EQ(u32(bmp, 14), 40u);
    EXPECT_EQ(u32(bmp, 18), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(u32(bmp, 22), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(u16(bmp, 26), 1);
    EXPECT_EQ(u16(bmp, 28), 24);
    EXPECT_EQ(u32(bmp, 30), 0u);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) EXPECT_EQ(bmp_pixel(bmp, x, y), img.at(x, y)) << x << "," << y;
  }
}

TEST(Bitmap, ReadBackRowsBecomeUpright) {
  // Two rows as GL returns them: the first row read is the bottom row.
  const std::vector<std::uint8_t> rows = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
  const RgbImage img = image_from_gl_rows(2, 2, rows);
  EXPECT_EQ(img.at(0, 1), (Rgb{1, 2, 3}));
  EXPECT_EQ(img.at(1, 1), (Rgb{4, 5, 6}));
  EXPECT_EQ(img.at(0, 0), (Rgb{7, 8, 9}));
  EXPECT_THROW(image_from_gl_rows(3, 2, rows), std::invalid_argument);
}

TEST(PictureExport, FullSizeUprightWhateverTheDrawingArea) {
  Headless h(200, 100);
  h.look_from_behind(24.0f);
  // Red above the middle, blue below: upside down would swap them.
  DffModelDesc model;
  DffMaterialDesc red, blue;
  red.colour = {255, 0, 0, 255};
  blue.colour = {0, 0, 255, 255};
  model.frames = {{"top", -1}, {"bottom", 0}};
  model.geometries = {quad_xz(-1, 0.2f, 1, 1, 0, red), quad_xz(-1, -1, 1, -0.2f, 0, blue)};
  model.atomics = {{0, 0}, {1, 1}};
  h.select(model);
  const RgbImage before = h.frame();

  const RgbImage picture = h.renderer.render_picture(h.state, h.viewer, 0);
  ASSERT_EQ(picture.width, 1024);
  ASSERT_EQ(picture.height, 768);
  TempDir dir;
  const auto path = dir.path() / "render.bmp";
  write_bmp24(path, picture);
  const auto bmp = read_file(path);
  ASSERT_EQ(bmp.size(), 54u + 1024u * 768u * 3u);
  EXPECT_EQ(u32(bmp, 18), 1024u);
  EXPECT_EQ(u32(bmp, 22), 768u);
  EXPECT_EQ(u16(bmp, 28), 24);
  EXPECT_TRUE(near(bmp_pixel(bmp, 512, 768 / 2 - 100), {255, 0, 0}, 6));
  EXPECT_TRUE(near(bmp_pixel(bmp, 512, 768 / 2 + 100), {0, 0, 255}, 6));
  // The backdrop fills the whole picture, not just the drawing area's size
  // in its corner.
  EXPECT_TRUE(near(bmp_pixel(bmp, 1000, 20), picture.at(1000, 20), 0));
  EXPECT_FALSE(near(bmp_pixel(bmp, 1000, 20), {128, 128, 128}, 3));
  save_for_review(picture, "export_upright");

  // The drawing area gets its viewport and projection back; the export
  // does not turn the model.
  GLint viewport[4] = {};
  h.renderer.gl().glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 200);
  EXPECT_EQ(viewport[3], 100);
  h.viewer.show_mode = true;
  const float yaw = h.viewer.view_yaw;
  h.renderer.render_picture(h.state, h.viewer, 0, 64, 48);
  EXPECT_EQ(h.viewer.view_yaw, yaw);
  h.viewer.show_mode = false;
  EXPECT_EQ(h.frame().pixels, before.pixels);
}

TEST(PictureExport, FailedWriteIsReported) {
  RgbImage img;
  img.width = img.height = 1;
  img.pixels = {1, 2, 3};
  TempDir dir;
  EXPECT_THROW(write_bmp24(dir.path() / "missing-folder" / "render.bmp", img), FileError);
}

// The rows of a PNG file as 8-bit RGBA or RGB, read back with libpng.
std::vector<std::uint8_t> png_rows(const fs::path& file, bool alpha, int& width, int& height) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, file.string().c_str())) return {};
  png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rows(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rows.data(), 0, nullptr)) return {};
  width = static_cast<int>(png.width);
  height = static_cast<int>(png.height);
  return rows;
}

TEST(PngFast, SamePixelsWithAndWithoutAlphaFromPaddedRows) {
  TempDir dir;
  for (const bool alpha : {true, false}) {
    const int width = 5, height = 3, channels = alpha ? 4 : 3;
    const std::size_t stride = static_cast<std::size_t>(width * channels) + 3;  // padded rows, as Qt keeps them
    std::vector<std::uint8_t> bytes(stride * height, 0xEE);
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width * channels; ++x) {
        const auto v = static_cast<std::uint8_t>(x * 17 + y * 61 + (x % channels == 3 ? 100 : 0));
        bytes[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = v;
        expected.push_back(v);
      }
    }
    const fs::path file = dir.path() / (alpha ? "rgba.png" : "rgb.png");
    write_png_fast(file, {width, height, alpha, stride, bytes});
    int read_width = 0, read_height = 0;
    EXPECT_EQ(png_rows(file, alpha, read_width, read_height), expected) << (alpha ? "RGBA" : "RGB");
    EXPECT_EQ(read_width, width);
    EXPECT_EQ(read_height, height);
  }
}

TEST(PngFast, TooFewPixelsOrNoFolderAreErrors) {
  TempDir dir;
  const std::vector<std::uint8_t> bytes(4 * 4 * 2 - 1, 9);
  EXPECT_THROW(write_png_fast(dir.path() / "short.png", {4, 2, true, 16, bytes}), FileError);
  EXPECT_THROW(write_png_fast(dir.path() / "narrow.png", {4, 1, true, 12, bytes}), FileError);
  EXPECT_FALSE(fs::exists(dir.path() / "short.png"));
  const std::vector<std::uint8_t> whole(4 * 4, 9);
  EXPECT_THROW(write_png_fast(dir.path() / "missing-folder" / "a.png", {4, 1, true, 16, whole}), FileError);
}

}  // namespace
}  // namespace torq::render::test
