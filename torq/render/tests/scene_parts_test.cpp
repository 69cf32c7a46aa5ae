// Pictures of the parts of the scene that move or switch: the first root,
// the generic wheel pass, opening parts and spinning rotors, dummies, and
// the special texture names.
#include <gtest/gtest.h>

#include "render_fixture.h"
#include "torq/testsupport/txd_fixture.h"

namespace torq::render::test {
namespace {

using namespace testsupport;

// Bounding box of the pixels close to a colour: x0, y0, x1, y1.
std::array<int, 4> box_of(const RgbImage& img, const Rgb& colour) {
  std::array<int, 4> b{img.width, img.height, -1, -1};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (near(img.at(x, y), colour, 30)) {
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
      }
  return b;
}

TEST(SceneParts, OnlyTheFirstRootIsDrawn) {
  Headless h(64, 48);
  h.look_from_behind(40.0f);
  DffModelDesc model;
  // Frame 0 hangs under frame 1, the first root; frame 2 is a second root.
  model.frames = {{"door", 1}, {"car", -1}, {"other", -1}};
  model.geometries = {quad_xz(-2, -1, -0.5f, 1, 0, coloured(255, 0, 0)),
                      quad_xz(0.5f, -1, 2, 1, 0, coloured(0, 0, 255))};
  model.atomics = {{0, 0}, {2, 1}};
  h.select(model);
  const RgbImage img = h.frame();
  EXPECT_GT(count_colour(img, {255, 0, 0}), 20);
  EXPECT_EQ(count_colour(img, {0, 0, 255}, 30), 0);
}

// A Grand Theft Auto III style car: a body and `dummies` wheel dummies; the
// generic wheel model holds the wheel "wheel_a" (12 triangles).
struct GenericWheelCar {
  DffModelDesc car;
  DffModelDesc wheels;
  explicit GenericWheelCar(int dummies) {
    car.frames = {{"car", -1}, {"chassis", 0}};
    car.geometries = {quad_xz(-1, -1, 1, 1, 0, coloured(0, 0, 255))};
    car.atomics = {{1, 0}};
    const char* names[] = {"wheel_lf_dummy", "wheel_rf_dummy", "wheel_lb_dummy", "wheel_rb_dummy",
                           "wheel_lm_dummy", "wheel_rm_dummy", "wheel_l4_dummy", "wheel_r4_dummy"};
    for (int i = 0; i < dummies; ++i)
      car.frames.push_back({names[i], 0, {i % 2 ? 1.5f : -1.5f, 0, -1.0f + 0.4f * static_cast<float>(i / 2)}});
    wheels.frames = {{"wheels", -1}, {"wheel_b", 0}, {"wheel_b_l0", 1}, {"wheel_a", 0}, {"wheel_a_l0", 3}};
    wheels.geometries = {box_geometry({0, 0, 0}, {0.2f, 0.3f, 0.3f}, coloured(255, 0, 0)),
                         box_geometry({0, 0, 0}, {0.2f, 0.3f, 0.3f}, coloured(0, 255, 0))};
    wheels.atomics = {{2, 0}, {4, 1}};
  }
};

TEST(SceneParts, GenericWheelsGoOnTheFirstSixDummies) {
  struct Case {
    const char* what;
    int dummies;
    int game_kind;
    int wheel_model_id;
    bool heli;
    int wheels;
  };
  const Case cases[] = {
      {"four dummies", 4, 1, 251, false, 4},
      {"eight dummies: six wheels", 8, 0, 251, false, 6},
      {"wheel model id 0", 4, 1, 0, false, 0},
      {"a helicopter", 4, 1, 251, true, 0},
      {"San Andreas has no wheel pass", 4, 2, 251, false, 0},
  };
  Headless h(96, 72);
  h.look_from_behind(60.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GenericWheelCar fixture(c.dummies);
    const auto model = std::make_shared<DffModel>();
    h.state.catalogue.wheels_dff = model;
    model->loadfrombuffer(write_dff_clump(fixture.wheels));
    // The objs lines name the wheel models; the last line with the id wins.
    h.state.catalogue.ideobjs = {"250, wheel_b, generic, 1, 20, 0", "251, wheel_b, generic, 1, 20, 0",
                                 "251, Wheel_A, generic, 1, 20, 0"};
    h.state.catalogue.game_kind = c.game_kind;
    h.state.selection.facts.wheel_model_id = c.wheel_model_id;
    h.state.selection.facts.is_heli = c.heli;
    h.state.selection.facts.wheel_scale = 1.0f;
    h.state.catalogue.has_vehicle_txd = false;
    h.renderer.catalogue_changed(h.state);
    h.select(fixture.car);
    const RgbImage img = h.frame();
    EXPECT_EQ(h.viewer.triangle_count, 2 + 12 * c.wheels);
    // The wheel named by the last line is drawn, not the other one.
    EXPECT_EQ(count_colour(img, {0, 255, 0}, 40) > 0, c.wheels > 0);
    EXPECT_EQ(count_colour(img, {255, 0, 0}, 40), 0);
  }
}

TEST(SceneParts, SlidersOpenPartsAndAnimationSpinsRotors) {
  Headless h(96, 96);
  h.look_from_above(60.0f);
  DffModelDesc model;
  // A door hinged at its front edge (a flat plate, 2 long along -y) and a
  // rotor blade along x.
  model.frames = {{"car", -1}, {"door_lf", 0, {-2, 0, 0}}, {"moving_rotor", 0, {2, 0, 1}}};
  model.geometries = {box_geometry({0, -1, 0}, {0.05f, 1, 0.05f}, coloured(255, 0, 0)),
                      box_geometry({0, 0, 0}, {1.5f, 0.1f, 0.05f}, coloured(0, 0, 255))};
  model.atomics = {{1, 0}, {2, 1}};
  h.select(model);

  // The door seen from above: closed it runs along y (tall), opened by 80
  // degrees it swings out along x (wide).
  const auto closed = box_of(h.frame(), {255, 0, 0});
  h.viewer.details.sliders.lf = 80;
  const auto open = box_of(h.frame(), {255, 0, 0});
  EXPECT_GT(closed[3] - closed[1], 3 * (closed[2] - closed[0]));
  EXPECT_GT(open[2] - open[0], 3 * (open[3] - open[1]));
  // On a plane the same slider turns the door about its length instead.
  h.state.selection.facts.is_plane = true;
  const auto plane = box_of(h.frame(), {255, 0, 0});
  EXPECT_GT(plane[3] - plane[1], 3 * (plane[2] - plane[0]));
  h.state.selection.facts.is_plane = false;
  h.viewer.details.sliders.lf = 0;

  // The rotor turns by the tick count in degrees, only while animating.
  struct Case {
    bool animate;
    std::uint32_t tick;
    bool along_x;
  };
  for (const Case c : {Case{false, 90, true}, Case{true, 0, true}, Case{true, 90, false}, Case{true, 360 + 180, true},
                       Case{true, 3600u * 1000u * 1000u + 90, false}}) {
    h.viewer.animate = c.animate;
    const auto b = box_of(h.frame(c.tick), {0, 0, 255});
    const int wide = b[2] - b[0], tall = b[3] - b[1];
    EXPECT_EQ(wide > tall, c.along_x) << c.animate << " " << c.tick;
  }
}

TEST(SceneParts, DummiesShowAsRedCubes) {
  Headless h(96, 72);
  h.look_from_behind(40.0f);
  DffModelDesc model;
  model.frames = {{"car", -1}, {"wheel_lf_dummy", 0, {-1.5f, 0, 0}}, {"exhaust", 0, {1.5f, 0, 0}}};
  h.select(model);
  EXPECT_EQ(count_colour(h.frame(), {255, 0, 0}, 30), 0);
  h.viewer.details.box_dummies = true;
  const RgbImage img = h.frame();
  const auto left = box_of(img, {255, 0, 0});
  EXPECT_LT(left[0], img.width / 2);
  EXPECT_GT(left[2], img.width / 2);
  EXPECT_GT(count_colour(img, {255, 0, 0}, 30), 20);
}

TEST(SceneParts, LightsTextureAndNumberPlates) {
  auto solid = [](const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> bgra;
    for (int i = 0; i < 4; ++i) bgra.insert(bgra.end(), {b, g, r, 255});
    return txd_rgba32(name, 9, 2, 2, false, bgra);
  };
  const auto txd = write_txd(
      {solid("vehiclelights128", 255, 0, 0), solid("vehiclelightson128", 0, 255, 0), solid("carplate", 0, 0, 255)});
  Headless h(96, 48);
  h.look_from_behind(40.0f);
  DffModelDesc model;
  DffMaterialDesc lights = coloured(255, 255, 255);
  lights.texture = "VehicleLights128";
  DffMaterialDesc plate = coloured(255, 255, 255);
  plate.texture = "CarPlate";
  model.frames = {{"car", -1}, {"plate", 0}};
  model.geometries = {quad_xz(-2, -1, -0.5f, 1, 0, lights), quad_xz(0.5f, -1, 2, 1, 0, plate)};
  model.atomics = {{0, 0}, {1, 1}};
  h.select(model, txd);

  const RgbImage off = h.frame();
  EXPECT_GT(count_colour(off, {255, 0, 0}, 8), 20);
  EXPECT_EQ(count_colour(off, {0, 255, 0}, 8), 0);
  h.viewer.details.btn_lights = true;
  const RgbImage on = h.frame();
  EXPECT_EQ(count_colour(on, {255, 0, 0}, 8), 0);
  EXPECT_GT(count_colour(on, {0, 255, 0}, 8), 20);
  // The plate shows the built-in grey plate, not the dictionary's blue.
  EXPECT_EQ(count_colour(on, {0, 0, 255}, 40), 0);
  int grey = 0;
  for (int y = 0; y < on.height; ++y)
    for (int x = on.width / 2; x < on.width; ++x) {
      const Rgb c = on.at(x, y);
      if (c[1] > 150 && std::abs(int(c[0]) - int(c[1])) < 12 && std::abs(int(c[2]) - int(c[1])) < 16) ++grey;
    }
  EXPECT_GT(grey, 20);
  save_for_review(on, "scene_lights_and_plate");
}

}  // namespace
}  // namespace torq::render::test
