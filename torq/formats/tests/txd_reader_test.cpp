// TXD reader: layout, decoded images and their uploads by kind, palettes,
// alignment, look-up, faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "basics/byte_reader.h"
#include "torq/core/text.h"
#include "torq/testsupport/txd_fixture.h"
#include "torq/formats/txd_reader.h"

namespace torq {
namespace {

using namespace testsupport;

// A dictionary decoded without GL, then uploaded through a recording
// uploader as the 3D view would.
struct Decoded {
  // The constructor gets the same compressed flag as the dictionary, so decoding and upload agree
  // on whether compressed upload exists.
  std::shared_ptr<RecordingUploader> up;
  std::unique_ptr<TextureDictionary> txd;
  // Filled through the dictionary's message callback, one string per report.
  std::vector<std::string> messages;
  std::vector<std::uint32_t> objects;  // texture object of each texture
};

// The red, green, blue, alpha bytes that the GL makes of uncompressed
// pixels handed over in `pixel_format`.
std::vector<std::uint8_t> as_gl_rgba(std::span<const std::uint8_t> pixels, std::uint32_t pixel_format) {
  // Worked example: with 0x80E1, the pixel {1,2,3,4} becomes {3,2,1,4}, because bytes 0 and 2 of
  // each pixel swap. Any other pixel_format leaves the bytes as they are.
  std::vector<std::uint8_t> rgba(pixels.begin(), pixels.end());
  if (pixel_format == 0x80E1)  // GL_BGRA
    for (std::size_t k = 0; k + 3 < rgba.size(); k += 4) std::swap(rgba[k], rgba[k + 2]);
  return rgba;
}

Decoded decode(const std::vector<std::uint8_t>& bytes, bool compressed = true) {
  Decoded d;
  d.up = std::make_shared<RecordingUploader>(compressed);
  // The callback appends each reported message to d.messages through this pointer.
  auto* messages = &d.messages;
  d.txd = std::make_unique<TextureDictionary>(
      bytes, "test.txd", [messages](std::string_view m) { messages->emplace_back(m); }, compressed);
  // upload_textures creates one object per texture, in texture order, so objects[i] belongs to
  // textures[i].
  d.objects = upload_textures(*d.txd, *d.up);
  return d;
}

TEST(GtaTxd, CompressedKindsByFormatWordAndCompressionByte) {
  struct Case {
    const char* what;
    TxdTextureDesc desc;
    std::uint32_t internal_format;  // 0: nothing uploaded
  };
  auto depth8 = [](TxdTextureDesc t) {
    t.depth = 8;  // Direct3D 9 DXT3/DXT4 natives declare depth 8 without a palette
    return t;
  };
  // DXT2 and DXT4 are expected to map to the same values as DXT3 and DXT5. On the d3d8 path, only
  // DXT1 is split by the alpha flag (0x83F0 against 0x83F1).
  const Case cases[] = {
      {"d3d9 DXT1", txd_d3d9_dxt("a", kFourccDXT1, 8, 8), 0x83F0},
      {"d3d9 DXT3", txd_d3d9_dxt("a", kFourccDXT3, 8, 8), 0x83F2},
      {"d3d9 DXT5", txd_d3d9_dxt("a", kFourccDXT5, 8, 8), 0x83F3},
      {"d3d9 DXT2 as DXT3", txd_d3d9_dxt("a", kFourccDXT2, 8, 8), 0x83F2},
      {"d3d9 DXT4 as DXT5", txd_d3d9_dxt("a", kFourccDXT4, 8, 8), 0x83F3},
      {"d3d9 DXT3 depth 8", depth8(txd_d3d9_dxt("a", kFourccDXT3, 8, 8)), 0x83F2},
      {"d3d9 DXT4 depth 8", depth8(txd_d3d9_dxt("a", kFourccDXT4, 8, 8)), 0x83F3},
      {"d3d8 DXT1 no alpha", txd_d3d8_dxt("a", 1, 8, 8, false), 0x83F0},
      {"d3d8 DXT1 alpha", txd_d3d8_dxt("a", 1, 8, 8, true), 0x83F1},
      {"d3d8 DXT3", txd_d3d8_dxt("a", 3, 8, 8, true), 0x83F2},
      {"d3d8 DXT5", txd_d3d8_dxt("a", 5, 8, 8, true), 0x83F3},
      {"d3d8 16-bit uncompressed", txd_d3d8_dxt("a", 0, 8, 8, true), 0},
  };
  for (const auto& c : cases) {
    auto d = decode(write_txd({c.desc}));
    EXPECT_TRUE(d.messages.empty()) << c.what;
    ASSERT_EQ(d.txd->textures.size(), 1u) << c.what;
    // An internal_format of 0 marks a texture that stays in the dictionary (size 1 is asserted
    // above) but has no level to upload.
    if (c.internal_format == 0) {
      EXPECT_TRUE(d.up->uploads.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(d.up->uploads.size(), 1u) << c.what;
    const auto& u = d.up->uploads[0];
    EXPECT_TRUE(u.compressed) << c.what;
    EXPECT_EQ(u.internal_format, c.internal_format) << c.what;
    // The first upload carries the stored first level byte for byte; compressed data is never
    // converted.
    EXPECT_EQ(u.data, c.desc.levels[0]) << c.what;
    EXPECT_EQ(u.texture, d.objects[0]) << c.what;
  }
}

TEST(GtaTxd, PlatformNineFlagsByteIsNotACompressionNumber) {
  // A8L8 (Direct3D format 51) with flags byte 1: not shown, and in
  // particular not handed over as DXT1.
  TxdTextureDesc t;
  t.platform = 9;
  t.name = "Detail_Asphalt";
  t.format_word = 51;
  t.width = t.height = 4;
  t.depth = 16;
  // A compression byte of 1 gives 0x83F0 on the d3d8 path, as in the cases above; on platform 9
  // with this format word it must not lead to any upload.
  t.compression = 1;
  t.levels = {std::vector<std::uint8_t>(32, 1)};
  auto d = decode(write_txd({t}));
  EXPECT_TRUE(d.up->uploads.empty());
  EXPECT_TRUE(d.messages.empty());
}

TEST(GtaTxd, WithoutCompressedUpload) {
  // 16-bit compressed-by-byte textures are skipped; a DXT format word is a
  // fault that keeps the textures before it.
  auto skipped = decode(write_txd({txd_d3d8_dxt("a", 1, 8, 8, false)}), false);
  EXPECT_TRUE(skipped.up->uploads.empty());
  EXPECT_TRUE(skipped.messages.empty());

  auto d = decode(write_txd({txd_rgba32("first", 9, 2, 2, true), txd_d3d9_dxt("second", kFourccDXT1, 4, 4),
                             txd_rgba32("third", 9, 2, 2, true)}),
                  false);
  // The DXT format word of the second texture is reported once, and it is also kept in the
  // dictionary's error.
  EXPECT_EQ(d.messages, (std::vector<std::string>{"TXD corrupt."}));
  EXPECT_EQ(d.txd->error, "TXD corrupt.");
  EXPECT_TRUE(d.txd->findtexture("first").has_value());
  // Reading stops at the fault, so the third texture is never reached.
  EXPECT_FALSE(d.txd->findtexture("third").has_value());
  // The texture the fault stopped in got its object but no filters.
  EXPECT_EQ(d.up->created.size(), 2u);
  EXPECT_EQ(d.up->filter_calls, (std::vector<std::uint32_t>{d.objects[0]}));
}

TEST(GtaTxd, MipLevelsHalveAndNeverReachZero) {
  // The first texture is 4 x 4 with 3 levels, and the second is 8 x 2 with 4 levels: seven uploads
  // in all.
  auto d = decode(write_txd({txd_d3d9_dxt("a", kFourccDXT1, 4, 4, 3), txd_d3d8_dxt("b", 1, 8, 2, false, 4)}));
  ASSERT_EQ(d.up->uploads.size(), 7u);
  // Each side halves and stops at 1: 8 x 2 goes to 4 x 1, then 2 x 1, then 1 x 1, so the height
  // stays 1 once reached.
  const std::vector<std::pair<int, int>> sizes{{4, 4}, {2, 2}, {1, 1}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(d.up->uploads[i].width, sizes[i].first) << i;
    EXPECT_EQ(d.up->uploads[i].height, sizes[i].second) << i;
  }
  EXPECT_EQ(d.up->uploads[2].level, 2);
  // The 1 x 1 DXT1 level still holds 8 bytes, one whole 4 x 4 block, here all 0x12.
  EXPECT_EQ(d.up->uploads[2].data, std::vector<std::uint8_t>(8, 0x12));
}

TEST(GtaTxd, ThirtyTwoBitPixelsGoUpAsStoredAndAlphaChoosesTheFormat) {
  struct Case {
    std::uint32_t platform;
    bool alpha;
    std::uint32_t internal_format;
  };
  const std::vector<std::uint8_t> bgra{1, 2, 3, 4, 5, 6, 7, 8};
  // The internal format depends only on the alpha flag, 3 without alpha and 4 with it, on both
  // platforms 8 and 9.
  for (const Case c : {Case{9, false, 3}, Case{9, true, 4}, Case{8, false, 3}, Case{8, true, 4}}) {
    auto d = decode(write_txd({txd_rgba32("t", c.platform, 2, 1, c.alpha, bgra)}));
    ASSERT_EQ(d.up->uploads.size(), 1u);
    const auto& u = d.up->uploads[0];
    EXPECT_FALSE(u.compressed);
    EXPECT_EQ(u.internal_format, c.internal_format) << c.platform << c.alpha;
    // Blue, green, red, alpha as the file stores them, and said so.
    EXPECT_EQ(u.data, bgra);
    EXPECT_EQ(u.pixel_format, 0x80E1u);
    EXPECT_EQ(u.pixel_type, 0x1401u);
    // The same bytes read as GL would take them with 0x80E1: red and blue trade places in each
    // pixel.
    EXPECT_EQ(as_gl_rgba(u.data, u.pixel_format), (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
  }
}

TEST(GtaTxd, PalettesFollowTheRasterFormat) {
  // 8-bit: 256 entries; 4-bit: 32 stored entries, one palette before all
  // levels; each level expanded at its own size.
  for (const bool four_bit : {false, true}) {
    const auto desc = txd_paletted("pal", 8, four_bit, 4, 4, 3);
    // The compressed texture after the paletted one checks that the reader ends the palette and
    // all levels at the right offset.
    auto d = decode(write_txd({desc, txd_d3d8_dxt("after", 1, 4, 4, false)}));
    EXPECT_TRUE(d.messages.empty());
    ASSERT_EQ(d.up->uploads.size(), 4u);
    const int sizes[] = {4, 2, 1};
    // The uploads are the three paletted levels at 4, 2 and 1 pixels square; upload 3 belongs to
    // the texture named "after".
    for (int j = 0; j < 3; ++j) {
      const auto& u = d.up->uploads[static_cast<std::size_t>(j)];
      EXPECT_FALSE(u.compressed);
      EXPECT_EQ(u.internal_format, 0x8056u);
      EXPECT_EQ(u.pixel_format, 0x1908u);
      EXPECT_EQ(u.width, sizes[j]);
      ASSERT_EQ(u.data.size(), static_cast<std::size_t>(sizes[j] * sizes[j] * 4));
      for (std::size_t k = 0; k < u.data.size() / 4; ++k) {
        // One byte of the stored level per pixel serves as the palette index. Only the first three
        // channels are compared, so alpha is left unchecked.
        const std::size_t index = desc.levels[static_cast<std::size_t>(j)][k];
        EXPECT_EQ(u.data[k * 4 + 0], desc.palette[index * 4 + 0]);
        EXPECT_EQ(u.data[k * 4 + 1], desc.palette[index * 4 + 1]);
        EXPECT_EQ(u.data[k * 4 + 2], desc.palette[index * 4 + 2]);
      }
    }
    EXPECT_EQ(d.txd->textures[0].level_size, 4);
    // A 4-bit raster stores 32 palette entries and an 8-bit one stores 256, as in load_palette's
    // test.
    EXPECT_EQ(d.txd->textures[0].palette_entries, four_bit ? 32 : 256);
    // The texture after it is found at the right place.
    EXPECT_TRUE(d.up->uploads[3].compressed);
    EXPECT_EQ(d.txd->textures[1].name, "after");
  }
}

TEST(GtaTxd, MisalignedByTwoAndNonEmptyExtensions) {
  // The first texture's size is off by two in each direction, and the second texture carries a
  // 16-byte extension. Both must still let the third texture be found and uploaded with no
  // message.
  for (const int misalign : {2, -2}) {
    auto first = txd_d3d8_dxt("first", 1, 4, 4, false);
    first.misalign = misalign;
    auto second = txd_d3d8_dxt("second", 3, 4, 4, true);
    second.extension = std::vector<std::uint8_t>(16, 0xEE);
    auto d = decode(write_txd({first, second, txd_d3d8_dxt("third", 5, 4, 4, true)}));
    EXPECT_TRUE(d.messages.empty()) << misalign;
    ASSERT_EQ(d.up->uploads.size(), 3u) << misalign;
    // 0x83F3 is the DXT5 value from the table above, so the third texture was decoded as itself.
    EXPECT_EQ(d.up->uploads[2].internal_format, 0x83F3u);
    EXPECT_TRUE(d.txd->findtexture("third").has_value());
  }
}

TEST(GtaTxd, LongAndRepeatedNamesSortedCaseFoldedWithFileOrderForEqualNames) {
  // Long shared prefixes that differ only past the first eight bytes, in
  // case or in a character between the upper- and lower-case letters, and
  // names repeated in other cases.
  const std::vector<std::string> names = {"vehiclegrunge256",
                                          "VEHICLEGRUNGE256",
                                          "vehiclegeneric256",
                                          "vehicle_lights",
                                          "VehicleGrunge25",
                                          "vehiclegrunge256b",
                                          "ab",
                                          "AB",
                                          "vehicleGRUNGE256",
                                          "a_",
                                          "aZ",
                                          "vehiclegrunge2560123456789x",
                                          "",
                                          "vehiclegrunge2560123456789X",
                                          "zz",
                                          "Ab"};
  std::vector<TxdTextureDesc> textures;
  for (const auto& n : names) textures.push_back(txd_d3d8_dxt(n, 1, 4, 4, false));
  auto d = decode(write_txd(textures));
  ASSERT_EQ(d.txd->names.size(), names.size());
  // The expected order pairs each name with its file index and stable-sorts by the lower-cased
  // name, so names equal after folding keep file order.
  std::vector<std::pair<std::string, std::size_t>> expected;
  for (std::size_t i = 0; i < names.size(); ++i) expected.emplace_back(names[i], i);
  auto lower = [](std::string s) {
    for (char& c : s) c = ascii_lower(c);
    return s;
  };
  std::stable_sort(expected.begin(), expected.end(),
                   [&](const auto& x, const auto& y) { return lower(x.first) < lower(y.first); });
  EXPECT_EQ(d.txd->names, expected);
  // "vehiclegrunge256", "VEHICLEGRUNGE256" and "vehicleGRUNGE256" fold equal at indices 0, 1 and
  // 8, so the earliest one wins.
  EXPECT_EQ(d.txd->findtexture("VehicleGrunge256"), 0u);
  // "ab", "AB" and "Ab" sit at 6, 7 and 15, so 6 is found.
  EXPECT_EQ(d.txd->findtexture("aB"), 6u);
  EXPECT_EQ(d.txd->findtexture("VEHICLEGRUNGE2560123456789X"), 11u);
  // A lookup must match the whole name; a prefix of names 11 and 13 finds nothing.
  EXPECT_FALSE(d.txd->findtexture("vehiclegrunge2560123456789").has_value());
}

TEST(GtaTxd, NamesTrimmedSortedAndFoundIgnoringCase) {
  // The spaces around the texture name and after the mask are dropped before names are stored and
  // searched.
  auto a = txd_d3d8_dxt(" vehiclelights128 ", 1, 4, 4, false);
  a.mask = "lightsmask ";
  auto b = txd_d3d8_dxt("Body", 1, 4, 4, false);
  auto dup = txd_d3d8_dxt("BODY", 1, 4, 4, false);
  auto d = decode(write_txd({a, b, dup}));
  EXPECT_EQ(d.txd->textures[0].name, "vehiclelights128");
  EXPECT_EQ(d.txd->findtexture("VEHICLELIGHTS128"), 0u);
  EXPECT_EQ(d.txd->findtexture("body"), 1u) << "the first of equal names wins";
  EXPECT_EQ(d.txd->find_mask_index("LIGHTSMASK"), 0u);
  EXPECT_FALSE(d.txd->findtexture("vehiclelights").has_value());
  ASSERT_EQ(d.txd->names.size(), 3u);
  // Both "body" spellings sort before "v", so the trimmed light texture ends last.
  EXPECT_EQ(d.txd->names[2].first, "vehiclelights128");
  // The dictionary's name is the file name without ".txd".
  EXPECT_EQ(d.txd->name, "test");
  // Every texture got its own object, filters and environment.
  EXPECT_EQ(d.up->filter_calls, d.objects);
}

TEST(GtaTxd, EmptyAndForeignDictionaries) {
  auto ps2 = txd_d3d8_dxt("a", 1, 4, 4, false);
  ps2.platform = kTxdPlatformPS2;
  // A PS2 texture first leaves the whole dictionary empty, so even the d3d8 texture after it is
  // not read, and nothing is reported.
  auto d = decode(write_txd({ps2, txd_d3d8_dxt("b", 1, 4, 4, false)}));
  EXPECT_TRUE(d.txd->textures.empty());
  EXPECT_FALSE(d.txd->findtexture("a").has_value());
  EXPECT_TRUE(d.messages.empty());
  EXPECT_TRUE(d.up->created.empty());

  auto none = decode(write_txd({}));
  EXPECT_TRUE(none.txd->textures.empty());
  EXPECT_TRUE(none.messages.empty());

  // A first chunk that is not a Texture Native: empty, no message.
  auto file = write_txd({txd_d3d8_dxt("a", 1, 4, 4, false)});
  file[28] = 0x14;
  auto foreign = decode(file);
  EXPECT_TRUE(foreign.txd->textures.empty());
  EXPECT_TRUE(foreign.messages.empty());
}

TEST(GtaTxd, TruncatedDictionaryKeepsEarlierTextures) {
  const auto file = write_txd({txd_d3d8_dxt("one", 1, 8, 8, false), txd_d3d8_dxt("two", 1, 8, 8, false)});
  for (std::size_t n = 1; n < file.size(); ++n) {
    std::vector<std::uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    auto d = decode(prefix);
    EXPECT_LE(d.messages.size(), 1u);
    // No upload may claim more bytes than the prefix holds.
    for (const auto& u : d.up->uploads) EXPECT_LE(u.size, n);
    // From this length on, the first texture is whole in the prefix and must be found even though
    // the second is cut.
    if (n >= file.size() - 12 - 40) {  // the first texture is whole
      EXPECT_TRUE(d.txd->findtexture("ONE").has_value()) << n;
    }
  }
}

TEST(GtaTxd, AbsurdSizesAreFaultsNotAllocations) {
  // 65535 x 65535 32-bit and paletted textures with a few bytes of data.
  auto big = txd_rgba32("big", 9, 2, 2, true);
  big.width = big.height = 0xFFFF;
  auto pal = txd_paletted("pal", 8, false, 2, 2);
  pal.width = pal.height = 0xFFFF;
  // Width and height of 0xFFFF against a few stored bytes must give exactly one message and no
  // upload.
  for (const auto& desc : {big, pal}) {
    auto d = decode(write_txd({desc}));
    EXPECT_EQ(d.messages.size(), 1u);
    EXPECT_TRUE(d.up->uploads.empty());
  }
}

TEST(GtaTxd, StreamWindowAndShortStreams) {
  const auto file = write_txd({txd_d3d8_dxt("inner", 1, 4, 4, false)});
  std::vector<std::uint8_t> stream(100, 0xAA);
  stream.insert(stream.end(), file.begin(), file.end());
  // The dictionary reads only the window from offset 100 of file.size() bytes, skipping the 0xAA
  // filler in front.
  TextureDictionary txd(stream, "models/wheels.txd", 100, static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(txd.name, "models/wheels");
  EXPECT_TRUE(txd.loaded);
  EXPECT_TRUE(txd.findtexture("inner").has_value());
  // A window one byte longer than the stream throws FormatError instead of reading past the end.
  EXPECT_THROW(TextureDictionary(stream, "x.txd", 100, static_cast<std::int64_t>(file.size()) + 1), FormatError);
}

TEST(GtaTxd, ImagesHoldWhatGoesToTheGpuAndOutliveTheStream) {
  // Decoded into CPU-side images without any uploader; the stream can go.
  std::unique_ptr<TextureDictionary> txd;
  const std::vector<std::uint8_t> bgra{1, 2, 3, 4, 5, 6, 7, 8};
  const auto dxt = txd_d3d9_dxt("dxt", kFourccDXT5, 8, 4, 2);
  {
    const auto file = write_txd({dxt, txd_rgba32("rgba", 9, 2, 1, true, bgra), txd_paletted("pal", 8, false, 2, 2),
                                 txd_d3d8_dxt("b", 0, 8, 8, true)});
    // The file vector dies at the end of this block, so every check below reads only what the
    // dictionary holds.
    txd = std::make_unique<TextureDictionary>(file, "t.txd");
  }
  ASSERT_EQ(txd->textures.size(), 4u);
  const TextureImage& compressed = txd->textures[0].image;
  EXPECT_TRUE(compressed.compressed);
  EXPECT_TRUE(compressed.complete);
  EXPECT_EQ(compressed.internal_format, 0x83F3u);
  EXPECT_EQ(compressed.pixel_format, 0u);
  ASSERT_EQ(compressed.levels.size(), 2u);
  // Level 1 of the 8 x 4 texture halves to 4 x 2.
  EXPECT_EQ(compressed.levels[1].width, 4);
  EXPECT_EQ(compressed.levels[1].height, 2);
  EXPECT_EQ(compressed.levels[1].bytes, dxt.levels[1]);

  const TextureImage& rgba = txd->textures[1].image;
  EXPECT_FALSE(rgba.compressed);
  EXPECT_EQ(rgba.internal_format, 4u);
  EXPECT_EQ(rgba.pixel_format, 0x80E1u);
  EXPECT_EQ(rgba.pixel_type, 0x1401u);
  ASSERT_EQ(rgba.levels.size(), 1u);
  EXPECT_EQ(rgba.levels[0].bytes, bgra);
  EXPECT_EQ(as_gl_rgba(rgba.levels[0].bytes, rgba.pixel_format), (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));

  EXPECT_EQ(txd->textures[2].image.internal_format, 0x8056u);
  EXPECT_EQ(txd->textures[2].image.levels[0].bytes.size(), 16u);
  // 16-bit uncompressed: nothing the GPU can take, but a whole texture.
  EXPECT_TRUE(txd->textures[3].image.levels.empty());
  EXPECT_TRUE(txd->textures[3].image.complete);

  // Uploading twice (as after a context loss) gives fresh objects with the
  // same calls; the dictionary itself never deletes what was uploaded.
  RecordingUploader up;
  const auto first = upload_textures(*txd, up);
  const auto calls = up.uploads.size();
  const auto second = upload_textures(*txd, up);
  // Names keep counting across both calls; the same dictionary gives new objects each time.
  EXPECT_EQ(first, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(second, (std::vector<std::uint32_t>{5, 6, 7, 8}));
  EXPECT_EQ(up.uploads.size(), 2 * calls);
  // Four complete images in each of two uploads give 8 filter calls.
  EXPECT_EQ(up.filter_calls.size(), 8u);
  txd.reset();
  // Destroying the dictionary calls delete_textures on no uploader.
  EXPECT_TRUE(up.deleted.empty());
}

TEST(GtaTxd, CompressedLevelsSkippedByAnUploaderWithoutCompressedUpload) {
  // Decoded for a driver that takes S3TC, handed to one that does not: the
  // compressed levels are left out, the others go up.
  auto txd = TextureDictionary(write_txd({txd_d3d9_dxt("dxt", kFourccDXT1, 4, 4), txd_rgba32("rgba", 9, 2, 2, true)}),
                               "t.txd");
  RecordingUploader up(false);
  const auto objects = upload_textures(txd, up);
  ASSERT_EQ(objects.size(), 2u);
  // The DXT1 texture gets an object but no level. Because it is complete, it still gets filters,
  // so filter_calls matches all objects.
  EXPECT_TRUE(up.uploads_of(objects[0]).empty());
  ASSERT_EQ(up.uploads_of(objects[1]).size(), 1u);
  EXPECT_EQ(up.filter_calls, objects);
}

}  // namespace
}  // namespace torq
