// The drawing of the 3D view in one object: GL function table, GL state,
// built-in textures, the uploaded dictionaries and the selected and wheel
// models' vertex data, the frame of the render loop and the picture
// export. Every call needs the renderer's GL context current; it is the
// same for a Qt widget, an OSMesa context and tests.
#pragma once

#include <cstdint>
#include <memory>

#include "torq/catalogue/state.h"
#include "torq/render/gl_functions.h"
#include "torq/render/gl_state.h"
#include "torq/render/image.h"
#include "torq/render/model_cache.h"
#include "torq/render/scene.h"
#include "torq/render/texture_sets.h"
#include "torq/render/viewer_state.h"

namespace torq::render {

inline constexpr int kPictureWidth = 1024;
inline constexpr int kPictureHeight = 768;

class ModelRenderer {
 public:
  // Fills the function table from the current context, sets the GL state,
  // probes the extensions and creates the built-in textures. Throws
  // RenderError when core entry points are missing.
  explicit ModelRenderer(const GlProcLoader& loader);
  // Releases what release() has not (the context must still be current).
  ~ModelRenderer();
  ModelRenderer(const ModelRenderer&) = delete;
  ModelRenderer& operator=(const ModelRenderer&) = delete;

  // Gives back every GPU object (before the context goes away).
  void release();

  // Viewport and projection for a drawing area of that size.
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // After a catalogue load: the generic wheel model and the wheel and
  // vehicle dictionaries go up again, and the selected model is taken
  // again (its materials may fall back to the new vehicle dictionary).
  void catalogue_changed(const catalogue::CatalogueState& state);
  // After a selection: the selected model and its dictionary go up. Until
  // then the previous selection's copies are drawn; the renderer never
  // reads a model or dictionary outside these two calls.
  void selection_changed(const catalogue::CatalogueState& state);

  // One frame of the render loop into the current framebuffer: clear, the
  // camera, the show-mode turn (one degree) when asked, the scene.
  void draw_frame(const catalogue::CatalogueState& state, ViewerState& viewer, std::uint32_t tick_ms,
                  bool show_mode_turn = true);
  // The picture export: one frame of width x height through an off-screen
  // framebuffer, without the show-mode turn. Afterwards `restore_framebuffer`
  // is bound again and the viewport and projection of resize() restored.
  RgbImage render_picture(const catalogue::CatalogueState& state, ViewerState& viewer, std::uint32_t tick_ms,
                          int width = kPictureWidth, int height = kPictureHeight,
                          std::uint32_t restore_framebuffer = 0);

  const GlFunctions& gl() const { return gl_; }
  const GlCapabilities& caps() const { return state_->caps(); }
  GlState& gl_state() { return *state_; }
  SceneRenderer& scene() { return *scene_; }
  const BuiltinTextureNames& builtins() const { return builtins_; }
  const ModelCache& current_model() const { return current_; }
  const ModelCache& wheel_model() const { return wheels_; }
  const DictionaryTextures& current_textures() const { return current_txd_; }

 private:
  void upload(DictionaryTextures& slot, const TextureDictionary* txd);
  void release_dictionary(DictionaryTextures& slot);
  void rebuild_model(ModelCache& cache, const DffModel* model, const TextureLookup& active,
                     const TextureLookup& vehicle);
  // The uploaded objects of a live dictionary (none when it was not uploaded).
  TextureLookup lookup(const TextureDictionary* txd) const;
  void set_projection(int width, int height);
  void apply_camera(ViewerState& viewer, bool show_mode_turn);
  void draw_scene(const catalogue::CatalogueState& state, ViewerState& viewer, std::uint32_t tick_ms, int width,
                  int height);

  GlFunctions gl_;
  std::unique_ptr<GlState> state_;
  std::unique_ptr<SceneRenderer> scene_;
  BuiltinTextureNames builtins_;
  DictionaryTextures current_txd_;
  DictionaryTextures wheels_txd_;
  DictionaryTextures vehicle_txd_;
  ModelCache current_;
  ModelCache wheels_;
  int width_ = 1;
  int height_ = 1;
  bool released_ = false;
};

}  // namespace torq::render
