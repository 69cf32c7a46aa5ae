// The demo game folders' models read back with the viewer's readers and
// hold what the viewer looks for.
#include <gtest/gtest.h>

#include <set>

#include "torq/gamedata/gamefolder.h"
#include "torq/core/text.h"
#include "torq/testsupport/demo_models.h"
#include "torq/formats/txd_reader.h"
#include "torq/formats/dff_reader.h"

namespace torq {
namespace {

using namespace testsupport;

struct Read {
  DffModel dff;
  std::shared_ptr<RecordingUploader> up = std::make_shared<RecordingUploader>();
  std::unique_ptr<TextureDictionary> txd;
};

// A dictionary decoded and uploaded as the 3D view does it.
struct Uploaded {
  // Holds the dictionary; it stays null when nothing was read, as for the vehicle dictionary
  // outside San Andreas.
  std::unique_ptr<TextureDictionary> txd;
  // objects[i] belongs to texture i, in the order upload_textures returns them.
  std::vector<std::uint32_t> objects;  // texture object of each texture
  // Lets callers write txd->findtexture(...). It returns null for an empty Uploaded, so callers
  // test .txd first.
  TextureDictionary* operator->() const { return txd.get(); }
};

// Decodes under the name "x.txd" and uploads into the given uploader. Several dictionaries can
// share one uploader, so only this dictionary's objects identify its uploads. The message check
// does not stop the caller.
Uploaded read_txd(const std::vector<std::uint8_t>& bytes, std::shared_ptr<RecordingUploader> up) {
  std::vector<std::string> messages;
  Uploaded u;
  u.txd = std::make_unique<TextureDictionary>(bytes, "x.txd", [&](std::string_view m) { messages.emplace_back(m); });
  u.objects = upload_textures(*u.txd, *up);
  EXPECT_TRUE(messages.empty());
  return u;
}

// Returns the first frame whose name matches exactly, or nullptr. It writes *index only on a
// match, so callers start it at -1. The pointer is into c and lives as long as c.
const TDFFFrame* find_frame(const TDFFClump& c, const std::string& name, int* index = nullptr) {
  for (std::size_t i = 0; i < c.frame_list.frames.size(); ++i)
    if (c.frame_list.frames[i].name == name) {
      if (index) *index = static_cast<int>(i);
      return &c.frame_list.frames[i];
    }
  return nullptr;
}

// These ASSERTs only return from this helper; the calling test goes on after a failure.
void expect_sound_model(const TDFFClump& c) {
  for (const auto& a : c.atomics) {
    ASSERT_LT(static_cast<std::size_t>(a.frame), c.frame_list.frames.size());
    ASSERT_LT(static_cast<std::size_t>(a.geometry), c.geometry_list.geometries.size());
  }
  for (const auto& g : c.geometry_list.geometries) {
    EXPECT_EQ(g.data.vertices.size(), static_cast<std::size_t>(g.data.vertex_count));
    for (const auto& s : g.material_split.splits) {
      ASSERT_LT(s.material_index, g.material_list.materials.size());
      for (auto i : s.indices) ASSERT_LT(i, g.data.vertices.size());
    }
  }
}

// Entries come in pairs, a model and then its dictionary, so ten entries are five models.
TEST(DemoModels, EveryEntryReadsAndItsTexturesAreThere) {
  for (const int kind : {kGta3, kViceCity, kSanAndreas}) {
    SCOPED_TRACE(kind);
    const auto entries = demo_archive_entries(kind);
    ASSERT_EQ(entries.size(), 10u);
    const auto generic = demo_generic_files(kind);
    EXPECT_EQ(generic.vehicle_txd.empty(), kind != kSanAndreas);
    auto up = std::make_shared<RecordingUploader>();
    Uploaded vehicle_txd;
    if (kind == kSanAndreas) vehicle_txd = read_txd(generic.vehicle_txd, up);
    for (std::size_t i = 0; i < entries.size(); i += 2) {
      const auto& model = entries[i];
      SCOPED_TRACE(model.name);
      // The partner's name is the model name without its last four characters, plus ".txd".
      ASSERT_EQ(entries[i + 1].name, model.name.substr(0, model.name.size() - 4) + ".txd");
      DffModel dff;
      ASSERT_NO_THROW(dff.loadfrombuffer(model.data));
      ASSERT_EQ(dff.clumps.size(), 1u);
      const auto& c = dff.clumps[0];
      expect_sound_model(c);
      EXPECT_EQ(c.frame_list.frames[0].parent, -1);
      const auto txd = read_txd(entries[i + 1].data, up);
      for (const auto& g : c.geometry_list.geometries)
        for (const auto& m : g.material_list.materials) {
          if (m.texture.name.empty()) continue;
          // A material texture may come from the model's own dictionary or, in San Andreas, from
          // the shared vehicle dictionary.
          const bool found =
              txd->findtexture(m.texture.name) || (vehicle_txd.txd && vehicle_txd->findtexture(m.texture.name));
          EXPECT_TRUE(found) << m.texture.name;
          if (!m.texture.reflection_name.empty()) {
            EXPECT_TRUE(vehicle_txd.txd && vehicle_txd->findtexture(m.texture.reflection_name));
            // Every reflection name in the demo models has a stored size of 16.
            EXPECT_EQ(m.texture.reflection_name_size, 16u);
          }
        }
      // Every texture went up, every level with data.
      for (auto name : txd.objects) EXPECT_FALSE(up->uploads_of(name).empty());
    }
  }
}

TEST(DemoModels, CarsHaveWhatTheViewerLooksFor) {
  for (const int kind : {kGta3, kViceCity, kSanAndreas}) {
    for (const char* car : {demo::kLandstal, demo::kCheetah}) {
      SCOPED_TRACE(std::to_string(kind) + car);
      std::vector<std::uint8_t> bytes;
      for (const auto& e : demo_archive_entries(kind))
        if (e.name == std::string(car) + ".dff") bytes = e.data;
      DffModel dff;
      dff.loadfrombuffer(bytes);
      const auto& c = dff.clumps.at(0);
      for (const char* name : {"chassis", "chassis_vlo", "wheel_rf_dummy", "wheel_lf_dummy", "wheel_rb_dummy",
                               "wheel_lb_dummy", "door_lf_ok", "door_lf_dam", "door_rf_ok", "bonnet_ok", "bonnet_dam",
                               "boot_ok", "boot_dam", "extra1", "extra2"})
        EXPECT_NE(find_frame(c, name), nullptr) << name;
      // Colour keys for the two body colours.
      std::set<std::array<std::uint8_t, 4>> colours;
      for (const auto& g : c.geometry_list.geometries)
        for (const auto& m : g.material_list.materials) colours.insert(m.colour);
      // Both colour keys must appear among the material colours of the car.
      EXPECT_TRUE(colours.count({60, 255, 0, 255}));
      EXPECT_TRUE(colours.count({255, 0, 175, 255}));
      // San Andreas cars carry their own wheel under wheel_rf_dummy.
      int rf = -1;
      // rf stays -1 when the frame is missing, and the parent check below would then fail.
      find_frame(c, "wheel_rf_dummy", &rf);
      int wheel = -1;
      const bool has_wheel = find_frame(c, "wheel", &wheel) != nullptr;
      // The wheel frame must exist exactly for San Andreas cars.
      EXPECT_EQ(has_wheel, kind == kSanAndreas);
      if (has_wheel) {
        EXPECT_EQ(c.frame_list.frames[static_cast<std::size_t>(wheel)].parent, rf);
      }
    }
  }
}

TEST(DemoModels, GenericWheelsAreFoundByTheirObjsNames) {
  const auto generic = demo_generic_files(kViceCity);
  DffModel dff;
  dff.loadfrombuffer(generic.wheels_dff);
  const auto& c = dff.clumps.at(0);
  expect_sound_model(c);
  auto up = std::make_shared<RecordingUploader>();
  const auto txd = read_txd(generic.wheels_txd, up);
  for (const auto& name : demo::wheel_models()) {
    int j = -1;
    ASSERT_NE(find_frame(c, name, &j), nullptr) << name;
    // The first child carries the geometry.
    int k = -1;
    // Takes the first frame whose parent is j; the loop stops as soon as k is set.
    for (std::size_t i = 0; i < c.frame_list.frames.size() && k < 0; ++i)
      if (c.frame_list.frames[i].parent == j) k = static_cast<int>(i);
    ASSERT_GE(k, 0) << name;
    bool drawn = false;
    // Some atomic must draw that child frame.
    for (const auto& a : c.atomics) drawn |= a.frame == k;
    EXPECT_TRUE(drawn) << name;
    // Each wheel's texture is its model name followed by "64".
    EXPECT_TRUE(txd->findtexture(name + "64")) << name;
  }
}

TEST(DemoModels, HelicopterRotorsAndCompressedBodyTexture) {
  std::vector<std::uint8_t> dff_bytes, txd_bytes;
  for (const auto& e : demo_archive_entries(kViceCity)) {
    if (e.name == "maverick.dff") dff_bytes = e.data;
    if (e.name == "landstal.txd") txd_bytes = e.data;
  }
  DffModel dff;
  dff.loadfrombuffer(dff_bytes);
  EXPECT_NE(find_frame(dff.clumps.at(0), "moving_rotor"), nullptr);
  EXPECT_NE(find_frame(dff.clumps.at(0), "moving_rotor2"), nullptr);
  auto up = std::make_shared<RecordingUploader>();
  const auto txd = read_txd(txd_bytes, up);
  const auto body = txd->findtexture("landstalbody");
  ASSERT_TRUE(body);
  // txd.objects is indexed by the position findtexture returned.
  const auto ups = up->uploads_of(txd.objects[*body]);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_TRUE(ups[0]->compressed);
  EXPECT_EQ(ups[0]->internal_format, 0x83F0u);
  // A single 32 by 32 level of 32 × 32 / 2 = 512 bytes.
  EXPECT_EQ(ups[0]->size, 32u * 32u / 2u);
}

}  // namespace
}  // namespace torq
