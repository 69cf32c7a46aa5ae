/*
 * Builds the projection matrix, turns mouse drags, wheel notches and keypad presses into changes
 * of the ViewerState's yaw, pitch and distance, and fits the camera to a loaded model. A drag
 * needs camera_mouse_down first: it stores an anchor, and each later move sets yaw and pitch to
 * the anchor minus the pointer. The wheel and the keypad share one clamp between min_distance and
 * max_distance. frame_model sets those limits from model_reach, which places each geometry by its
 * frame's accumulated matrix and keeps the farthest finite distance from the origin.
 */
#include "torq/render/camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "torq/formats/dff_reader.h"

namespace torq::render {

std::array<float, 16> perspective_matrix(double fovy_degrees, double aspect, double near_plane, double far_plane) {
  // f is the cotangent of half the vertical angle, since fovy/360*pi is half the angle in radians.
  // For 45 degrees, tan(22.5°) = 0.4142, so f ≈ 2.414.
  const double f = 1.0 / std::tan(fovy_degrees * 3.14159265358979323846 / 360.0);
  // depth is negative when near < far. For near 0.01 and far 500, depth = -499.99, so m[10] ≈
  // -1.00004 and m[14] ≈ -0.02.
  const double depth = near_plane - far_plane;
  std::array<float, 16> m{};
  m[0] = static_cast<float>(f / aspect);
  m[5] = static_cast<float>(f);
  m[10] = static_cast<float>((far_plane + near_plane) / depth);
  // In column-major order this is row 3, column 2, which copies -z into w for the perspective
  // divide.
  m[11] = -1.0f;
  m[14] = static_cast<float>(2.0 * far_plane * near_plane / depth);
  return m;
}

namespace {

// Nearest integer, halves to the even neighbour.
std::int32_t round_half_even(float value) {
  // Examples: 2.5 gives 2, 3.5 gives 4.
  const double r = std::nearbyint(static_cast<double>(value));  // default rounding mode: to nearest even
  return static_cast<std::int32_t>(r);
}

}  // namespace

void camera_mouse_down(ViewerState& v, DragState& drag, int x, int y) {
  v.show_mode = false;
  drag.dragging = true;
  // Storing angle plus pointer lets a move compute yaw as the start angle minus the pointer's
  // travel. For yaw 12.5 (rounded to 12) and x = 100, the anchor is 112; a move to x = 110 gives
  // yaw 2.
  drag.anchor_x = round_half_even(v.view_yaw) + x;
  drag.anchor_y = round_half_even(v.view_pitch) + y;
}

void camera_mouse_move(ViewerState& v, const DragState& drag, int x, int y) {
  // Moves before a button press, or after the release, leave the angles alone.
  if (!drag.dragging) return;
  v.view_yaw = static_cast<float>(drag.anchor_x - x);
  v.view_pitch = static_cast<float>(drag.anchor_y - y);
}

void camera_mouse_up(DragState& drag) { drag.dragging = false; }

namespace {

void move_camera(ViewerState& v, float by) {
  // The upper bound is at least min_distance, so std::clamp never receives hi < lo. For min 10 and
  // max 5, the distance is pinned to 10.
  v.view_distance = std::clamp(v.view_distance + by, v.min_distance, std::max(v.min_distance, v.max_distance));
}

// Column-major 4 x 4 product a * b.
std::array<float, 16> multiply(const std::array<float, 16>& a, const std::array<float, 16>& b) {
  std::array<float, 16> m{};
  // Element (r, c) is stored at c*4 + r and is the sum over k of a(r, k) * b(k, c).
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += a[static_cast<std::size_t>(k * 4 + r)] * b[static_cast<std::size_t>(c * 4 + k)];
      m[static_cast<std::size_t>(c * 4 + r)] = sum;
    }
  }
  return m;
}

// Transforms the point with w = 1, so the translation in m[12..14] applies, and returns its
// distance from the origin. The fourth row is not used.
float length_at(const std::array<float, 16>& m, float x, float y, float z) {
  const float wx = m[0] * x + m[4] * y + m[8] * z + m[12];
  const float wy = m[1] * x + m[5] * y + m[9] * z + m[13];
  const float wz = m[2] * x + m[6] * y + m[10] * z + m[14];
  return std::sqrt(wx * wx + wy * wy + wz * wz);
}

// Each frame's place in the model: its matrix after its parents'. A parent
// that is not an earlier frame (or a loop) counts as none.
std::vector<std::array<float, 16>> frame_places(const TDFFFrameList& list) {
  std::vector<std::array<float, 16>> places(list.frames.size());
  for (std::size_t i = 0; i < list.frames.size(); ++i) {
    const TDFFFrame& f = list.frames[i];
    std::array<float, 16> local = f.matrix;
    // A frame read without a matrix (all zero) stands where its parent is.
    if (std::all_of(local.begin(), local.end(), [](float x) { return x == 0.0f; })) {
      local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
    // Only an earlier index counts as a parent, because its place is already computed. A negative,
    // self or later index makes the frame a root, which also rules out loops.
    const bool has_parent = f.parent >= 0 && static_cast<std::size_t>(f.parent) < i;
    // Parent times local: the frame's own matrix applies first, then its parent's.
    places[i] = has_parent ? multiply(places[static_cast<std::size_t>(f.parent)], local) : local;
  }
  return places;
}

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// Example: delta -240 moves the distance by -3.0.
void camera_wheel(ViewerState& v, int delta) { move_camera(v, static_cast<float>(delta / 80.0)); }

void camera_keypad_plus(ViewerState& v) { move_camera(v, kKeypadStep); }
void camera_keypad_minus(ViewerState& v) { move_camera(v, -kKeypadStep); }

float model_reach(const DffModel& model) {
  // Starting at 0 means an empty model, or one whose values are all non-finite, yields 0.
  float reach = 0;
  for (const TDFFClump& clump : model.clumps) {
    const auto places = frame_places(clump.frame_list);
    const auto& geometries = clump.geometry_list.geometries;
    // A value that is not finite (a broken matrix or vertex) says nothing
    // about the size and is passed over.
    const auto take = [&reach](float length) {
      if (std::isfinite(length)) reach = std::max(reach, length);
    };
    const auto measure = [&](const std::array<float, 16>& place, const TDFFGeometry& g) {
      if (!g.data.vertices.empty()) {
        for (const TDFFVector& p : g.data.vertices) take(length_at(place, p.x, p.y, p.z));
      } else {
        const auto& s = g.data.bounding_sphere;
        // The bounding sphere's centre is placed by the frame and its radius added, so the whole
        // sphere counts.
        take(length_at(place, s[0], s[1], s[2]) + std::abs(s[3]));
      }
    };
    // A clump without atomics has each of its geometries measured unplaced, at the identity.
    if (clump.atomics.empty()) {
      std::array<float, 16> identity{};
      std::copy(std::begin(kIdentity), std::end(kIdentity), identity.begin());
      for (const TDFFGeometry& g : geometries) measure(identity, g);
    }
    for (const TDFFAtomic& atomic : clump.atomics) {
      // An atomic whose geometry index is out of range is skipped; an out-of-range frame index
      // leaves the identity in place.
      if (atomic.geometry < 0 || static_cast<std::size_t>(atomic.geometry) >= geometries.size()) continue;
      std::array<float, 16> place{};
      std::copy(std::begin(kIdentity), std::end(kIdentity), place.begin());
      if (atomic.frame >= 0 && static_cast<std::size_t>(atomic.frame) < places.size())
        place = places[static_cast<std::size_t>(atomic.frame)];
      measure(place, geometries[static_cast<std::size_t>(atomic.geometry)]);
    }
  }
  return reach;
}

void frame_model(ViewerState& v, const DffModel* model) {
  // The limits are reset before the early return, so a model without reach does not keep the
  // previous model's limits.
  const ViewerState defaults;
  v.min_distance = defaults.min_distance;
  v.max_distance = defaults.max_distance;
  const float reach = model != nullptr ? model_reach(*model) : 0.0f;
  if (reach <= 0.0f) return;
  // A sphere of that radius fills about the height of the view; distances
  // are counted in eighths of a unit.
  const double half_angle = kFieldOfView * 3.14159265358979323846 / 360.0;
  // For reach 1: sin(22.5°) = 0.3827, fitting = 2.221 and view_distance = 17.77. min_distance =
  // (1.05 + 0.02) * 8 = 8.56, and max_distance = min(142.1, 2000) = 142.1.
  const double fitting = reach / std::sin(half_angle) * 0.85;
  v.view_distance = static_cast<float>(fitting * 8.0);
  v.min_distance = static_cast<float>((reach * 1.05 + kNearPlane * 2) * 8.0);
  v.max_distance = static_cast<float>(std::min(fitting * 8.0 * 8.0, kFarPlane * 8.0 * 0.5));
  // For reach 200, view_distance is 3554 but the far-plane cap gives 2000, so the maximum is
  // raised to 3554.
  v.max_distance = std::max(v.max_distance, v.view_distance);
}

// Example: 12 triangles and 36 vertices give "In view - 12 Triangles, 36 Vertices.".
std::string counter_caption(const ViewerState& v) {
  return "In view - " + std::to_string(v.triangle_count) + " Triangles, " + std::to_string(v.vertex_count) +
         " Vertices.";
}

}  // namespace torq::render
