// The screen picture of a frame: what each kind of draw puts on the screen,
// and the menu as the plugin draws it.

#include "simgame/screen.h"

#include <gtest/gtest.h>

#include <array>

#include "game_fixture.h"
#include "simgame/routines.h"

namespace povcam::test {
namespace {

using simgame::DrawRecord;
using simgame::ScreenImage;

std::array<int, 3> pixel(const ScreenImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &image.rgb[(std::size_t{y} * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

const std::array<int, 3> kBackdrop{simgame::kBackdropRgb[0], simgame::kBackdropRgb[1], simgame::kBackdropRgb[2]};

class ScreenTest : public GameFixture {
 protected:
  ScreenTest() { simgame::setScreen(host, 64, 32); }

  // A sprite whose texture's raster holds `rgba` (width x height, top row first).
  HostAddr sprite(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
    const HostAddr pixels = host.allocate(rgba.size());
    host.writeBytes(pixels, rgba);
    const HostAddr raster = host.allocate(0x20);
    host.writeDword(raster + simgame::raster::kWidth, width);
    host.writeDword(raster + simgame::raster::kHeight, height);
    host.writePointer(raster + simgame::raster::kPixels, pixels);
    const HostAddr texture = host.allocate(0x10);
    host.writePointer(texture + simgame::texture::kRaster, raster);
    const HostAddr object = host.allocate(4);
    host.writePointer(object, texture);
    return object;
  }

  static DrawRecord rect(DrawRecord::Kind kind, HostAddr sprite, std::array<float, 4> lbrt, std::uint32_t colour) {
    DrawRecord draw;
    draw.kind = kind;
    draw.sprite = sprite;
    for (std::size_t i = 0; i < 4; ++i) draw.coords[i] = lbrt[i];
    draw.colours.fill(colour);
    return draw;
  }

  ScreenImage draw(std::vector<DrawRecord> draws, std::size_t begin = 0) {
    simgame::GameState state;
    state.draws = std::move(draws);
    state.frameWrapperDrawsBegin = begin;
    return simgame::drawScreen(host, state);
  }
};

TEST_F(ScreenTest, RectanglesCoverThePixelsWhoseCentresLieInsideAndBlendByAlpha) {
  const ScreenImage image = draw({
      rect(DrawRecord::Kind::FillRect, 0, {2.5f, 6.0f, 6.4f, 2.0f}, 0xFF0000FFu),  // opaque red, top 2 bottom 6
      rect(DrawRecord::Kind::FillRect, 0, {10, 10, 20, 0}, 0x800000FFu),           // half-transparent red
  });
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 32u);
  ASSERT_EQ(image.rgb.size(), 64u * 32u * 3u);
  EXPECT_EQ(pixel(image, 0, 0), kBackdrop);
  // Columns 2..5 have their centres in [2.5, 6.4): 2.5 covers column 2, 6.4 leaves 6 out.
  EXPECT_EQ(pixel(image, 2, 2), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(image, 5, 5), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(image, 6, 3), kBackdrop);
  EXPECT_EQ(pixel(image, 1, 3), kBackdrop);
  EXPECT_EQ(pixel(image, 3, 6), kBackdrop);
  EXPECT_EQ(pixel(image, 3, 1), kBackdrop);
  const std::array<int, 3> half = pixel(image, 15, 5);
  EXPECT_NEAR(half[0], 255 * 0.502 + kBackdrop[0] * 0.498, 1.0);
  EXPECT_NEAR(half[1], kBackdrop[1] * 0.498, 1.0);
}

TEST_F(ScreenTest, SpritesStretchTheirTextureTimesTheirColourAndOnlyTheFramesDrawsShow) {
  // 2 x 2 texture: red, green / blue, transparent white.
  const HostAddr quarters = sprite(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0});
  const HostAddr empty = host.allocate(4);  // a sprite without a texture
  const ScreenImage image = draw(
      {
          rect(DrawRecord::Kind::FillRect, 0, {0, 32, 64, 0}, 0xFFFFFFFFu),  // before the frame site: not shown
          rect(DrawRecord::Kind::SpriteRect, quarters, {0, 8, 8, 0}, 0xFFFFFFFFu),
          rect(DrawRecord::Kind::SpriteRect, quarters, {16, 8, 24, 0}, 0xFF00FF00u),  // times green
          rect(DrawRecord::Kind::SpriteRect, empty, {30, 8, 38, 0}, 0xFFFFFFFFu),
      },
      1);
  EXPECT_EQ(pixel(image, 1, 1), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(image, 6, 1), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(pixel(image, 1, 6), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(pixel(image, 6, 6), kBackdrop);  // transparent texel
  EXPECT_EQ(pixel(image, 17, 1), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(pixel(image, 22, 1), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(pixel(image, 33, 3), kBackdrop);
  EXPECT_EQ(pixel(image, 50, 20), kBackdrop);

  // Shrunk to one pixel, the four texels average (alpha-weighted).
  const ScreenImage small = draw({rect(DrawRecord::Kind::SpriteRect, quarters, {40, 1, 41, 0}, 0xFFFFFFFFu)});
  const std::array<int, 3> mean = pixel(small, 40, 0);
  const double alpha = 0.75;
  EXPECT_NEAR(mean[0], 255.0 / 4 + kBackdrop[0] * (1 - alpha), 1.0);
  EXPECT_NEAR(mean[1], 255.0 / 4 + kBackdrop[1] * (1 - alpha), 1.0);
  EXPECT_NEAR(mean[2], 255.0 / 4 + kBackdrop[2] * (1 - alpha), 1.0);
}

TEST_F(ScreenTest, FontCharactersShowTheirCellOfTheSheetInTheirTextsColour) {
  // A 16 x 16 sheet of 1-texel cells: only the cell of 'A' (65 - 32 = 33:
  // column 1, row 2) is opaque white.
  std::vector<std::uint8_t> sheet(16 * 16 * 4, 0);
  const std::size_t a = (2 * 16 + 1) * 4;
  sheet[a] = sheet[a + 1] = sheet[a + 2] = sheet[a + 3] = 255;
  const HostAddr font = sprite(16, 16, sheet);
  DrawRecord letter;
  letter.kind = DrawRecord::Kind::FontChar;
  letter.sprite = font;
  letter.coords = {4, 4, 8, 10};  // x, y, width, height
  letter.colours.fill(0xFFEEAAFDu);
  DrawRecord other = letter;
  other.character = u'B';
  other.coords[0] = 20;
  letter.character = u'A';
  DrawRecord outside = letter;
  outside.character = u'\x1F';  // before the sheet's first cell
  outside.coords[0] = 40;
  const ScreenImage image = draw({letter, other, outside});
  EXPECT_EQ(pixel(image, 5, 5), (std::array<int, 3>{253, 170, 238}));
  EXPECT_EQ(pixel(image, 11, 13), (std::array<int, 3>{253, 170, 238}));
  EXPECT_EQ(pixel(image, 12, 5), kBackdrop);
  EXPECT_EQ(pixel(image, 22, 5), kBackdrop);
  EXPECT_EQ(pixel(image, 42, 5), kBackdrop);
}

TEST_F(ScreenTest, ScreenSizesThatCannotBeDrawnAreRefused) {
  for (const std::array<std::uint32_t, 2> size : {std::array<std::uint32_t, 2>{0, 480}, {640, 0}, {9000, 480}}) {
    simgame::setScreen(host, size[0], size[1]);
    EXPECT_THROW(draw({}), std::runtime_error) << size[0] << " x " << size[1];
  }
}

// The menu as the plugin draws it: the panel, the title in the menu's pink
// through the menu's font sheet, the check boxes and the cursor.
TEST_F(ScreenTest, TheMenuShowsOnTheScreen) {
  simgame::setScreen(host, 640, 448);  // virtual units are pixels
  host.setKeyDown(0x12, true);
  host.setKeyDown(0x42, true);
  host.clearDraws();
  host.runFrame();
  ASSERT_TRUE(plugin.menuOpen);
  const ScreenImage image = simgame::drawScreen(host, host.game());
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 448u);
  EXPECT_EQ(pixel(image, 60, 60), kBackdrop);  // outside the panel
  // The panel (10, 10, 10) at alpha 250 over the backdrop, where nothing else is.
  const std::array<int, 3> panel = pixel(image, 500, 300);
  EXPECT_LE(panel[0], 12);
  EXPECT_LE(panel[2], 12);
  // Some pixels of the title's row are the title's pink, none outside the panel.
  const auto countPink = [&](std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
    int pink = 0;
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) pink += pixel(image, x, y) == std::array<int, 3>{253, 170, 238};
    }
    return pink;
  };
  EXPECT_GT(countPink(120, 520, 62, 90), 200);
  EXPECT_EQ(countPink(0, 110, 0, 448), 0);
  // The cursor's sprite covers its top-left corner at (310, 214).
  EXPECT_NE(pixel(image, 312, 216), pixel(image, 300, 216));
}

}  // namespace
}  // namespace povcam::test
