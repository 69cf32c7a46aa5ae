// Whole models: the demo game folders' cars, weapons and pedestrians
// through the catalogue and the selection, and corpus models of all three
// games. Pictures are saved for review (not compared byte for byte); the
// checks are that something was drawn, that wheels were placed, and that
// the vertex data built per selection draws the same picture as vertex by
// vertex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render_fixture.h"
#include "torq/catalogue/reload.h"
#include "torq/catalogue/selection.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/testsupport/corpus_models.h"
#include "torq/testsupport/game_fixture.h"

namespace torq::render::test {
namespace {

namespace fs = std::filesystem;
using catalogue::ListKind;

// Radius around the origin that holds nearly every vertex of clump 0
// (frames' offsets added, rotations ignored): enough to frame a model. A
// few corpus models carry stray vertices far away; the largest 2% are
// left out.
float model_radius(const DffModel& dff) {
  if (dff.clumps.empty()) return 1.0f;
  const auto& c = dff.clumps[0];
  std::vector<float> distances;
  for (const auto& a : c.atomics) {
    if (a.geometry < 0 || static_cast<std::size_t>(a.geometry) >= c.geometry_list.geometries.size()) continue;
    std::array<float, 3> offset{};
    for (std::int32_t f = a.frame, guard = 0;
         f >= 0 && static_cast<std::size_t>(f) < c.frame_list.frames.size() && guard < 64;
         f = c.frame_list.frames[static_cast<std::size_t>(f)].parent, ++guard)
      for (std::size_t k = 0; k < 3; ++k) offset[k] += c.frame_list.frames[static_cast<std::size_t>(f)].position[k];
    for (const auto& v : c.geometry_list.geometries[static_cast<std::size_t>(a.geometry)].data.vertices)
      distances.push_back(std::hypot(v.x + offset[0], v.y + offset[1], v.z + offset[2]));
  }
  if (distances.empty()) return 1.0f;
  std::sort(distances.begin(), distances.end());
  return std::max(0.5f, distances[distances.size() * 98 / 100]);
}

// A three-quarter view from the front left, far enough to show the model.
void frame_model(ViewerState& v, const DffModel& dff) {
  v.view_yaw = -130.0f;
  v.view_pitch = 340.0f;
  v.view_distance = model_radius(dff) * 8.0f * 2.7f;
}

TEST(Review, DemoGameEntriesOfAllThreeGames) {
  Headless h(320, 240);
  for (int game : {0, 1, 2}) {
    SCOPED_TRACE(game);
    TempDir dir;
    testsupport::write_game_folder(dir.path(), game);
    TempDir temp;
    catalogue::EngineContext context{GameFolder(dir.path()), temp.path(), h.renderer.caps().compressed_upload, {}};
    catalogue::CatalogueState& s = h.state;
    s = catalogue::CatalogueState{};
    s.catalogue.game_kind = game;
    catalogue::reload_catalogue(s, context);
    h.renderer.catalogue_changed(s);
    for (ListKind list : {ListKind::cars, ListKind::weap, ListKind::peds}) {
      catalogue::show_list(s, context, list);
      for (int i = 0; i < static_cast<int>(s.catalogue.lines(list).size()); ++i) {
        const auto result = catalogue::click_entry(s, context, list, i);
        ASSERT_EQ(result.status, catalogue::SelectionStatus::loaded) << result.message;
        h.renderer.selection_changed(s);
        h.viewer = ViewerState{};
        h.viewer.show_mode = false;
        frame_model(h.viewer, *s.selection.current_dff);
        const std::string name = catalogue::entry_model_name(*s.selected(list));
        SCOPED_TRACE(name);
        const RgbImage img = h.renderer.render_picture(s, h.viewer, 0, 320, 240);
        save_for_review(img, "demo_game" + std::to_string(game) + "_" + name);
        // Empty frame for comparison: the same view with nothing selected.
        s.selection.model_loading = true;
        const RgbImage cleared = h.renderer.render_picture(s, h.viewer, 0, 320, 240);
        s.selection.model_loading = false;
        EXPECT_GT(count_changed(img, cleared), 320 * 240 / 50);
        EXPECT_GT(h.viewer.triangle_count, 0);
        if (list == ListKind::cars && !s.selection.facts.is_heli) {
          if (s.catalogue.has_vehicle_txd)
            EXPECT_TRUE(h.renderer.scene().wheel_placements().empty());
          else
            EXPECT_GE(h.renderer.scene().wheel_placements().size(), 4u);
        }
      }
    }
  }
}

std::string review_name(const fs::path& dff) {
  std::string name = fs::relative(dff, fs::path(TORQ_CORPUS_DIR) / "dff").string();
  for (char& c : name)
    if (c == '/' || c == ' ' || c == '(' || c == ')') c = '_';
  return "corpus_" + name.substr(0, name.size() - 4);
}

TEST(Review, CorpusModelsOfAllThreeGamesDrawTheSameBothWays) {
  const auto models = testsupport::corpus_models(TORQ_CORPUS_DIR);
  if (models.empty()) GTEST_SKIP() << "corpus not found at " << TORQ_CORPUS_DIR;
  const fs::path vehicle_txd = fs::path(TORQ_CORPUS_DIR) / "txd/sa/star-and-stripes/models/generic/vehicle.txd";
  Headless h(320, 240);
  catalogue::CatalogueState& s = h.state;
  int games_seen[3] = {0, 0, 0};
  for (const testsupport::CorpusModel& m : models) {
    SCOPED_TRACE(m.dff.string());
    s = catalogue::CatalogueState{};
    s.catalogue.game_kind = m.game;
    s.selection.colours.primary = 0x002060C0;  // orange body
    s.selection.colours.secondary = 0x00E0E0E0;
    s.selection.facts.wheel_scale = 1.0f;
    if (m.game == 2 && fs::exists(vehicle_txd)) {
      s.catalogue.vehicle_txd = std::make_unique<TextureDictionary>(read_file(vehicle_txd), "vehicle.txd");
      s.catalogue.has_vehicle_txd = true;
    }
    h.renderer.catalogue_changed(s);
    try {
      h.select_bytes(read_file(m.dff), m.txd.empty() ? std::vector<std::uint8_t>{} : read_file(m.txd));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "cannot load: " << e.what();
      continue;
    }
    h.viewer = ViewerState{};
    h.viewer.show_mode = false;
    frame_model(h.viewer, *s.selection.current_dff);

    h.renderer.scene().set_geometry_path(GeometryPath::immediate);
    const RgbImage immediate = h.renderer.render_picture(s, h.viewer, 0, 320, 240);
    const auto counters = std::make_pair(h.viewer.triangle_count, h.viewer.vertex_count);
    h.renderer.scene().set_geometry_path(GeometryPath::cached);
    const RgbImage cached = h.renderer.render_picture(s, h.viewer, 0, 320, 240);
    save_for_review(cached, review_name(m.dff));

    EXPECT_EQ(counters, std::make_pair(h.viewer.triangle_count, h.viewer.vertex_count));
    // The same picture: allow a few pixels of rasterisation noise.
    const int differing = count_changed(cached, immediate, 2);
    EXPECT_LE(differing, 320 * 240 / 1000) << "pixels differing between the two ways";
    if (h.viewer.triangle_count > 0) ++games_seen[m.game];
  }
  for (int g = 0; g < 3; ++g) EXPECT_GT(games_seen[g], 0) << "no model of game " << g << " was drawn";
}

}  // namespace
}  // namespace torq::render::test
