// Scene assembly: one frame of the 3D view on top of the camera transform
// already loaded. The backdrop, then the selected model walked down its
// frame hierarchy in an opaque and a transparent pass, with part rotations,
// animation, view modes, extras, wheels at their dummies, body colours
// replacing the colour keys, and the triangle and vertex counters.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "torq/catalogue/state.h"
#include "torq/core/error.h"
#include "torq/render/backdrop_copy.h"
#include "torq/render/gl_state.h"
#include "torq/render/model_cache.h"
#include "torq/render/viewer_state.h"

namespace torq::render {

// A fault while drawing (a damaged model): it ends the pass it happens in
// and is recorded in the renderer's draw faults.
class SceneError : public Error {
 public:
  using Error::Error;
};

// How geometry reaches GL: one draw call per split from vertex data built
// once per selection, or vertex by vertex in immediate mode (kept as the
// reference the cached path is measured and checked against).
enum class GeometryPath { cached, immediate };

// The colour a split is drawn with, after the colour keys.
std::array<float, 4> split_colour(const TDFFColour& material, const catalogue::CatalogueState& state,
                                  bool remove_shadows);

// Whether the view mode hides a (lower-cased) frame name.
bool hidden_by_view_mode(std::string_view name, std::int32_t view_mode);

// Everything one frame reads.
struct SceneFrame {
  const catalogue::CatalogueState& state;
  ViewerState& viewer;
  std::uint32_t tick_ms = 0;  // system tick count: animation angles
  int width = 0;              // of the drawing area (backdrop)
  int height = 0;
};

class SceneRenderer {
 public:
  static constexpr int kMatrixSlots = 32;
  static constexpr int kMaxWheelPlacements = 10;
  static constexpr int kGenericWheelLimit = 6;

  explicit SceneRenderer(GlState& state) : state_(state), gl_(state.gl()), backdrop_(state) {}
  // Gives back the GL objects kept between frames (the context must be
  // current).
  void release() { backdrop_.release(); }
  const BackdropCopy& backdrop() const { return backdrop_; }

  void set_builtins(const BuiltinTextureNames& builtins) { builtins_ = builtins; }
  // The caches drawn: the selected model and the generic wheel model.
  void set_models(const ModelCache* current, const ModelCache* wheels) {
    current_ = current;
    wheels_ = wheels;
  }
  void set_geometry_path(GeometryPath path) { path_ = path; }
  GeometryPath geometry_path() const { return path_; }

  // Draws one frame into the current context (nothing while a model loads).
  void glDrawmodel(const SceneFrame& frame);

  // The parts of a frame, public for the picture export and for tests.
  void drawframe(const ModelCache& model, std::int32_t n, bool skip_wheel_handling, bool skip_own_matrix);
  void placewheel(std::string_view name);
  void drawgenericwheels();
  void drawdummycube();
  void begin2d();
  void end2d();

  // Wheel placements recorded in the last frame (the dummies' names).
  const std::vector<std::string>& wheel_placements() const { return placement_names_; }

  // What could not be drawn since the models were last set: each fault
  // once ("frame index out of range", "wheel at wheel_lf_dummy: ..."; the
  // same fault in both passes once), in the order first met,
  // at most kMaxDrawFaults. A damaged model draws what it can every frame;
  // the faults let the view say so once instead of hiding them.
  static constexpr std::size_t kMaxDrawFaults = 16;
  const std::vector<std::string>& draw_faults() const { return faults_; }
  void clear_draw_faults() { faults_.clear(); }

 private:
  struct MatrixGuard;
  void draw_backdrop_quad(int width, int height);
  void draw_geometry(const ModelCache& model, std::int32_t g, std::string_view name);
  void draw_split_cached(const GeometryDraw& g, const MeshSplit& split);
  void draw_split_immediate(const GeometryDraw& g, const MeshSplit& split);
  bool fragments_opaque(const MaterialTextures& m, const MeshSplit& split) const;
  void set_blending(bool on);
  void bind_arrays(const GeometryDraw& g);
  void unbind_arrays();
  void save_slot(int slot);
  void load_slot(int slot);
  std::uint32_t rotor_angle() const;  // T, in degrees mod 360
  std::uint32_t wheel_angle() const;  // T div 5, in degrees mod 360
  bool frame_checked(const ModelCache& model, std::int32_t frame) const;
  void record_fault(std::string_view part, const std::exception& fault);

  GlState& state_;
  const GlFunctions& gl_;
  BuiltinTextureNames builtins_;
  const ModelCache* current_ = nullptr;
  const ModelCache* wheels_ = nullptr;
  GeometryPath path_ = GeometryPath::cached;
  BackdropCopy backdrop_;

  // Per frame.
  const SceneFrame* frame_ = nullptr;
  MaterialOptions material_options_;
  bool wheel_instance_ = false;
  bool transparent_pass_ = false;
  bool blending_ = true;  // GL_BLEND and GL_ALPHA_TEST as last set
  int depth_ = 0;         // matrices pushed by drawframe
  std::array<std::array<float, 16>, kMatrixSlots> matrix_slots_{};
  std::vector<std::string> placement_names_;
  std::vector<std::string> faults_;
};

}  // namespace torq::render
