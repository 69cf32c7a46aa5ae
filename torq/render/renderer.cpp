/*
 * Drives the viewer's GL drawing. It loads the entry points, keeps uploaded texture dictionaries
 * and model caches in step with the catalogue, and draws either to the current framebuffer or to
 * an off-screen picture. catalogue_changed and selection_changed upload dictionaries first and
 * rebuild caches after, so lookups see the new texture objects. release frees every GL object once
 * and needs the context current, like the buffer functions it calls.
 */
#include "torq/render/renderer.h"

#include "torq/render/builtin_textures.h"
#include "torq/render/camera.h"
#include "torq/render/texture_alpha.h"

namespace torq::render {

namespace {

std::string join(const std::vector<std::string>& names) {
  std::string out;
  // A comma-separated list; empty input gives an empty string.
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// A framebuffer object with a colour and a depth renderbuffer, bound while
// it lives.
class OffscreenTarget {
 public:
  // `restore` is the framebuffer rebound on destruction, so drawing goes back to the caller's
  // target.
  OffscreenTarget(const GlFunctions& gl, int width, int height, GLuint restore) : gl_(gl), restore_(restore) {
    gl_.glGenFramebuffers(1, &framebuffer_);
    gl_.glGenRenderbuffers(2, renderbuffers_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
    // Completeness is only recorded here; the caller must check complete() before drawing.
    complete_ = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~OffscreenTarget() {
    // Rebinding first means deleting the framebuffer does not leave the default framebuffer bound
    // in place of the caller's.
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, restore_);
    gl_.glDeleteRenderbuffers(2, renderbuffers_);
    gl_.glDeleteFramebuffers(1, &framebuffer_);
  }
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;
  bool complete() const { return complete_; }

 private:
  const GlFunctions& gl_;
  GLuint restore_;
  GLuint framebuffer_ = 0;
  GLuint renderbuffers_[2] = {0, 0};
  bool complete_ = false;
};

}  // namespace

ModelRenderer::ModelRenderer(const GlProcLoader& loader) {
  // load returns the names of missing functions. Any missing function stops construction before
  // any state object exists.
  const auto missing = gl_.load(loader);
  if (!missing.empty()) throw RenderError("the OpenGL context lacks " + join(missing));
  state_ = std::make_unique<GlState>(gl_);
  scene_ = std::make_unique<SceneRenderer>(*state_);
  state_->initglstate();
  set_projection(width_, height_);
  state_->probeglextensions();
  builtins_ = create_builtin_textures(gl_);
  scene_->set_builtins(builtins_);
  // The scene keeps pointers to current_ and wheels_. Rebuilds therefore assign into these
  // members, which must stay at fixed addresses.
  scene_->set_models(&current_, &wheels_);
}

ModelRenderer::~ModelRenderer() { release(); }

void ModelRenderer::release() {
  // released_ makes release run once, so an explicit call followed by the destructor frees nothing
  // twice.
  if (released_) return;
  released_ = true;
  release_buffers(*state_, current_);
  release_buffers(*state_, wheels_);
  release_dictionary(current_txd_);
  release_dictionary(wheels_txd_);
  release_dictionary(vehicle_txd_);
  release_builtin_textures(gl_, builtins_);
  scene_->release();
  current_ = {};
  wheels_ = {};
}

void ModelRenderer::upload(DictionaryTextures& slot, const TextureDictionary* txd) {
  // Any previous upload in this slot is freed first; a null dictionary leaves the slot empty.
  release_dictionary(slot);
  if (!txd) return;
  GlTextureUploader uploader(*state_);
  // uploaded_from is the pointer that lookup matches to find this slot's objects.
  slot.uploaded_from = txd;
  slot.objects = upload_textures(*txd, uploader);
  // One flag per texture, in the dictionary's texture order, matching `objects`.
  for (const TTexture& t : txd->textures) slot.opaque.push_back(texture_fully_opaque(t.image) ? 1 : 0);
  gl_.glBindTexture(GL_TEXTURE_2D, 0);
}

void ModelRenderer::release_dictionary(DictionaryTextures& slot) {
  if (!slot.objects.empty()) gl_.glDeleteTextures(static_cast<GLsizei>(slot.objects.size()), slot.objects.data());
  // The reset also clears uploaded_from, so lookups stop finding this slot.
  slot = {};
}

TextureLookup ModelRenderer::lookup(const TextureDictionary* txd) const {
  TextureLookup l;
  l.txd = txd;
  if (!txd) return l;
  // Matches by pointer. When several slots hold the same dictionary the last match wins. A
  // dictionary that was never uploaded yields a lookup with no objects.
  for (const DictionaryTextures* d : {&current_txd_, &wheels_txd_, &vehicle_txd_})
    if (d->uploaded_from == txd) {
      l.objects = d->objects;
      l.opaque = d->opaque;
    }
  return l;
}

void ModelRenderer::rebuild_model(ModelCache& cache, const DffModel* model, const TextureLookup& active,
                                  const TextureLookup& vehicle) {
  // The old buffers go first; overwriting the cache would otherwise lose their ids.
  release_buffers(*state_, cache);
  cache = build_model_cache(model, active, vehicle);
  upload_buffers(*state_, cache);
}

void ModelRenderer::catalogue_changed(const catalogue::CatalogueState& state) {
  // Uploads come before the lookups because lookup reads the slots' objects.
  upload(wheels_txd_, state.catalogue.wheels_txd.get());
  upload(vehicle_txd_, state.catalogue.vehicle_txd.get());
  const TextureLookup vehicle = lookup(state.catalogue.vehicle_txd.get());
  rebuild_model(wheels_, state.catalogue.wheels_dff.get(), lookup(state.catalogue.wheels_txd.get()), vehicle);
  // current_ is rebuilt as well, because the vehicle texture objects it refers to were just
  // replaced.
  rebuild_model(current_, state.selection.current_dff.get(), lookup(state.selection.active_txd), vehicle);
  scene_->clear_draw_faults();
}

void ModelRenderer::selection_changed(const catalogue::CatalogueState& state) {
  upload(current_txd_, state.selection.current_txd.get());
  // Only current_ changes; wheels_ keeps the textures it resolved at the last catalogue change.
  rebuild_model(current_, state.selection.current_dff.get(), lookup(state.selection.active_txd),
                lookup(state.catalogue.vehicle_txd.get()));
  scene_->clear_draw_faults();
}

void ModelRenderer::set_projection(int width, int height) {
  gl_.glViewport(0, 0, width, height);
  gl_.glMatrixMode(GL_PROJECTION);
  gl_.glLoadIdentity();
  // A zero height falls back to an aspect of 1.
  const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
  const auto m = perspective_matrix(kFieldOfView, aspect, kNearPlane, kFarPlane);
  gl_.glMultMatrixf(m.data());
  gl_.glMatrixMode(GL_MODELVIEW);
}

void ModelRenderer::resize(int width, int height) {
  // Sizes are clamped to at least 1.
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
  set_projection(width_, height_);
}

void ModelRenderer::apply_camera(ViewerState& v, bool show_mode_turn) {
  gl_.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl_.glLoadIdentity();
  // The viewing distance is scaled down by 8, and the x axis is mirrored.
  gl_.glTranslatef(0, 0, -(v.view_distance / 8));
  gl_.glScalef(-1, 1, 1);
  // In show mode each call turns the view by 1 degree, so the turning speed follows the frame
  // rate. Pictures pass false so they do not turn it.
  if (show_mode_turn && v.show_mode) v.view_yaw += 1.0f;
  gl_.glRotatef(-v.view_pitch, 1, 0, 0);
  gl_.glRotatef(v.view_yaw, 0, 1, 0);
  gl_.glMatrixMode(GL_MODELVIEW);
  gl_.glEnable(GL_TEXTURE_2D);
}

void ModelRenderer::draw_scene(const catalogue::CatalogueState& state, ViewerState& viewer, std::uint32_t tick_ms,
                               int width, int height) {
  const SceneFrame frame{state, viewer, tick_ms, width, height};
  scene_->glDrawmodel(frame);
}

void ModelRenderer::draw_frame(const catalogue::CatalogueState& state, ViewerState& viewer, std::uint32_t tick_ms,
                               bool show_mode_turn) {
  apply_camera(viewer, show_mode_turn);
  draw_scene(state, viewer, tick_ms, width_, height_);
}

RgbImage ModelRenderer::render_picture(const catalogue::CatalogueState& state, ViewerState& viewer,
                                       std::uint32_t tick_ms, int width, int height,
                                       std::uint32_t restore_framebuffer) {
  if (!caps().framebuffers) throw RenderError("the OpenGL context cannot draw off screen (no framebuffer objects)");
  if (width <= 0 || height <= 0) throw RenderError("the picture size must be positive");
  // Four bytes per pixel, matching the GL_RGBA read below.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  {
    // However the drawing ends, the drawing area's viewport and projection
    // come back (after the target has rebound the framebuffer).
    struct RestoreProjection {
      ModelRenderer& renderer;
      ~RestoreProjection() { renderer.set_projection(renderer.width_, renderer.height_); }
    } const restore{*this};
    const OffscreenTarget target(gl_, width, height, restore_framebuffer);
    if (!target.complete()) throw RenderError("the off-screen framebuffer of the picture is incomplete");
    set_projection(width, height);
    apply_camera(viewer, false);
    draw_scene(state, viewer, tick_ms, width, height);
    // An alignment of 1 keeps rows tightly packed, matching the width*4 row size of `rows`.
    gl_.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  }
  // glReadPixels gives the bottom row first, which image_from_gl_rows flips upright.
  return image_from_gl_rows(width, height, rows);
}

}  // namespace torq::render
