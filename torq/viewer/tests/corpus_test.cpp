// The readers on real game files from the shared corpus (skipped when the
// corpus folder is absent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/viewer/GTATxd.h"
#include "torq/viewer/loader.h"

namespace torq {
namespace {

// The corpus location is fixed at build time through TORQ_CORPUS_DIR.
const fs::path kCorpus = TORQ_CORPUS_DIR;

// The test is skipped unless both the dff and the txd folders exist.
#define REQUIRE_CORPUS()                                                                        \
  if (!fs::is_directory(kCorpus / "dff") || !fs::is_directory(kCorpus / "txd"))                 \
  GTEST_SKIP() << "real-file corpus not found at " << kCorpus.string()                          \
               << " (configure with -DTORQ_CORPUS_DIR=...)"

// Recursive search with a case-insensitive extension match. Sorting keeps the file order the same
// across filesystems.
std::vector<fs::path> corpus_files(const std::string& folder, const std::string& ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kCorpus / folder))
    if (e.is_regular_file() && ascii_lower(e.path().extension().string()) == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CorpusDff, EveryModelLoadsWithGeometryInsideItsBoundingSphere) {
  REQUIRE_CORPUS();
  const auto files = corpus_files("dff", ".dff");
  // At least 40 files are required, so an almost empty corpus fails instead of passing trivially.
  ASSERT_GE(files.size(), 40u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    TDffLoader dff;
    ASSERT_NO_THROW(dff.loadfromfile(path));
    ASSERT_GE(dff.clumps.size(), 1u);
    // Only the first clump is checked.
    const auto& c = dff.clumps[0];
    EXPECT_FALSE(c.frame_list.frames.empty());
    EXPECT_EQ(c.frame_list.frames.size(), static_cast<std::size_t>(c.frame_list.frame_count));
    EXPECT_EQ(c.geometry_list.geometries.size(), static_cast<std::size_t>(c.geometry_list.geometry_count));
    EXPECT_EQ(c.atomics.size(), static_cast<std::size_t>(c.atomic_count));
    for (const auto& a : c.atomics) {
      // Each atomic's frame and geometry indices must point into the lists that were read.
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
      // A vertex counts as inside when its distance from the centre is at most 1.5 × radius +
      // 0.05. For example, radius 2 allows 3.05.
      for (const auto& v : d.vertices)
        if (std::sqrt((v.x - s[0]) * (v.x - s[0]) + (v.y - s[1]) * (v.y - s[1]) + (v.z - s[2]) * (v.z - s[2])) <=
            s[3] * 1.5f + 0.05f)
          ++inside;
      // At least half the vertices must be inside. Doubling `inside` avoids a division.
      EXPECT_GE(inside * 2, d.vertices.size());
      EXPECT_EQ(g.material_list.materials.size(), static_cast<std::size_t>(g.material_list.material_count));
      for (const auto& split : g.material_split.splits) {
        EXPECT_EQ(split.indices.size(), split.index_count);
        EXPECT_LT(split.material_index, g.material_list.materials.size());
        // Every index of a split must address an existing vertex.
        for (auto i : split.indices) ASSERT_LT(i, d.vertices.size());
      }
    }
  }
}

TEST(CorpusTxd, EveryDictionaryDecodesToItsEnd) {
  REQUIRE_CORPUS();
  const auto files = corpus_files("txd", ".txd");
  ASSERT_GE(files.size(), 40u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const auto bytes = read_file(path);
    auto up = std::make_shared<RecordingUploader>(true, false);
    std::vector<std::string> messages;
    // Any message the reader reports is collected and fails the check below.
    TGTATxd txd(bytes, path.filename().string(), up, [&](std::string_view m) { messages.emplace_back(m); });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(txd.textures.size(), txd.texture_count);
    for (std::size_t i = 0; i < txd.textures.size(); ++i) {
      const auto& t = txd.textures[i];
      EXPECT_FALSE(t.name.empty());
      // Uncompressed 16-bit Direct3D 9 textures (format word below 0x100) are exempt from the
      // upload count check.
      const bool uncompressed_16 = t.depth == 16 && t.platform == 9 && t.format_word < 0x100;
      if (!uncompressed_16) {
        EXPECT_EQ(up->uploads_of(txd.gl_names[i]).size(), t.mip_level_count) << t.name;
      }
      // Every texture must be found again under its own name.
      EXPECT_EQ(txd.findtexture(t.name).has_value(), true);
    }
  }
}

}  // namespace
}  // namespace torq
