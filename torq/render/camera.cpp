#include "torq/render/camera.h"

#include <cmath>

namespace torq::render {

std::array<float, 16> perspective_matrix(double fovy_degrees, double aspect, double near_plane, double far_plane) {
  const double f = 1.0 / std::tan(fovy_degrees * 3.14159265358979323846 / 360.0);
  const double depth = near_plane - far_plane;
  std::array<float, 16> m{};
  m[0] = static_cast<float>(f / aspect);
  m[5] = static_cast<float>(f);
  m[10] = static_cast<float>((far_plane + near_plane) / depth);
  m[11] = -1.0f;
  m[14] = static_cast<float>(2.0 * far_plane * near_plane / depth);
  return m;
}

namespace {

// Nearest integer, halves to the even neighbour.
std::int32_t round_half_even(float value) {
  const double r = std::nearbyint(static_cast<double>(value));  // default rounding mode: to nearest even
  return static_cast<std::int32_t>(r);
}

}  // namespace

void camera_mouse_down(ViewerState& v, DragState& drag, int x, int y) {
  v.show_mode = false;
  drag.dragging = true;
  drag.anchor_x = round_half_even(v.view_yaw) + x;
  drag.anchor_y = round_half_even(v.view_pitch) + y;
}

void camera_mouse_move(ViewerState& v, const DragState& drag, int x, int y) {
  if (!drag.dragging) return;
  v.view_yaw = static_cast<float>(drag.anchor_x - x);
  v.view_pitch = static_cast<float>(drag.anchor_y - y);
}

void camera_mouse_up(DragState& drag) { drag.dragging = false; }

void camera_wheel(ViewerState& v, int delta) { v.view_distance += static_cast<float>(delta / 80.0); }

void camera_keypad_plus(ViewerState& v) { v.view_distance += kKeypadStep; }
void camera_keypad_minus(ViewerState& v) { v.view_distance -= kKeypadStep; }

std::string counter_caption(const ViewerState& v) {
  return "In view - " + std::to_string(v.triangle_count) + " Triangles, " + std::to_string(v.vertex_count) +
         " Vertices.";
}

}  // namespace torq::render
