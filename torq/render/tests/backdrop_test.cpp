// The backdrop kept between frames: copied back with exactly the pixels
// the textured quad draws, and drawn afresh when the drawing area's size
// or target changes.
#include <gtest/gtest.h>

#include "render_fixture.h"

namespace torq::render::test {
namespace {

using namespace testsupport;

TEST(Backdrop, CopiesHoldTheQuadsPixelsWhateverTheSize) {
  Headless h(96, 64);
  h.look_from_behind(24.0f);
  DffModelDesc model;
  model.frames = {{"body", -1}};
  model.geometries = {quad_xz(-1, -1, 1, 1, 0, coloured(200, 40, 40))};
  model.atomics = {{0, 0}};
  h.select(model);
  SceneRenderer& scene = h.renderer.scene();

  // Vertex by vertex: the quad every frame, the reference.
  const auto reference = [&] {
    scene.set_geometry_path(GeometryPath::immediate);
    const RgbImage img = h.frame();
    scene.set_geometry_path(GeometryPath::cached);
    return img;
  };

  for (const auto& [width, height] : {std::pair{96, 64}, std::pair{40, 30}}) {
    SCOPED_TRACE(width);
    h.renderer.resize(width, height);
    const RgbImage expected = reference();
    const RgbImage first = h.frame();
    EXPECT_FALSE(scene.backdrop().copied()) << "a new size: the quad is drawn and kept";
    const RgbImage second = h.frame();
    EXPECT_TRUE(scene.backdrop().copied());
    EXPECT_EQ(first.pixels, expected.pixels);
    EXPECT_EQ(second.pixels, expected.pixels);
  }

  // The picture export draws into a target of its own size; the view's
  // next frame is drawn right again.
  h.renderer.resize(96, 64);
  const RgbImage expected = reference();
  scene.set_geometry_path(GeometryPath::immediate);
  const RgbImage expected_picture = h.renderer.render_picture(h.state, h.viewer, 0, 80, 60);
  scene.set_geometry_path(GeometryPath::cached);
  h.frame();
  EXPECT_EQ(h.renderer.render_picture(h.state, h.viewer, 0, 80, 60).pixels, expected_picture.pixels);
  EXPECT_EQ(h.frame().pixels, expected.pixels);
  EXPECT_EQ(h.frame().pixels, expected.pixels);
  EXPECT_TRUE(scene.backdrop().copied());
}

}  // namespace
}  // namespace torq::render::test
