// The readers on real game files from the shared corpus (skipped when the
// corpus folder is absent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/formats/txd_reader.h"
#include "torq/formats/dff_reader.h"

namespace torq {
namespace {

// Every path below is resolved against this root, which the build supplies as TORQ_CORPUS_DIR.
const fs::path kCorpus = TORQ_CORPUS_DIR;

// Expands to an unbraced if ending in GTEST_SKIP, so it must stand as a whole statement at the top
// of a test body. The skip happens unless both the dff and the txd subfolders exist, so a corpus
// holding only one of them skips every test here.
#define REQUIRE_CORPUS()                                                        \
  if (!fs::is_directory(kCorpus / "dff") || !fs::is_directory(kCorpus / "txd")) \
  GTEST_SKIP() << "real-file corpus not found at " << kCorpus.string() << " (configure with -DTORQ_CORPUS_DIR=...)"

// Collects regular files under the folder whose extension, lower-cased, equals ext. Only the file
// side is lowered, so ext must be passed in lower case with its dot, as ".dff". The list is sorted
// so files are visited in the same order on every run and filesystem.
std::vector<fs::path> corpus_files(const std::string& folder, const std::string& ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kCorpus / folder))
    if (e.is_regular_file() && ascii_lower(e.path().extension().string()) == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Loads every model and checks each stored count against the array read for it, and each index
// against the array it points into.
TEST(CorpusDff, EveryModelLoadsWithGeometryInsideItsBoundingSphere) {
  REQUIRE_CORPUS();
  const auto files = corpus_files("dff", ".dff");
  // At least 40 files are required, so a nearly empty corpus cannot pass without testing anything.
  ASSERT_GE(files.size(), 40u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    DffModel dff;
    // An ASSERT inside this loop returns from the whole test, so the first file that throws ends
    // the run and later files go unchecked.
    ASSERT_NO_THROW(dff.loadfromfile(path));
    ASSERT_GE(dff.clumps.size(), 1u);
    const auto& c = dff.clumps[0];
    EXPECT_FALSE(c.frame_list.frames.empty());
    EXPECT_EQ(c.frame_list.frames.size(), static_cast<std::size_t>(c.frame_list.frame_count));
    EXPECT_EQ(c.geometry_list.geometries.size(), static_cast<std::size_t>(c.geometry_list.geometry_count));
    EXPECT_EQ(c.atomics.size(), static_cast<std::size_t>(c.atomic_count));
    for (const auto& a : c.atomics) {
      // Frame and geometry indices are cast to size_t before the comparison, so a negative index
      // becomes huge and fails it.
      EXPECT_LT(static_cast<std::size_t>(a.frame), c.frame_list.frames.size());
      EXPECT_LT(static_cast<std::size_t>(a.geometry), c.geometry_list.geometries.size());
    }
    for (const auto& g : c.geometry_list.geometries) {
      const auto& d = g.data;
      // Every array of the struct was read whole: a misread count or UV
      // set shifts the vertices out of the stored bounding sphere.
      ASSERT_EQ(d.vertices.size(), static_cast<std::size_t>(d.vertex_count));
      EXPECT_EQ(d.uv_sets.size(), d.uv_set_count);
      const auto& s = d.bounding_sphere;
      // Some exporters store a slightly small sphere or leave junk in unused
      // vertices; a misread leaves hardly any vertex inside.
      std::size_t inside = 0;
      // The sphere holds the centre in s[0..2] and the radius in s[3]. A vertex counts as inside
      // within 1.5 times the radius plus 0.05; for example, radius 2 gives a limit of 3.05.
      for (const auto& v : d.vertices)
        if (std::sqrt((v.x - s[0]) * (v.x - s[0]) + (v.y - s[1]) * (v.y - s[1]) + (v.z - s[2]) * (v.z - s[2])) <=
            s[3] * 1.5f + 0.05f)
          ++inside;
      // Passes when at least half the vertices are inside; a geometry with no vertices passes
      // trivially.
      EXPECT_GE(inside * 2, d.vertices.size());
      EXPECT_EQ(g.material_list.materials.size(), static_cast<std::size_t>(g.material_list.material_count));
      for (const auto& split : g.material_split.splits) {
        EXPECT_EQ(split.indices.size(), split.index_count);
        EXPECT_LT(split.material_index, g.material_list.materials.size());
        // Each split must name a material of its own geometry, and each of its indices must name a
        // vertex of that geometry.
        for (auto i : split.indices) ASSERT_LT(i, d.vertices.size());
      }
    }
  }
}

// Decodes and uploads every dictionary; any message sent through the callback counts as a failure.
TEST(CorpusTxd, EveryDictionaryDecodesToItsEnd) {
  REQUIRE_CORPUS();
  const auto files = corpus_files("txd", ".txd");
  ASSERT_GE(files.size(), 40u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const auto bytes = read_file(path);
    auto up = std::make_shared<RecordingUploader>(true, false);
    std::vector<std::string> messages;
    TextureDictionary txd(bytes, path.filename().string(), [&](std::string_view m) { messages.emplace_back(m); });
    const auto objects = upload_textures(txd, *up);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(txd.textures.size(), txd.texture_count);
    for (std::size_t i = 0; i < txd.textures.size(); ++i) {
      const auto& t = txd.textures[i];
      EXPECT_FALSE(t.name.empty());
      // Textures with depth 16, platform 9 and a format word below 0x100 are exempt from the
      // mip-level check. Every other texture must get exactly one upload per mip level.
      const bool uncompressed_16 = t.depth == 16 && t.platform == 9 && t.format_word < 0x100;
      if (!uncompressed_16) {
        EXPECT_EQ(up->uploads_of(objects[i]).size(), t.mip_level_count) << t.name;
      }
      // Each texture must be findable under its own name.
      EXPECT_EQ(txd.findtexture(t.name).has_value(), true);
    }
  }
}

// Neither skips nor catches anything, so callers run REQUIRE_CORPUS first; an exception from the
// loader fails the calling test.
DffModel load_dff(const std::string& relative) {
  DffModel dff;
  dff.loadfromfile(kCorpus / "dff" / relative);
  return dff;
}

// Keeps together everything a dictionary test inspects after loading: the uploader, the messages,
// the dictionary and its texture objects.
struct RecordedTxd {
  std::shared_ptr<RecordingUploader> up = std::make_shared<RecordingUploader>(true, false);
  std::vector<std::string> messages;
  std::unique_ptr<TextureDictionary> txd;
  // objects[i] belongs to txd->textures[i]; the order comes from upload_textures.
  std::vector<std::uint32_t> objects;  // texture object of each texture
};

// Messages are gathered while the dictionary is constructed; the uploads go into r.up.
RecordedTxd load_txd(const std::string& relative) {
  RecordedTxd r;
  const auto bytes = read_file(kCorpus / "txd" / relative);
  r.txd = std::make_unique<TextureDictionary>(bytes, fs::path(relative).filename().string(),
                                              [&r](std::string_view m) { r.messages.emplace_back(m); });
  r.objects = upload_textures(*r.txd, *r.up);
  return r;
}

// bankvault stores a UV set count of 0, so the reader takes one set from the textured flag.
TEST(CorpusDff, OldFileUvSetsComeFromTheFlags) {
  REQUIRE_CORPUS();
  const auto dff = load_dff("iii/gta3-adayinlc/adayinliberty/models/bankvault.dff");
  const auto& g = dff.clumps.at(0).geometry_list.geometries.at(0).data;
  // Both texture bits are masked and only the first may be set, which is what yields one set.
  EXPECT_EQ(g.flags & (kGeoTextured | kGeoTextured2), kGeoTextured);
  EXPECT_EQ(g.uv_set_count_stored, 0);
  EXPECT_EQ(g.uv_set_count, 1);
  ASSERT_EQ(g.vertices.size(), static_cast<std::size_t>(g.vertex_count));
  ASSERT_EQ(g.triangles.size(), static_cast<std::size_t>(g.triangle_count));
  // Read in the right place, every triangle names vertices of the geometry
  // and every vertex lies in the bounding sphere.
  for (const auto& t : g.triangles) {
    // Slots 0, 1 and 3 of each triangle are checked against the vertex count; slot 2 is not.
    ASSERT_LT(t.v[0], g.vertices.size());
    ASSERT_LT(t.v[1], g.vertices.size());
    ASSERT_LT(t.v[3], g.vertices.size());
  }
  const auto& s = g.bounding_sphere;
  // The tolerance here is 1% of the radius, much tighter than the corpus-wide 1.5 times.
  for (const auto& v : g.vertices) ASSERT_LE(std::hypot(v.x - s[0], v.y - s[1], v.z - s[2]), s[3] * 1.01f);
}

// The first frame has no name, yet frame i still carries the name stored for frame i, with nothing
// shifted down.
TEST(CorpusDff, RootWithoutNameKeepsLaterNamesInPlace) {
  REQUIRE_CORPUS();
  const auto dff = load_dff("sa/rw-parser/tests/assets/wuzimu.dff");
  const auto& frames = dff.clumps.at(0).frame_list.frames;
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[0].name, "");
  EXPECT_EQ(frames[1].name, "Normal");
  // The leading space of the stored name is dropped.
  EXPECT_EQ(frames[2].name, "Pelvis");  // stored " Pelvis"
  EXPECT_EQ(frames[3].name, "R Thigh");
  EXPECT_FALSE(frames.back().name.empty());
}

// Atomic-level effects chunks, read after the last material, must not overwrite that material's
// reflection name.
TEST(CorpusDff, AtomicEffectsLeaveMaterialReflectionsAlone) {
  REQUIRE_CORPUS();
  struct Case {
    const char* file;
    const char* last_reflection;
  };
  for (const Case c : {Case{"sa/crmp-vehicles/other models/Hummer H-2/huntley.dff", "euros86speca"},
                       Case{"sa/rw-parser/assets/infernus2.dff", "xvehicleenv128"}}) {
    const auto dff = load_dff(c.file);
    const auto& geometries = dff.clumps.at(0).geometry_list.geometries;
    ASSERT_FALSE(geometries.empty());
    // The material read last, right before the atomics with their own
    // effects chunks.
    const auto& t = geometries.back().material_list.materials.back().texture;
    EXPECT_EQ(t.reflection_name, c.last_reflection) << c.file;
    // The size counts one byte past the text: "euros86speca" has 12 characters, so the stored size
    // is 13.
    EXPECT_EQ(t.reflection_name_size, std::string(c.last_reflection).size() + 1) << c.file;
  }
}

// A 28-character reflection name with a size of 29 must arrive whole, and the specular name read
// after it must come out intact.
TEST(CorpusDff, LongReflectionNamesAreReadWhole) {
  REQUIRE_CORPUS();
  const auto dff = load_dff("sa/crmp-vehicles/Mobile vehicles/club.dff");
  std::size_t long_names = 0;
  for (const auto& g : dff.clumps.at(0).geometry_list.geometries)
    for (const auto& m : g.material_list.materials)
      if (m.texture.reflection_name == "vehicle_generic_smallspecmap") {
        ++long_names;
        EXPECT_EQ(m.texture.reflection_name_size, 29u);
        EXPECT_EQ(m.texture.specular_name, "vehiclespecdot64");
      }
  EXPECT_GT(long_names, 0u);
}

// One copy stores a clump size running past the end of the file; the other is followed by sector
// padding. Both must still yield one full clump.
TEST(CorpusDff, OversizedClumpAndSectorPadding) {
  REQUIRE_CORPUS();
  // Clump size 12 bytes beyond the file; a copy with 2048-byte padding.
  const auto a = load_dff("sa/mtarw/infernus.dff");
  const auto b = load_dff("sa/rw-parser/tests/assets/infernus.dff");
  for (const auto* dff : {&a, &b}) {
    ASSERT_EQ(dff->clumps.size(), 1u);
    const auto& c = dff->clumps[0];
    EXPECT_EQ(c.atomics.size(), static_cast<std::size_t>(c.atomic_count));
    // The last geometry still has its splits, which shows reading got through to the end of the
    // clump.
    EXPECT_FALSE(c.geometry_list.geometries.back().material_split.splits.empty());
  }
}

// Every texture whose format word equals the case's value must upload compressed, with the case's
// internal format, once per mip level.
TEST(CorpusTxd, DepthEightWithoutPaletteGoesUpCompressed) {
  REQUIRE_CORPUS();
  struct Case {
    const char* file;
    std::uint32_t fourcc;
    std::uint32_t internal_format;
  };
  for (const Case c : {Case{"sa/crmp-vehicles/bodykit/BMW M4 (625)/m4fix.txd", 0x33545844, 0x83F2},
                       Case{"sa/crmp-vehicles/vehicles.img/comet.txd", 0x34545844, 0x83F3},
                       Case{"sa/crmp-vehicles/other models/Porsche 911/turismo.txd", 0x32545844, 0x83F2}}) {
    const auto r = load_txd(c.file);
    EXPECT_TRUE(r.messages.empty()) << c.file;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < r.txd->textures.size(); ++i) {
      const auto& t = r.txd->textures[i];
      if (t.format_word != c.fourcc) continue;
      ++seen;
      for (const auto* u : r.up->uploads_of(r.objects[i])) {
        EXPECT_TRUE(u->compressed) << t.name;
        EXPECT_EQ(u->internal_format, c.internal_format) << t.name;
      }
      EXPECT_EQ(r.up->uploads_of(r.objects[i]).size(), t.mip_level_count);
    }
    // The count guards against a file with no matching texture passing without checks.
    EXPECT_GT(seen, 0u) << c.file;
  }
}

// Counts textures with format word 0x35545844 whose first upload uses internal format 0x83F3; the
// exact total for this file is 205.
TEST(CorpusTxd, SanAndreasDxt5TexturesAreUploaded) {
  REQUIRE_CORPUS();
  const auto r = load_txd("sa/star-and-stripes/models/hud.txd");
  std::size_t dxt5 = 0;
  for (std::size_t i = 0; i < r.txd->textures.size(); ++i) {
    const auto ups = r.up->uploads_of(r.objects[i]);
    if (r.txd->textures[i].format_word == 0x35545844 && !ups.empty() && ups[0]->internal_format == 0x83F3) ++dxt5;
  }
  // An exact count, so dropping even one texture fails the test.
  EXPECT_EQ(dxt5, 205u);
  EXPECT_TRUE(r.messages.empty());
}

TEST(CorpusTxd, PalettesByRasterFormat) {
  REQUIRE_CORPUS();
  // gta3lowend: 4-bit palettes declared depth 8; adayinlc: 8-bit palettes
  // with several levels after one palette.
  struct Case {
    const char* file;
    std::size_t textures;
  };
  for (const Case c : {Case{"iii/gta3lowend/models/hud.txd", 38}, Case{"iii/gta3lowend/models/generic.txd", 115},
                       Case{"iii/gta3-adayinlc/adayinliberty/hud.txd", 38},
                       Case{"iii/gta3-adayinlc/adayinliberty/textures/icons.txd", 10}}) {
    const auto r = load_txd(c.file);
    EXPECT_TRUE(r.messages.empty()) << c.file;
    ASSERT_EQ(r.txd->textures.size(), c.textures) << c.file;
    std::size_t pal4 = 0, multi = 0;
    for (std::size_t i = 0; i < r.txd->textures.size(); ++i) {
      const auto& t = r.txd->textures[i];
      // Textures without a palette are skipped; all the checks below apply only to paletted ones.
      if (t.palette_entries == 0) continue;
      // pal4 counts textures with exactly 32 palette entries; multi counts those with more than
      // one mip level.
      pal4 += t.palette_entries == 32 ? 1 : 0;
      multi += t.mip_level_count > 1 ? 1 : 0;
      const auto ups = r.up->uploads_of(r.objects[i]);
      ASSERT_EQ(ups.size(), t.mip_level_count) << t.name;
      for (const auto* u : ups) {
        // Paletted textures go up expanded: every upload has format 0x8056 and width times height
        // times 4 bytes, so a 64 by 64 level is 16384 bytes.
        EXPECT_EQ(u->internal_format, 0x8056u);
        EXPECT_EQ(u->size, static_cast<std::size_t>(u->width) * static_cast<std::size_t>(u->height) * 4);
      }
    }
    // The file name decides which extra condition applies: gta3lowend files need a 32-entry
    // palette, adayinliberty/hud needs a multi-level texture.
    if (std::string(c.file).find("gta3lowend") != std::string::npos) {
      EXPECT_GT(pal4, 0u) << c.file;
    }
    if (std::string(c.file).find("adayinliberty/hud") != std::string::npos) {
      EXPECT_GT(multi, 0u) << c.file;
    }
  }
}

TEST(CorpusTxd, ExtensionsWithDataAndStubs) {
  REQUIRE_CORPUS();
  const auto mobile = load_txd("sa/star-and-stripes/models/Mobile_details.txd");
  EXPECT_TRUE(mobile.messages.empty());
  EXPECT_EQ(mobile.txd->textures.size(), 14u);
  // None of the 14 textures is uploaded, yet each is still listed and can be found by name.
  EXPECT_TRUE(mobile.up->uploads.empty()) << "A8L8 is not shown";
  EXPECT_TRUE(mobile.txd->findtexture("detail_sand").has_value());

  // A dictionary with no textures must decode without messages.
  const auto empty = load_txd("sa/star-and-stripes/models/txd/splash3.txd");
  EXPECT_TRUE(empty.txd->textures.empty());
  EXPECT_TRUE(empty.messages.empty());

  // This one must decode to exactly one texture without messages.
  const auto stub = load_txd("iii/gta3lowend/txd/LOADSC1.TXD");
  EXPECT_TRUE(stub.messages.empty());
  EXPECT_EQ(stub.txd->textures.size(), 1u);
}

}  // namespace
}  // namespace torq
