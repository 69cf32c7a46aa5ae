// Pictures of small synthetic models drawn headless: textures where they
// belong, colour keys, view modes, extras and hidden frames, wheels at
// their dummies, the two passes and the counters.
#include <gtest/gtest.h>

#include <cmath>

#include "render_fixture.h"
#include "torq/render/camera.h"
#include "torq/testsupport/txd_fixture.h"

namespace torq::render::test {
namespace {

using namespace testsupport;

// One 4x4 DXT1 block of a single colour (5-6-5 bits).
std::vector<std::uint8_t> solid_dxt1_block(int r, int g, int b) {
  const auto c = static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  // Colour 0 above colour 1 selects the four-colour mode; every index 0.
  return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), 0, 0, 0, 0, 0, 0};
}

TEST(Scene, Dxt1TextureAppearsWhereItsQuadrantsBelong) {
  Headless h;
  h.look_from_behind(24.0f);
  // 8 x 8 texels in four blocks: red, green (top), blue, yellow (bottom).
  std::vector<std::uint8_t> level;
  for (const auto& block : {solid_dxt1_block(255, 0, 0), solid_dxt1_block(0, 255, 0), solid_dxt1_block(0, 0, 255),
                            solid_dxt1_block(255, 255, 0)})
    level.insert(level.end(), block.begin(), block.end());
  TxdTextureDesc tex = txd_d3d9_dxt("Quadrants", kFourccDXT1, 8, 8);
  tex.levels = {level};
  DffModelDesc model;
  model.frames = {{"quad", -1}};
  DffMaterialDesc material = coloured(255, 255, 255);
  material.texture = "quadrants";  // looked up without regard to case
  model.geometries = {quad_xz(-1, -1, 1, 1, 0, material)};
  model.atomics = {{0, 0}};
  h.select(model, write_txd({tex}));
  const RgbImage img = h.frame();
  save_for_review(img, "scene_dxt1_quad");

  // The quad spans 2 units at 3 units' distance: the middle half of the
  // picture's height. Sample the middle of each quadrant.
  const int cx = img.width / 2, cy = img.height / 2, dx = img.height / 8, dy = img.height / 8;
  EXPECT_TRUE(near(img.at(cx - dx, cy - dy), {255, 0, 0}, 8));
  EXPECT_TRUE(near(img.at(cx + dx, cy - dy), {0, 255, 0}, 8));
  EXPECT_TRUE(near(img.at(cx - dx, cy + dy), {0, 0, 255}, 8));
  EXPECT_TRUE(near(img.at(cx + dx, cy + dy), {255, 255, 0}, 8));
  // Outside the quad: the backdrop, none of the four colours.
  for (const Rgb c : {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{255, 255, 0}})
    EXPECT_FALSE(near(img.at(4, 4), c, 40));
}

TEST(Scene, ColourKeysTakeTheCarsColours) {
  struct Case {
    const char* what;
    std::array<std::uint8_t, 4> material;
    bool remove_shadows;
    std::optional<Rgb> expected;  // nullopt: the backdrop shows through
  };
  const Case cases[] = {
      {"primary key", {60, 255, 0, 255}, false, Rgb{0, 0, 255}},
      {"secondary key", {255, 0, 175, 255}, false, Rgb{255, 255, 0}},
      {"third key, any alpha", {0, 255, 255, 40}, false, Rgb{255, 0, 255}},
      {"light key", {255, 175, 0, 100}, false, Rgb{255, 255, 255}},
      {"light key 0,255,200", {0, 255, 200, 255}, false, Rgb{255, 255, 255}},
      {"light key 185,255,200", {185, 255, 200, 255}, false, Rgb{255, 255, 255}},
      {"shadow removed", {0, 0, 0, 128}, true, std::nullopt},
      {"plain colour", {255, 0, 0, 255}, false, Rgb{255, 0, 0}},
  };
  Headless h(64, 48);
  h.look_from_behind(24.0f);
  h.state.selection.colours.primary = 0x00FF0000;    // blue (red is the lowest byte)
  h.state.selection.colours.secondary = 0x0000FFFF;  // yellow
  h.state.selection.colours.third = 0x00FF00FF;      // magenta
  DffModelDesc empty;
  empty.frames = {{"nothing", -1}};
  h.select(empty);
  const RgbImage backdrop = h.frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DffModelDesc model;
    model.frames = {{"body", -1}};
    model.geometries = {quad_xz(-1, -1, 1, 1, 0, coloured(c.material[0], c.material[1], c.material[2], c.material[3]))};
    model.atomics = {{0, 0}};
    h.select(model);
    h.viewer.remove_shadows = c.remove_shadows;
    const RgbImage img = h.frame();
    const Rgb centre = img.at(img.width / 2, img.height / 2);
    if (c.expected)
      EXPECT_TRUE(near(centre, *c.expected, 6)) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
    else
      EXPECT_TRUE(near(centre, backdrop.at(img.width / 2, img.height / 2), 2));
  }
}

TEST(Scene, AlmostOpaqueKeyKeepsItsColourAndIsDrawnTransparent) {
  // (60, 255, 0, 254) is not the primary key: its own colour, blended.
  Headless h(64, 48);
  h.look_from_behind(24.0f);
  h.state.selection.colours.primary = 0x00FF0000;
  DffModelDesc model;
  model.frames = {{"body", -1}};
  model.geometries = {quad_xz(-1, -1, 1, 1, 0, coloured(60, 255, 0, 254))};
  model.atomics = {{0, 0}};
  h.select(model);
  const RgbImage img = h.frame();
  const Rgb c = img.at(img.width / 2, img.height / 2);
  EXPECT_GT(c[1], 240);
  EXPECT_GT(c[0], 60);
  EXPECT_LT(c[2], 10);
  EXPECT_EQ(h.viewer.triangle_count, 2);
}

TEST(Scene, TransparentPartsAreBlendedOverOpaqueOnesBehindThem) {
  // The transparent quad comes first in the hierarchy and stands in front
  // of the opaque one; drawn in the second pass it blends over it.
  Headless h(64, 48);
  h.look_from_behind(24.0f);
  DffModelDesc model;
  model.frames = {{"glass", -1}, {"body", 0}};
  model.geometries = {quad_xz(-1, -1, 1, 1, -0.5f, coloured(255, 0, 0, 128)),
                      quad_xz(-1, -1, 1, 1, 0.5f, coloured(0, 0, 255, 255))};
  model.atomics = {{0, 0}, {1, 1}};
  h.select(model);
  const RgbImage img = h.frame();
  save_for_review(img, "scene_transparent_pass");
  EXPECT_TRUE(near(img.at(img.width / 2, img.height / 2), {128, 0, 127}, 6));
}

TEST(Scene, CutOutTexelsShowWhatIsBehindThemOpaqueOnesHideIt) {
  // An opaque white material with a texture in front of a blue quad: its
  // left half green, its right half red. Texels of alpha 0 on the left
  // fail the alpha test and leave no depth, so the blue quad drawn after
  // them shows there; with alpha 255 the green hides it.
  for (const bool cut_out : {true, false}) {
    SCOPED_TRACE(cut_out ? "cut out" : "opaque");
    Headless h(64, 48);
    h.look_from_behind(24.0f);
    std::vector<std::uint8_t> bgra;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool left = x < 4;
        bgra.insert(bgra.end(),
                    {0, static_cast<std::uint8_t>(left ? 255 : 0), static_cast<std::uint8_t>(left ? 0 : 255),
                     static_cast<std::uint8_t>(left && cut_out ? 0 : 255)});
      }
    DffModelDesc model;
    model.frames = {{"decal", -1}, {"body", 0}};
    DffMaterialDesc material = coloured(255, 255, 255);
    material.texture = "halves";
    model.geometries = {quad_xz(-1, -1, 1, 1, -0.5f, material), quad_xz(-2, -2, 2, 2, 0.5f, coloured(0, 0, 255))};
    model.atomics = {{0, 0}, {1, 1}};
    h.select(model, write_txd({txd_rgba32("halves", 9, 8, 8, true, bgra)}));
    const RgbImage cached = h.frame();
    h.renderer.scene().set_geometry_path(GeometryPath::immediate);
    const RgbImage immediate = h.frame();
    save_for_review(cached, cut_out ? "scene_cut_out_texture" : "scene_opaque_texture");

    const int cx = cached.width / 2, cy = cached.height / 2, d = cached.height / 8;
    EXPECT_TRUE(near(cached.at(cx - d, cy), cut_out ? Rgb{0, 0, 255} : Rgb{0, 255, 0}, 8));
    EXPECT_TRUE(near(cached.at(cx + d, cy), {255, 0, 0}, 8));
    EXPECT_EQ(cached.pixels, immediate.pixels) << "vertex data per selection and vertex by vertex differ";
  }
}

TEST(Scene, ViewModesHideTheirVariants) {
  const char* names[] = {"bonnet_ok", "bonnet_dam", "boot_vlo", "bonnet", "_damaged", "wing_lo"};
  const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {255, 255, 255}};
  struct Case {
    std::int32_t mode;
    bool visible[6];
  };
  const Case cases[] = {
      {kViewNormal, {true, false, false, true, true, false}},
      {kViewLowDetail, {false, false, true, true, true, true}},
      {kViewDamaged, {false, true, false, true, true, false}},
  };
  Headless h(192, 48);
  h.look_from_behind(120.0f);
  DffModelDesc model;
  model.frames = {{"car", -1}};
  for (int i = 0; i < 6; ++i) {
    model.frames.push_back({names[i], 0});
    const float x = -7.5f + 3.0f * static_cast<float>(i);
    model.geometries.push_back(quad_xz(x - 1, -1, x + 1, 1, 0, coloured(colours[i][0], colours[i][1], colours[i][2])));
    model.atomics.push_back({i + 1, i});
  }
  h.select(model);
  for (const Case& c : cases) {
    h.viewer.view_mode = c.mode;
    const RgbImage img = h.frame();
    save_for_review(img, "scene_view_mode_" + std::to_string(c.mode));
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(count_colour(img, colours[i]) > 20, c.visible[i]) << "mode " << c.mode << " " << names[i];
  }
}

TEST(Scene, ExtrasShowWhenCheckedAndUncheckedNodesHideTheirSubtree) {
  Headless h(96, 48);
  h.look_from_behind(80.0f);
  DffModelDesc model;
  model.frames = {{"car", -1}, {"extra1", 0}, {"door_lf", 0}, {"handle", 2}, {"mirror", 0}};
  model.geometries = {quad_xz(-5, -1, -3, 1, 0, coloured(255, 0, 0)), quad_xz(-1, -1, 1, 1, 0, coloured(0, 255, 0)),
                      quad_xz(2, -1, 3, 1, 0, coloured(0, 0, 255)), quad_xz(4, -1, 5, 1, 0, coloured(255, 255, 0))};
  model.atomics = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
  h.select(model);

  struct Case {
    std::set<std::string> extras;
    std::set<std::int32_t> unchecked;
    bool visible[4];  // extra1, door_lf, handle, mirror
  };
  const Case cases[] = {
      {{}, {}, {false, true, true, true}},           {{"extra1"}, {}, {true, true, true, true}},
      {{"extra1"}, {2}, {true, false, false, true}},  // door_lf and the handle under it
      {{}, {3}, {false, true, false, true}},          // the handle alone
      {{}, {0}, {false, true, true, true}},           // the root is drawn whatever its node says
  };
  const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  for (const Case& c : cases) {
    h.viewer.details.checked_extras = c.extras;
    h.viewer.details.unchecked_frames = c.unchecked;
    const RgbImage img = h.frame();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(count_colour(img, colours[i]) > 10, c.visible[i]) << i;
  }
}

// A San Andreas style car seen from above: four wheel dummies and the
// model's own wheel under wheel_rf_dummy, placed 1.5 units ahead of it.
DffModelDesc car_with_own_wheel() {
  DffModelDesc model;
  model.frames = {{"car", -1},
                  {"chassis", 0},
                  {"wheel_rf_dummy", 0, {2, 2, 0}},
                  {"wheel_rb_dummy", 0, {2, -2, 0}},
                  {"wheel_lf_dummy", 0, {-2, 2, 0}},
                  {"wheel_lb_dummy", 0, {-2, -2, 0}},
                  {"wheel", 2, {0, 1.5f, 0}}};
  model.geometries = {
      quad_xz(-1, -1, 1, 1, 0, coloured(200, 200, 200)),
  };
  // The wheel: its inner half blue, its outer half (+x) red, seen from
  // above (flat squares in the x-y plane).
  DffGeometryDesc wheel = box_geometry({-0.25f, 0, 0}, {0.25f, 0.5f, 0.1f}, coloured(0, 0, 255));
  merge_geometry(wheel, box_geometry({0.25f, 0, 0}, {0.25f, 0.5f, 0.1f}, coloured(255, 0, 0)));
  model.geometries.push_back(wheel);
  model.atomics = {{1, 0}, {6, 1}};
  return model;
}

TEST(Scene, OwnWheelIsDrawnAtEveryDummyWithTheLeftOnesTurned) {
  Headless h(160, 160);
  h.look_from_above(80.0f);
  h.state.catalogue.has_vehicle_txd = true;
  h.select(car_with_own_wheel());
  const RgbImage img = h.frame();
  save_for_review(img, "scene_own_wheels");

  // Screen x follows game x, screen y runs against game y.
  const auto red_and_blue_in = [&](int x0, int y0, int x1, int y1) {
    double red_x = 0, blue_x = 0;
    int red = 0, blue = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        if (near(img.at(x, y), {255, 0, 0}, 30)) red_x += x, ++red;
        if (near(img.at(x, y), {0, 0, 255}, 30)) blue_x += x, ++blue;
      }
    return std::array<double, 4>{static_cast<double>(red), red ? red_x / red : 0, static_cast<double>(blue),
                                 blue ? blue_x / blue : 0};
  };
  const int w = img.width, half = w / 2;
  struct Quadrant {
    const char* wheel;
    int x0, y0;
    bool left;
  };
  for (const Quadrant q : {Quadrant{"rf", half, 0, false}, Quadrant{"rb", half, half, false},
                           Quadrant{"lf", 0, 0, true}, Quadrant{"lb", 0, half, true}}) {
    SCOPED_TRACE(q.wheel);
    const auto r = red_and_blue_in(q.x0, q.y0, q.x0 + half, q.y0 + half);
    ASSERT_GT(r[0], 10);
    ASSERT_GT(r[2], 10);
    // The red (outer) half faces away from the car on both sides.
    if (q.left)
      EXPECT_LT(r[1], r[3]);
    else
      EXPECT_GT(r[1], r[3]);
  }
  // Not a fifth time at the wheel frame's own place, 1.5 units ahead of the
  // right front dummy (3 to 4 units ahead of the middle: the top rows).
  const auto top = red_and_blue_in(0, 0, w, img.height / 8);
  EXPECT_EQ(top[0] + top[2], 0);
  // Four wheels of 24 triangles and the body's 2.
  EXPECT_EQ(h.viewer.triangle_count, 4 * 24 + 2);
}

TEST(Scene, CountersAddEachSplitOnce) {
  struct Case {
    const char* what;
    bool strips;
    std::size_t indices;
    std::int32_t triangles;
    std::int32_t vertices;
  };
  const Case cases[] = {
      {"strip of 5", true, 5, 3, 5},
      {"list of 300", false, 300, 100, 300},
      {"strip of 2", true, 2, 0, 2},
  };
  Headless h(32, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DffModelDesc model;
    model.frames = {{"part", -1}};
    DffGeometryDesc g;
    for (std::size_t i = 0; i < 300; ++i)
      g.vertices.push_back({static_cast<float>(i % 7), static_cast<float>(i % 5), static_cast<float>(i % 3)});
    g.materials = {coloured(255, 255, 255)};
    g.strips = c.strips;
    DffSplitDesc split;
    for (std::size_t i = 0; i < c.indices; ++i) split.indices.push_back(static_cast<std::uint32_t>(i));
    g.splits = {split};
    model.geometries = {g};
    model.atomics = {{0, 0}};
    h.select(model);
    h.frame();
    EXPECT_EQ(h.viewer.triangle_count, c.triangles);
    EXPECT_EQ(h.viewer.vertex_count, c.vertices);
  }
  EXPECT_EQ(counter_caption(h.viewer), "In view - 0 Triangles, 2 Vertices.");
}

TEST(Scene, DamagedModelsEndThePassWithoutTakingTheProgramDown) {
  Headless h(64, 48);
  h.look_from_behind(24.0f);
  // After a good part: a split past the vertices, one naming a material
  // that does not exist, and an atomic with a negative geometry.
  struct Case {
    const char* what;
    DffGeometryDesc bad;
    int atomic_geometry;
  };
  DffGeometryDesc bad_index = quad_xz(-1, -1, 1, 1, 0, coloured(255, 0, 0));
  bad_index.splits[0].indices.push_back(99);
  DffGeometryDesc bad_material = quad_xz(-1, -1, 1, 1, 0, coloured(255, 0, 0));
  bad_material.splits[0].material = 5;
  const Case cases[] = {{"vertex index", bad_index, 1},
                        {"material index", bad_material, 1},
                        {"negative geometry", quad_xz(-1, -1, 1, 1, 0, coloured(255, 0, 0)), -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DffModelDesc model;
    model.frames = {{"car", -1}, {"good", 0}, {"bad", 0}, {"after", 0}};
    model.geometries = {quad_xz(-2, -1, -1, 1, 0, coloured(0, 255, 0)), c.bad,
                        quad_xz(1, -1, 2, 1, 0, coloured(0, 0, 255))};
    model.atomics = {{1, 0}, {2, c.atomic_geometry}, {3, 2}};
    h.select(model);
    const RgbImage img = h.frame();
    // What came before the fault is drawn; the pass ends there.
    EXPECT_GT(count_colour(img, {0, 255, 0}), 10);
    EXPECT_EQ(count_colour(img, {255, 0, 0}, 30), 0);
    EXPECT_EQ(count_colour(img, {0, 0, 255}, 30), 0);
    EXPECT_EQ(h.viewer.triangle_count, 2);
    // The fault is recorded once, with its cause, not again every frame.
    const std::vector<std::string> faults = h.renderer.scene().draw_faults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_FALSE(faults.front().empty());
    h.frame();
    EXPECT_EQ(h.renderer.scene().draw_faults(), faults);
  }
  // A sound model selected next starts with no faults.
  DffModelDesc good;
  good.frames = {{"car", -1}};
  good.geometries = {quad_xz(-1, -1, 1, 1, 0, coloured(0, 255, 0))};
  good.atomics = {{0, 0}};
  h.select(good);
  h.frame();
  EXPECT_TRUE(h.renderer.scene().draw_faults().empty());
}

TEST(Scene, HierarchyDeeperThanTheMatrixStackEndsThePass) {
  Headless h(64, 48);
  h.look_from_behind(24.0f);
  // A chain of 200 frames, each the parent of the next: a part near the
  // top is drawn, the one at the bottom cannot be.
  DffModelDesc model;
  model.frames = {{"car", -1}};
  for (int i = 1; i < 200; ++i) model.frames.push_back({"link" + std::to_string(i), i - 1});
  model.geometries = {quad_xz(-2, -1, -1, 1, 0, coloured(0, 255, 0)), quad_xz(1, -1, 2, 1, 0, coloured(0, 0, 255))};
  model.atomics = {{2, 0}, {199, 1}};
  h.select(model);
  const RgbImage img = h.frame();
  EXPECT_GT(count_colour(img, {0, 255, 0}), 10);
  EXPECT_EQ(count_colour(img, {0, 0, 255}, 30), 0);
  // The matrix stack is balanced again: the next frame looks the same.
  const RgbImage again = h.frame();
  EXPECT_EQ(again.pixels, img.pixels);
  const std::vector<std::string> faults = h.renderer.scene().draw_faults();
  // Both passes meet it; it is recorded once.
  EXPECT_EQ(faults, std::vector<std::string>{"frame hierarchy deeper than the matrix stack"});
}

TEST(Scene, NothingIsDrawnWhileAModelLoads) {
  Headless h(64, 48);
  h.look_from_behind(24.0f);
  DffModelDesc model;
  model.frames = {{"body", -1}};
  model.geometries = {quad_xz(-1, -1, 1, 1, 0, coloured(255, 0, 0))};
  model.atomics = {{0, 0}};
  h.select(model);
  h.state.selection.model_loading = true;
  h.viewer.triangle_count = 7;
  const RgbImage img = h.frame();
  EXPECT_EQ(count_colour(img, {255, 0, 0}), 0);
  // The frame is only cleared: the clear colour, no backdrop.
  EXPECT_TRUE(near(img.at(5, 5), {128, 128, 128}, 1));
  EXPECT_EQ(h.viewer.triangle_count, 7);
}

}  // namespace
}  // namespace torq::render::test
