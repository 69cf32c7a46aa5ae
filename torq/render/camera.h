// The camera of the 3D view: projection, the view transform of a frame,
// and what the mouse, the wheel and the numeric keypad do to it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "torq/render/viewer_state.h"

namespace torq {
class DffModel;
}

namespace torq::render {

inline constexpr double kFieldOfView = 45.0;  // degrees, vertical
inline constexpr double kNearPlane = 0.01;
inline constexpr double kFarPlane = 500.0;

// Column-major perspective matrix, as gluPerspective makes it.
std::array<float, 16> perspective_matrix(double fovy_degrees, double aspect, double near_plane, double far_plane);

// A mouse drag turns the camera: the anchor is taken at the button press.
struct DragState {
  bool dragging = false;
  std::int32_t anchor_x = 0;
  std::int32_t anchor_y = 0;
};

// Any button down: show mode ends, dragging starts. The anchor is the
// rounded angle (halves to even) plus the pointer position.
void camera_mouse_down(ViewerState& v, DragState& drag, int x, int y);
// While dragging, yaw and pitch follow the pointer.
void camera_mouse_move(ViewerState& v, const DragState& drag, int x, int y);
void camera_mouse_up(DragState& drag);
// A wheel notch of 120 moves the camera by 1.5 distance units; turning
// towards the user (negative) brings it closer. The wheel and the keypad
// keep the distance between min_distance and max_distance.
void camera_wheel(ViewerState& v, int delta);
// Numeric keypad plus and minus move the camera by one distance unit.
inline constexpr float kKeypadStep = 1.0f;
void camera_keypad_plus(ViewerState& v);
void camera_keypad_minus(ViewerState& v);

// How far the model reaches from its origin (the point the camera turns
// around), in model units: the farthest vertex of every atomic placed by
// its frames (a geometry without vertices counts by its bounding sphere).
// 0 for no model or one without geometry.
float model_reach(const DffModel& model);

// Frames the model by its own size: the distance that shows all of it
// from any side, and the zoom limits around it (the nearest keeps the
// camera outside the model, the farthest leaves it a few pixels large).
// Without a model, or one with nothing to draw, the distance stays and
// the limits are the defaults.
void frame_model(ViewerState& v, const DffModel* model);

// The counter caption of the details window.
std::string counter_caption(const ViewerState& v);

}  // namespace torq::render
