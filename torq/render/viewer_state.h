// The viewer's own state: view options, camera, counters, and the options
// of the model details window that the drawing reads at every frame. A
// plain struct: the window layer holds one, the details window writes its
// options into it, the drawing reads it (and writes the counters and the
// show-mode turn).
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace torq::render {

// The view modes of the four buttons under the view.
inline constexpr std::int32_t kViewNormal = 0;
inline constexpr std::int32_t kViewLowDetail = 1;
inline constexpr std::int32_t kViewDamaged = 2;

// Opening angles in degrees: the sliders of the details window.
struct PartSliders {
  int lf = 0;      // door_lf, 0 to 80
  int lr = 0;      // door_lr, 0 to 80
  int rf = 0;      // door_rf, 0 to 80
  int rr = 0;      // door_rr, 0 to 80
  int bonnet = 0;  // 0 to 70
  int boot = 0;    // 0 to 80
  int misc_a = 0;  // -15 to 30
  int misc_b = 0;  // -180 to 180
};

// The details window's controls that the drawing reads directly.
struct DetailsOptions {
  bool btn_lights = false;       // "Lights texture ON"
  bool box_dummies = false;      // "Show dummies"
  bool box_reflections = false;  // "Show reflection maps"
  bool uvmap2 = false;           // "Show UV map #2"
  bool owntex = true;            // "And use better texture"
  PartSliders sliders;
  // Checked entries of the extras list (lower-cased frame names); an extra
  // is drawn only while its entry is checked.
  std::set<std::string> checked_extras;
  // Frames of the selected model (clump 0, by index) whose node in the
  // hierarchy tree is unchecked: each is hidden with everything below it.
  std::set<std::int32_t> unchecked_frames;
};

struct ViewerState {
  std::int32_t view_mode = kViewNormal;
  bool wireframe = false;
  bool animate = false;   // spin rotors, propellers, wheels, chainsets, pedals
  bool show_mode = true;  // the model turns one degree per drawn frame, wheels spin
  bool remove_shadows = false;

  // Camera, in degrees and eighths of a model unit.
  float view_yaw = -90.0f;
  float view_pitch = 350.0f;
  float view_distance = 50.0f;
  // How close and how far the wheel and the keypad may take the camera
  // (set with the distance when a model is framed): closer than the
  // nearest limit the camera would be inside the model.
  float min_distance = 1.0f;
  float max_distance = 3000.0f;

  // Counters of the last drawn frame.
  std::int32_t triangle_count = 0;
  std::int32_t vertex_count = 0;

  DetailsOptions details;
};

}  // namespace torq::render
