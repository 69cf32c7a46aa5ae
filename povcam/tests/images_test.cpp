/*
 * Checks the plugin's embedded menu BMP files and the textures it builds from them. The small BMP
 * reader here (`le32`, `info`, `pixels`) decodes headers and pixels without using the plugin's
 * code. The first test compares each file's header fields, exact byte size and pixel contrast with
 * the sprite that file serves. The second test wraps the host's BMP-read routine so it can record
 * the selected stream type, then starts the game. It checks the call order for each sprite, the
 * texture serials, and that each raster holds the image's colours with the mask's grey level as
 * alpha.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game_fixture.h"
#include "simgame/routines.h"
#include "src/menu_images.h"

namespace povcam {
namespace {

// Fields taken from fixed offsets in the 14-byte file header and the 40-byte info header. They
// stay zero until `info` fills them.
struct BmpInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bits = 0;
  std::uint32_t dataOffset = 0;
  std::uint32_t compression = 0;
  std::uint32_t headerSize = 0;
};

// Builds a little-endian 32-bit value from the bytes at `at` through `at + 3`. The caller must
// keep all four of them inside the span.
std::uint32_t le32(ImageBytes bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
}

// Reads the fields from their standard offsets: 10 for the data offset, 14 for the header size, 18
// for width, 22 for height, 28 for bit depth and 30 for compression. A failed size or signature
// check is only recorded, so reading goes on.
BmpInfo info(ImageBytes bmp) {
  EXPECT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  return {static_cast<std::int32_t>(le32(bmp, 18)),
          static_cast<std::int32_t>(le32(bmp, 22)),
          static_cast<std::uint16_t>(bmp[28] | bmp[29] << 8),
          le32(bmp, 10),
          le32(bmp, 30),
          le32(bmp, 14)};
}

// The test's own reading of a BMP: RGB of each pixel, top row first.
std::vector<std::array<std::uint8_t, 3>> pixels(ImageBytes bmp) {
  const BmpInfo i = info(bmp);
  // Each stored row is padded to a multiple of 4 bytes. For example, 32 pixels at 24 bits give
  // (768 + 31) / 32 * 4 = 96 bytes, and 64 pixels at 8 bits give 64 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(i.width) * i.bits + 31) / 32) * 4;
  std::vector<std::array<std::uint8_t, 3>> out;
  for (std::int32_t y = 0; y < i.height; ++y) {
    // A positive height means the rows are stored bottom-up, so output row y comes from stored row
    // height - 1 - y.
    const std::size_t row = i.dataOffset + static_cast<std::size_t>(i.height - 1 - y) * stride;
    for (std::int32_t x = 0; x < i.width; ++x) {
      // An 8-bit pixel is an index into the palette, which starts right after the 54 header bytes
      // with 4 bytes per entry. A 24-bit pixel holds its three colour bytes in place.
      const std::uint8_t* p = i.bits == 8 ? &bmp[54 + 4 * bmp[row + static_cast<std::size_t>(x)]]
                                          : &bmp[row + 3 * static_cast<std::size_t>(x)];
      // Stored order is blue, green, red, so the bytes are reversed to give RGB.
      out.push_back({p[2], p[1], p[0]});
    }
  }
  return out;
}

TEST(MenuImages, EmbeddedFilesHaveTheSizesAndFormatsOfTheirSprites) {
  const MenuImages& m = menuImages();
  struct Case {
    const char* name;
    ImageBytes bytes;
    std::int32_t width, height;
    std::uint16_t bits;
  };
  // Eight-bit files carry a 256-entry palette, which is why their data starts at 54 + 256 * 4 =
  // 1078. The two 24-bit cursor files have no palette and start at 54.
  const Case cases[] = {
      {"font", m.font, 512, 512, 8},           {"logo", m.logo, 512, 512, 8},
      {"logo mask", m.logoMask, 512, 512, 8},  {"box", m.box, 64, 64, 8},
      {"box mask", m.boxMask, 64, 64, 8},      {"tick", m.tick, 64, 64, 8},
      {"tick mask", m.tickMask, 64, 64, 8},    {"track", m.track, 512, 32, 8},
      {"track mask", m.trackMask, 512, 32, 8}, {"knob", m.knob, 32, 32, 8},
      {"knob mask", m.knobMask, 32, 32, 8},    {"hot knob", m.knobHot, 32, 32, 8},
      {"cursor", m.cursor, 32, 32, 24},        {"cursor mask", m.cursorMask, 32, 32, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BmpInfo i = info(c.bytes);
    EXPECT_EQ(i.headerSize, 40u);
    EXPECT_EQ(i.width, c.width);
    EXPECT_EQ(i.height, c.height) << "positive: bottom-up";
    EXPECT_EQ(i.bits, c.bits);
    EXPECT_EQ(i.compression, 0u);
    EXPECT_EQ(i.dataOffset, c.bits == 8 ? 1078u : 54u);
    const std::size_t stride = ((static_cast<std::size_t>(c.width) * c.bits + 31) / 32) * 4;
    // No bytes may follow the last row. For example, a 512 x 512 8-bit file must be exactly 1078 +
    // 512 * 512 bytes long.
    EXPECT_EQ(c.bytes.size(), i.dataOffset + stride * static_cast<std::size_t>(c.height));
    // Bytes 2 to 5 hold the total file size the header declares.
    EXPECT_EQ(le32(c.bytes, 2), c.bytes.size());
  }
  // Drawn, not blank: every image and mask has both dark and light pixels.
  for (const Case& c : cases) {
    const auto p = pixels(c.bytes);
    // Brightness is the sum of the three channels, from 0 to 765. The thresholds 60 and 600 demand
    // a near-black pixel and a near-white one.
    const auto [lo, hi] = std::minmax_element(
        p.begin(), p.end(), [](const auto& a, const auto& b) { return a[0] + a[1] + a[2] < b[0] + b[1] + b[2]; });
    EXPECT_LT((*lo)[0] + (*lo)[1] + (*lo)[2], 60) << c.name;
    EXPECT_GT((*hi)[0] + (*hi)[1] + (*hi)[2], 600) << c.name;
  }
}

class MenuTexturesTest : public test::TempDirTest {
 protected:
  // Follows the pointers from sprite to texture to raster, then copies width * height * 4 bytes of
  // RGBA from the raster's pixel buffer.
  std::vector<std::uint8_t> rasterPixels(HostAddr sprite) {
    const HostAddr texture = host.readPointer(sprite);
    const HostAddr raster = host.readPointer(texture + simgame::texture::kRaster);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(host.readDword(raster + simgame::raster::kWidth)) *
                                    host.readDword(raster + simgame::raster::kHeight) * 4);
    host.readBytes(host.readPointer(raster + simgame::raster::kPixels), bytes);
    return bytes;
  }

  SimHost host{dir_};
  Plugin plugin{host};
};

TEST_F(MenuTexturesTest, EachSpriteGetsTheImagesColoursAndTheMasksCoverageOnce) {
  // The image reader sees the memory stream selected at every read.
  std::vector<std::uint8_t> streamAtRead;
  // The original routine is saved so the wrapper can forward each call to it after recording the
  // stream type.
  const SimHost::Routine reader = host.routine(vc::kBmpRead);
  host.defineRoutine(vc::kBmpRead, {CallConv::Cdecl, 1,
                                    [&](std::span<const HostWord> a) {
                                      streamAtRead.push_back(host.readByte(vc::kBmpStreamType));
                                      return reader.run(a);
                                    },
                                    nullptr});
  plugin.attach();
  host.startGame();
  ASSERT_TRUE(plugin.texturesCreated);
  // Eight sprites each read one image and one mask, which makes 16 reads, all from memory.
  EXPECT_EQ(streamAtRead, std::vector<std::uint8_t>(16, vc::kStreamMemory));
  EXPECT_EQ(host.readByte(vc::kBmpStreamType), vc::kStreamFileName) << "switched back after the last read";
  EXPECT_EQ(host.game().texturesMade, 8u);
  // The font serves as its own mask, and the hot knob reuses the knob mask, so each of those files
  // is decoded twice.
  EXPECT_EQ(host.game().imagesDecoded, 16u) << "the font twice, the knob mask twice";
  EXPECT_EQ(host.game().imagesDestroyed, 16u);

  // Each sprite: constructed, then image and mask read, masked, turned into
  // a raster, both images destroyed, the texture made.
  const std::vector<HostAddr> perSprite{vc::kSpriteConstruct, vc::kBmpRead,        vc::kBmpRead,
                                        vc::kImageMakeMask,   vc::kImageApplyMask, vc::kRasterFindFormat,
                                        vc::kRasterCreate,    vc::kRasterSetImage, vc::kImageDestroy,
                                        vc::kImageDestroy,    vc::kTextureCreate};
  std::vector<HostAddr> expected;
  for (int i = 0; i < 8; ++i) expected.insert(expected.end(), perSprite.begin(), perSprite.end());
  expected.push_back(simgame::kRendererSetup);  // the game's own call at the event site, last
  EXPECT_EQ(host.callSequence(), expected);

  const MenuImages& m = menuImages();
  const struct {
    const char* name;
    HostAddr sprite;
    ImageBytes image, mask;
    // The texture serial expected for the sprite. Serials count up from 1 in the order the sprites
    // are made.
    std::uint32_t serial;
  } sprites[] = {
      {"font", plugin.sprites.font, m.font, m.font, 1},
      {"logo", plugin.sprites.logo, m.logo, m.logoMask, 2},
      {"box", plugin.sprites.box, m.box, m.boxMask, 3},
      {"tick", plugin.sprites.tick, m.tick, m.tickMask, 4},
      {"track", plugin.sprites.track, m.track, m.trackMask, 5},
      {"knob", plugin.sprites.knob, m.knob, m.knobMask, 6},
      {"hot knob", plugin.sprites.knobHot, m.knobHot, m.knobMask, 7},
      {"cursor", plugin.sprites.cursor, m.cursor, m.cursorMask, 8},
  };
  for (const auto& s : sprites) {
    SCOPED_TRACE(s.name);
    ASSERT_NE(s.sprite, 0u);
    EXPECT_EQ(simgame::spriteTexture(host, s.sprite), s.serial);
    const auto colours = pixels(s.image);
    const auto coverage = pixels(s.mask);
    const std::vector<std::uint8_t> raster = rasterPixels(s.sprite);
    ASSERT_EQ(raster.size(), colours.size() * 4);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const auto& c = colours[i];
      // Alpha is the mean of the mask's three channels. A white mask pixel gives 255, and (30, 60,
      // 90) gives 60.
      const auto alpha = static_cast<std::uint8_t>((coverage[i][0] + coverage[i][1] + coverage[i][2]) / 3);
      const bool same =
          raster[4 * i] == c[0] && raster[4 * i + 1] == c[1] && raster[4 * i + 2] == c[2] && raster[4 * i + 3] == alpha;
      wrong += same ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u);
  }

  // Later texture set-ups make nothing more.
  host.runTextureSetup();
  host.runFrame();
  EXPECT_EQ(host.game().texturesMade, 8u);
}

}  // namespace
}  // namespace povcam
