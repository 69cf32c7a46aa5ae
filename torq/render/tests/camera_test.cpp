// The camera's arithmetic: projection, drag, wheel and keypad.
#include <gtest/gtest.h>

#include <cmath>

#include "torq/formats/dff_reader.h"
#include "torq/render/camera.h"

namespace torq::render {
namespace {

TEST(Camera, PerspectiveMatchesTheClassicFormula) {
  const auto m = perspective_matrix(45.0, 4.0 / 3.0, 0.01, 500.0);
  const double f = 1.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
  EXPECT_FLOAT_EQ(m[0], static_cast<float>(f * 0.75));
  EXPECT_FLOAT_EQ(m[5], static_cast<float>(f));
  EXPECT_FLOAT_EQ(m[10], static_cast<float>(-500.01 / 499.99));
  EXPECT_FLOAT_EQ(m[11], -1.0f);
  EXPECT_FLOAT_EQ(m[14], static_cast<float>(-2.0 * 500.0 * 0.01 / 499.99));
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(m[static_cast<std::size_t>(i)], 0.0f) << i;
}

TEST(Camera, DragTurnsTheCameraWithThePointer) {
  struct Case {
    float yaw, pitch;
    int down_x, down_y, move_x, move_y;
    float yaw_after, pitch_after;
  };
  const Case cases[] = {
      {-90, 350, 100, 50, 100, 50, -90, 350},   // a press without a move leaves the view
      {-90, 350, 100, 50, 130, 40, -120, 360},  // right and up
      {10.4f, 0, 0, 0, 0, 0, 10, 0},            // the anchor takes the rounded angle
      {2.5f, 3.5f, 0, 0, 0, 0, 2, 4},           // halves go to the even neighbour
      {-2.5f, -0.5f, 5, 5, 5, 5, -2, 0},
  };
  for (const Case& c : cases) {
    ViewerState v;
    v.view_yaw = c.yaw;
    v.view_pitch = c.pitch;
    DragState drag;
    camera_mouse_down(v, drag, c.down_x, c.down_y);
    EXPECT_FALSE(v.show_mode);
    EXPECT_TRUE(drag.dragging);
    camera_mouse_move(v, drag, c.move_x, c.move_y);
    EXPECT_EQ(v.view_yaw, c.yaw_after);
    EXPECT_EQ(v.view_pitch, c.pitch_after);
    camera_mouse_up(drag);
    camera_mouse_move(v, drag, c.move_x + 50, c.move_y + 50);
    EXPECT_EQ(v.view_yaw, c.yaw_after) << "moves after the release are ignored";
  }
}

TEST(Camera, WheelAndKeypadMoveTheCamera) {
  ViewerState v;
  ASSERT_EQ(v.view_distance, 50.0f);
  camera_wheel(v, 120);
  EXPECT_FLOAT_EQ(v.view_distance, 51.5f);
  camera_wheel(v, -240);
  EXPECT_FLOAT_EQ(v.view_distance, 48.5f);
  camera_keypad_minus(v);
  EXPECT_FLOAT_EQ(v.view_distance, 47.5f);
  camera_keypad_plus(v);
  camera_keypad_plus(v);
  EXPECT_FLOAT_EQ(v.view_distance, 49.5f);
  // The limits hold: the camera never passes through the model.
  for (int i = 0; i < 60; ++i) camera_keypad_minus(v);
  EXPECT_FLOAT_EQ(v.view_distance, v.min_distance);
  for (int i = 0; i < 4000; ++i) camera_wheel(v, 120);
  EXPECT_FLOAT_EQ(v.view_distance, v.max_distance);
}

// A clump whose one geometry (vertices at +-size on each axis) hangs on a
// child frame `offset` units along x from the root.
DffModel model_of(float size, float offset) {
  DffModel m;
  TDFFClump& c = m.clumps.emplace_back();
  TDFFFrame root;
  root.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  TDFFFrame child = root;
  child.parent = 0;
  child.matrix[12] = offset;
  c.frame_list.frames = {root, child};
  TDFFGeometry g;
  for (float d : {-size, size}) {
    g.data.vertices.push_back({d, 0, 0});
    g.data.vertices.push_back({0, d, 0});
    g.data.vertices.push_back({0, 0, d});
  }
  c.geometry_list.geometries.push_back(g);
  c.atomics.push_back(TDFFAtomic{1, 0, 0, 0});
  return m;
}

TEST(Camera, EachModelIsFramedByItsOwnSizeAndTheZoomStaysOutsideIt) {
  struct Case {
    const char* what;
    float size;
    float offset;
    float reach;
  };
  const Case cases[] = {
      {"a weapon", 0.3f, 0.0f, 0.3f},
      {"a car", 2.0f, 0.5f, 2.5f},
      {"a jet", 8.0f, 4.0f, 12.0f},
  };
  for (const Case& c : cases) {
    const DffModel model = model_of(c.size, c.offset);
    EXPECT_FLOAT_EQ(model_reach(model), c.reach) << c.what;
    ViewerState v;
    frame_model(v, &model);
    const float reach_eighths = c.reach * 8;
    // Far enough that the whole model is in the view, near enough that it
    // fills a good part of it.
    EXPECT_GT(v.view_distance, reach_eighths * 2) << c.what;
    EXPECT_LT(v.view_distance, reach_eighths * 3) << c.what;
    EXPECT_GT(v.min_distance, reach_eighths) << c.what;
    EXPECT_LT(v.min_distance, v.view_distance) << c.what;
    EXPECT_GT(v.max_distance, v.view_distance * 4) << c.what;
    // However far the wheel turns towards the user, the camera stops in
    // front of the model.
    for (int i = 0; i < 400; ++i) camera_wheel(v, -120);
    EXPECT_FLOAT_EQ(v.view_distance, v.min_distance) << c.what;
  }

  // A vertex that is not finite (as in some real models) says nothing
  // about the size.
  DffModel broken = model_of(2.0f, 0.0f);
  broken.clumps[0].geometry_list.geometries[0].data.vertices.push_back({INFINITY, 0, 0});
  broken.clumps[0].geometry_list.geometries[0].data.vertices.push_back({0, NAN, 0});
  EXPECT_FLOAT_EQ(model_reach(broken), 2.0f);

  // Nothing to frame: the distance stays, the limits are the defaults.
  ViewerState v;
  v.view_distance = 77;
  v.min_distance = 500;
  frame_model(v, nullptr);
  EXPECT_EQ(v.view_distance, 77);
  EXPECT_EQ(v.min_distance, ViewerState().min_distance);
  const DffModel empty;
  frame_model(v, &empty);
  EXPECT_EQ(v.view_distance, 77);
}

TEST(Camera, CounterCaption) {
  ViewerState v;
  v.triangle_count = 100;
  v.vertex_count = 300;
  EXPECT_EQ(counter_caption(v), "In view - 100 Triangles, 300 Vertices.");
}

}  // namespace
}  // namespace torq::render
