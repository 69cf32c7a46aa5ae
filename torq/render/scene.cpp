#include "torq/render/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>

#include "torq/core/text.h"
#include "torq/gamedata/textparser.h"

namespace torq::render {

namespace {

// An attribute's address: inside client memory, or an offset into the bound
// buffer object when `base` is null.
const void* at_offset(const std::uint8_t* base, std::size_t offset) {
  return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(base) + offset);
}

bool contains(std::string_view name, std::string_view part) { return name.find(part) != std::string_view::npos; }

// Contained anywhere except at the very start of the name.
bool contains_after_start(std::string_view name, std::string_view part) {
  return name.size() > 1 && name.find(part, 1) != std::string_view::npos;
}

bool is_key(const TDFFColour& c, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return c[0] == r && c[1] == g && c[2] == b;
}

std::array<float, 4> body_colour(std::uint32_t c) {
  return {static_cast<float>(catalogue::colour_red(c)) / 255.0f,
          static_cast<float>(catalogue::colour_green(c)) / 255.0f,
          static_cast<float>(catalogue::colour_blue(c)) / 255.0f, 1.0f};
}

}  // namespace

std::array<float, 4> split_colour(const TDFFColour& m, const catalogue::CatalogueState& state, bool remove_shadows) {
  if (is_key(m, 60, 255, 0) && m[3] == 255) return body_colour(state.selection.colours.primary);
  if (is_key(m, 255, 0, 175) && m[3] == 255) return body_colour(state.selection.colours.secondary);
  if (is_key(m, 0, 255, 255)) return body_colour(state.selection.colours.third);
  if (is_key(m, 255, 175, 0) || is_key(m, 0, 255, 200) || is_key(m, 185, 255, 200) || is_key(m, 255, 0, 175))
    return {1.0f, 1.0f, 1.0f, 1.0f};
  if (remove_shadows && is_key(m, 0, 0, 0) && m[3] == 128) return {1.0f, 1.0f, 1.0f, 0.0f};
  return {static_cast<float>(m[0]) / 255.0f, static_cast<float>(m[1]) / 255.0f, static_cast<float>(m[2]) / 255.0f,
          static_cast<float>(m[3]) / 255.0f};
}

bool hidden_by_view_mode(std::string_view name, std::int32_t view_mode) {
  const bool lo = contains_after_start(name, "_lo");
  const bool vlo = contains_after_start(name, "_vlo");
  const bool dam = contains_after_start(name, "_dam");
  const bool ok = contains_after_start(name, "_ok");
  switch (view_mode) {
    case kViewNormal:
      return lo || vlo || dam;
    case kViewLowDetail:
      return ok || dam;
    case kViewDamaged:
      return ok || lo || vlo;
    default:
      return false;
  }
}

// Ends a frame whatever happens inside it: pops its matrix, switches
// texturing off on unit 1 and makes unit 0 active again.
struct SceneRenderer::MatrixGuard {
  SceneRenderer& scene;
  ~MatrixGuard() {
    scene.gl_.glPopMatrix();
    --scene.depth_;
    if (scene.state_.active_texture(1)) {
      scene.gl_.glDisable(GL_TEXTURE_2D);
      scene.state_.active_texture(0);
    }
  }
};

void SceneRenderer::save_slot(int slot) { gl_.glGetFloatv(GL_MODELVIEW_MATRIX, matrix_slots_[slot].data()); }

void SceneRenderer::load_slot(int slot) { gl_.glLoadMatrixf(matrix_slots_[slot].data()); }

// Angles grow with the tick count; taking them modulo 360 keeps the
// rotation exact however long the system has been running.
std::uint32_t SceneRenderer::rotor_angle() const { return frame_->tick_ms % 360u; }
std::uint32_t SceneRenderer::wheel_angle() const { return (frame_->tick_ms / 5u) % 360u; }

bool SceneRenderer::frame_checked(const ModelCache& model, std::int32_t frame) const {
  // Only the selected model has a hierarchy tree; frames without a node
  // count as checked.
  if (&model != current_) return true;
  return frame_->viewer.details.unchecked_frames.count(frame) == 0;
}

void SceneRenderer::glDrawmodel(const SceneFrame& frame) {
  const catalogue::CatalogueState& s = frame.state;
  ViewerState& v = frame.viewer;
  if (s.selection.model_loading) return;
  frame_ = &frame;
  gl_.glColor4f(1, 1, 1, 1);
  v.triangle_count = 0;
  v.vertex_count = 0;
  material_options_ =
      MaterialOptions{v.details.btn_lights, v.details.box_reflections, v.details.uvmap2,
                      v.details.owntex,     s.catalogue.game_kind,     s.catalogue.vehicle_txd != nullptr};

  // Backdrop over the whole drawing area. The last split of the previous
  // frame may have left a reflection or specular map on units 1 to 3;
  // the backdrop shows its own texture only.
  for (int unit = 1; unit < 4; ++unit)
    if (state_.active_texture(unit)) gl_.glDisable(GL_TEXTURE_2D);
  state_.active_texture(0);
  gl_.glDisable(GL_LIGHTING);
  gl_.glDisable(GL_TEXTURE_GEN_S);
  gl_.glDisable(GL_TEXTURE_GEN_T);
  gl_.glDepthMask(GL_FALSE);
  gl_.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const auto quad = [&] { draw_backdrop_quad(frame.width, frame.height); };
  if (path_ == GeometryPath::immediate) {
    // The reference frame: the quad with whatever the previous frame left
    // on (blending, the alpha test, the depth test), every frame.
    quad();
  } else {
    // The backdrop is opaque and lies behind everything: blending, the
    // alpha test and the depth test would not change a pixel of it, only
    // cost time. Its pixels are kept between frames and copied back.
    gl_.glDisable(GL_BLEND);
    gl_.glDisable(GL_ALPHA_TEST);
    gl_.glDisable(GL_DEPTH_TEST);
    backdrop_.draw(frame.width, frame.height, quad);
  }
  gl_.glEnable(GL_DEPTH_TEST);
  gl_.glDepthMask(GL_TRUE);

  gl_.glPolygonMode(GL_FRONT_AND_BACK, v.wireframe ? GL_LINE : GL_FILL);
  // Model axes: the games' z points up.
  gl_.glScalef(-1, 1, 1);
  gl_.glRotatef(90, 0, 0, 1);
  gl_.glRotatef(90, 0, 1, 0);
  gl_.glEnable(GL_ALPHA_TEST);
  gl_.glAlphaFunc(GL_GREATER, 0);
  gl_.glEnable(GL_BLEND);
  gl_.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl_.glEnable(GL_LIGHTING);
  blending_ = true;

  placement_names_.clear();
  depth_ = 0;
  wheel_instance_ = false;
  const bool has_root = current_ && !current_->empty() && current_->root >= 0;

  transparent_pass_ = false;
  if (has_root) {
    try {
      drawframe(*current_, current_->root, false, true);
    } catch (const std::exception& e) {
      // A damaged model: the pass ends, what was drawn stays.
      record_fault({}, e);
    }
  }
  wheel_instance_ = true;
  if (s.catalogue.game_kind < 2 && !s.selection.facts.is_heli) {
    try {
      drawgenericwheels();
    } catch (const std::exception& e) {
      record_fault("generic wheels", e);
    }
  }
  wheel_instance_ = false;
  transparent_pass_ = true;
  if (has_root) {
    try {
      drawframe(*current_, current_->root, true, true);
    } catch (const std::exception& e) {
      record_fault({}, e);
    }
  }
  gl_.glFlush();
}

void SceneRenderer::record_fault(std::string_view part, const std::exception& fault) {
  if (faults_.size() >= kMaxDrawFaults) return;
  std::string text(part);
  if (!text.empty()) text += ": ";
  text += fault.what();
  if (std::find(faults_.begin(), faults_.end(), text) == faults_.end()) faults_.push_back(std::move(text));
}

void SceneRenderer::draw_backdrop_quad(int width, int height) {
  begin2d();
  gl_.glBindTexture(GL_TEXTURE_2D, builtins_.backdrop_tex);
  const auto w = static_cast<GLfloat>(width);
  const auto h = static_cast<GLfloat>(height);
  gl_.glBegin(GL_QUADS);
  gl_.glTexCoord2f(0, 1);
  gl_.glVertex3f(w, h, 0);
  gl_.glTexCoord2f(1, 1);
  gl_.glVertex3f(0, h, 0);
  gl_.glTexCoord2f(1, 0);
  gl_.glVertex3f(0, 0, 0);
  gl_.glTexCoord2f(0, 0);
  gl_.glVertex3f(w, 0, 0);
  gl_.glEnd();
  end2d();
}

void SceneRenderer::drawframe(const ModelCache& model, std::int32_t n, bool skip_wheel_handling, bool skip_own_matrix) {
  if (n < 0 || static_cast<std::size_t>(n) >= model.frames.size()) throw SceneError("frame index out of range");
  // The base matrix, this frame's and a dummy cube's must fit on the stack.
  if (depth_ + 3 > state_.caps().max_modelview_depth) throw SceneError("frame hierarchy deeper than the matrix stack");
  const catalogue::CatalogueState& s = frame_->state;
  const ViewerState& v = frame_->viewer;
  gl_.glMatrixMode(GL_MODELVIEW);
  gl_.glEnable(GL_TEXTURE_2D);
  gl_.glPushMatrix();
  ++depth_;
  const MatrixGuard guard{*this};
  gl_.glColor4f(1, 1, 1, 1);

  const FrameNode& node = model.frames[static_cast<std::size_t>(n)];
  if (!skip_own_matrix) gl_.glMultMatrixf(node.matrix.data());
  const std::string& name = node.name;

  if (!skip_wheel_handling && contains(name, "wheel_")) {
    save_slot(0);
    if (!s.catalogue.has_vehicle_txd)
      gl_.glScalef(s.selection.facts.wheel_scale, s.selection.facts.wheel_scale, s.selection.facts.wheel_scale);
    try {
      placewheel(name);
    } catch (const std::exception& e) {
      record_fault("wheel at " + name, e);
    }
    load_slot(0);
  }

  if (node.geometry < -1) throw SceneError("atomic with a negative geometry index");
  if (node.geometry >= 0 && static_cast<std::size_t>(node.geometry) < model.geometries.size())
    draw_geometry(model, node.geometry, name);

  for (const std::int32_t child : node.children) {
    if (!frame_checked(model, child)) continue;
    const FrameNode& c = model.frames[static_cast<std::size_t>(child)];
    if (v.details.box_dummies) {
      gl_.glDisable(GL_TEXTURE_2D);
      gl_.glColor3f(1, 0, 0);
      gl_.glPushMatrix();
      gl_.glTranslatef(c.position[0], c.position[1], c.position[2]);
      drawdummycube();
      gl_.glPopMatrix();
    }
    bool visible = true;
    if (c.name == "wheel" || c.name == "wheel2") visible = wheel_instance_;
    if (hidden_by_view_mode(c.name, v.view_mode)) visible = false;
    if (contains(c.name, "extra")) visible = v.details.checked_extras.count(c.name) != 0;
    if (visible) drawframe(model, child, false, false);
  }
}

void SceneRenderer::draw_geometry(const ModelCache& model, std::int32_t g, std::string_view name) {
  const catalogue::CatalogueState& s = frame_->state;
  ViewerState& v = frame_->viewer;
  const GeometryDraw& geometry = model.geometries[static_cast<std::size_t>(g)];

  if (s.selection.facts.wheel_model_id == 249 && contains(name, "wheel") && !wheel_instance_ &&
      !s.catalogue.has_vehicle_txd)
    gl_.glScalef(s.selection.facts.wheel_scale, s.selection.facts.wheel_scale, s.selection.facts.wheel_scale);

  // Doors, bonnet, boot and the spare parts open by the sliders.
  const PartSliders& p = v.details.sliders;
  if (contains(name, "door_lf")) {
    if (s.selection.facts.is_plane)
      gl_.glRotatef(static_cast<float>(p.lf), 0, 1, 0);
    else
      gl_.glRotatef(-static_cast<float>(p.lf), 0, 0, 1);
  }
  if (contains(name, "door_lr")) gl_.glRotatef(-static_cast<float>(p.lr), 0, 0, 1);
  if (contains(name, "door_rr")) gl_.glRotatef(static_cast<float>(p.rr), 0, 0, 1);
  if (contains(name, "door_rf")) gl_.glRotatef(static_cast<float>(p.rf), 0, 0, 1);
  if (contains(name, "bonnet")) {
    const auto a = static_cast<float>(std::abs(p.bonnet));
    gl_.glRotatef(s.selection.facts.bonnet_flag ? -a : a, 1, 0, 0);
  }
  if (contains(name, "boot")) {
    const auto a = static_cast<float>(std::abs(p.boot));
    gl_.glRotatef(s.selection.facts.boot_flag ? -a : a, 1, 0, 0);
  }
  if (contains(name, "misc_a")) gl_.glRotatef(static_cast<float>(p.misc_a), 1, 0, 0);
  if (contains(name, "misc_b")) gl_.glRotatef(static_cast<float>(p.misc_b), 0, 0, 1);

  if (v.animate) {
    const auto t = static_cast<float>(rotor_angle());
    const auto t5 = static_cast<float>(wheel_angle());
    if (name == "moving_rotor" || name == "static_rotor")
      gl_.glRotatef(t, 0, 0, -1);
    else if (name == "static_rotor2" || name == "moving_rotor2")
      gl_.glRotatef(t, -1, 0, 0);
    else if (name == "static_prop" || name == "moving_prop" || name == "static_prop2" || name == "moving_prop2")
      gl_.glRotatef(t, 0, 1, 0);
    else if (name == "wheel_front" || name == "wheel_rear" || name == "chainset")
      gl_.glRotatef(t5, -1, 0, 0);
    else if (contains(name, "pedal_"))
      gl_.glRotatef(t5, 1, 0, 0);
  }

  bool arrays_bound = false;
  // Blending and the alpha test are on for everything else the frame draws.
  const auto restore = [&] {
    if (arrays_bound) unbind_arrays();
    set_blending(true);
  };
  try {
    for (std::size_t i = 0; i < geometry.mesh.splits.size(); ++i) {
      const MeshSplit& split = geometry.mesh.splits[i];
      if (!split.valid) throw SceneError("split with a material or vertex index out of range");
      const MaterialTextures& textures = geometry.material_textures[split.material];
      state_.bindmaterialtextures(textures, material_options_, builtins_);
      const auto colour = split_colour(geometry.material_colours[split.material], s, v.remove_shadows);
      gl_.glColor4f(colour[0], colour[1], colour[2], colour[3]);
      const bool opaque = colour[3] == 1.0f;
      if (opaque == transparent_pass_) continue;
      if (path_ == GeometryPath::immediate) {
        draw_split_immediate(geometry, split);
      } else if (split.count > 0) {
        if (!arrays_bound) {
          bind_arrays(geometry);
          arrays_bound = true;
        }
        set_blending(!fragments_opaque(textures, split));
        draw_split_cached(geometry, split);
      }
      v.vertex_count += static_cast<std::int32_t>(split.count);
      v.triangle_count += split.triangles;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Whether every fragment of an opaque-pass split has alpha exactly 1: its
// colour has (the pass says so), its vertex colours have, its base texture
// has, and no further texture unit is on to change it (reflection and
// specular maps are on only with "Show reflection maps"). Lit or not, a
// fragment's alpha is then that of its colour times its texel.
bool SceneRenderer::fragments_opaque(const MaterialTextures& m, const MeshSplit& split) const {
  if (transparent_pass_ || material_options_.box_reflections || !split.opaque_colours) return false;
  if (!m.has_name || m.plate) return true;  // no texture, or the plate's (without alpha)
  return material_options_.btn_lights ? m.base_lights_on_opaque : m.base_opaque;
}

// Blending a fragment of alpha 1 over the picture writes the fragment as it
// is, and the alpha test passes it: for such splits both are switched off,
// which lets the driver test depth before shading. The picture is the same.
void SceneRenderer::set_blending(bool on) {
  if (on == blending_) return;
  blending_ = on;
  if (on) {
    gl_.glEnable(GL_BLEND);
    gl_.glEnable(GL_ALPHA_TEST);
  } else {
    gl_.glDisable(GL_BLEND);
    gl_.glDisable(GL_ALPHA_TEST);
  }
}

void SceneRenderer::bind_arrays(const GeometryDraw& g) {
  const GeometryMesh& m = g.mesh;
  const VertexFormat& f = m.format;
  const auto stride = static_cast<GLsizei>(f.stride);
  const std::uint8_t* base = nullptr;
  if (g.vertex_buffer) {
    gl_.glBindBuffer(GL_ARRAY_BUFFER, g.vertex_buffer);
    gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.index_buffer);
  } else {
    base = m.vertices.data();
  }
  gl_.glEnableClientState(GL_VERTEX_ARRAY);
  gl_.glVertexPointer(3, GL_FLOAT, stride, at_offset(base, f.position));
  if (m.layout.normals) {
    gl_.glEnableClientState(GL_NORMAL_ARRAY);
    gl_.glNormalPointer(GL_FLOAT, stride, at_offset(base, f.normal));
  }
  const bool client_units = state_.caps().multitexture && gl_.glClientActiveTextureARB;
  if (m.layout.uv1) {
    if (client_units) gl_.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    gl_.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl_.glTexCoordPointer(2, GL_FLOAT, stride, at_offset(base, f.uv1));
  }
  if (m.layout.uv2 && client_units && state_.caps().texture_units > 1) {
    gl_.glClientActiveTextureARB(GL_TEXTURE1_ARB);
    gl_.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl_.glTexCoordPointer(2, GL_FLOAT, stride, at_offset(base, f.uv2));
    gl_.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  if (m.layout.colours) {
    gl_.glEnableClientState(GL_COLOR_ARRAY);
    gl_.glColorPointer(4, GL_UNSIGNED_BYTE, stride, at_offset(base, f.colour));
  }
}

void SceneRenderer::unbind_arrays() {
  gl_.glDisableClientState(GL_VERTEX_ARRAY);
  gl_.glDisableClientState(GL_NORMAL_ARRAY);
  gl_.glDisableClientState(GL_COLOR_ARRAY);
  const bool client_units = state_.caps().multitexture && gl_.glClientActiveTextureARB;
  if (client_units && state_.caps().texture_units > 1) {
    gl_.glClientActiveTextureARB(GL_TEXTURE1_ARB);
    gl_.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl_.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  gl_.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (state_.caps().buffer_objects) {
    gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
}

void SceneRenderer::draw_split_cached(const GeometryDraw& g, const MeshSplit& split) {
  const GeometryMesh& m = g.mesh;
  const IndexData index = index_data(m);
  const auto* base = g.index_buffer ? nullptr : static_cast<const std::uint8_t*>(index.data);
  const GLenum mode = split.strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
  const GLenum type = index.index_size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  const auto count = static_cast<GLsizei>(split.count);
  const void* first = at_offset(base, split.first * index.index_size);
  // With the index range known, the driver need not scan the indices for it.
  if (state_.caps().draw_range)
    gl_.glDrawRangeElements(mode, split.min_index, split.max_index, count, type, first);
  else
    gl_.glDrawElements(mode, count, type, first);
  // Vertex by vertex, the last vertex's attributes would stay current and
  // a later geometry without them would take them over; keep that so.
  const std::uint8_t* last = m.vertices.data() + m.indices[split.first + split.count - 1] * m.format.stride;
  float values[3];
  if (m.layout.normals) {
    std::memcpy(values, last + m.format.normal, sizeof(float) * 3);
    gl_.glNormal3f(values[0], values[1], values[2]);
  }
  if (m.layout.uv1) {
    std::memcpy(values, last + m.format.uv1, sizeof(float) * 2);
    gl_.glTexCoord2f(values[0], values[1]);
    if (m.layout.uv2) {
      std::memcpy(values, last + m.format.uv2, sizeof(float) * 2);
      state_.multi_texcoord(1, values[0], values[1]);
    }
  }
  if (m.layout.colours) {
    const std::uint8_t* c = last + m.format.colour;
    gl_.glColor4ub(c[0], c[1], c[2], c[3]);
  }
}

// Vertex by vertex, one call per attribute, as fixed-function GL was
// first used: the reference picture, and the cost the cached path saves.
void SceneRenderer::draw_split_immediate(const GeometryDraw& g, const MeshSplit& split) {
  const GeometryMesh& m = g.mesh;
  const MeshLayout& l = m.layout;
  const VertexFormat& f = m.format;
  gl_.glBegin(split.strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
  for (std::size_t k = split.first; k < split.first + split.count; ++k) {
    const std::uint8_t* v = m.vertices.data() + m.indices[k] * f.stride;
    float a[3];
    if (l.uv1) {
      std::memcpy(a, v + f.uv1, 2 * sizeof(float));
      gl_.glTexCoord2f(a[0], a[1]);
      if (l.uv2) {
        std::memcpy(a, v + f.uv2, 2 * sizeof(float));
        state_.multi_texcoord(1, a[0], a[1]);
      }
    }
    if (l.normals) {
      std::memcpy(a, v + f.normal, 3 * sizeof(float));
      gl_.glNormal3f(a[0], a[1], a[2]);
    }
    if (l.colours) gl_.glColor4ub(v[f.colour], v[f.colour + 1], v[f.colour + 2], v[f.colour + 3]);
    std::memcpy(a, v + f.position, 3 * sizeof(float));
    gl_.glVertex3f(a[0], a[1], a[2]);
  }
  gl_.glEnd();
}

void SceneRenderer::placewheel(std::string_view name) {
  const catalogue::CatalogueState& s = frame_->state;
  const ViewerState& v = frame_->viewer;
  gl_.glTranslatef(0, 0, s.selection.facts.susp_lower_limit / 2);
  if (!contains(name, "dummy")) return;
  if (s.selection.facts.model_id == 531 && contains(name, "b")) gl_.glScalef(2, 2, 2);
  if (s.selection.facts.model_id == 532 && contains(name, "m_")) gl_.glScalef(2, 2, 2);
  const bool spin = v.animate || v.show_mode;
  const auto t5 = static_cast<float>(wheel_angle());
  if (contains(name, "wheel_l")) {
    gl_.glRotatef(180, 0, 0, 1);
    if (spin) gl_.glRotatef(t5, 1, 0, 0);
  } else if (spin) {
    gl_.glRotatef(t5, -1, 0, 0);
  }
  if (contains(name, "steer")) return;

  if (s.catalogue.has_vehicle_txd) {
    // The model's own wheel (under wheel_rf_dummy), drawn again here.
    if (!current_) return;
    for (const FrameNode& f : current_->frames) {
      if (f.name != "wheel_rf_dummy" || f.children.empty()) continue;
      struct InstanceGuard {
        bool& flag;
        ~InstanceGuard() { flag = false; }
      } const instance{wheel_instance_};
      wheel_instance_ = true;
      drawframe(*current_, f.children.front(), true, true);
      break;
    }
    return;
  }
  // Recorded for the wheel pass; there is room for ten.
  const int placement = static_cast<int>(placement_names_.size());
  if (placement >= kMaxWheelPlacements) return;
  save_slot(placement + 2);
  placement_names_.emplace_back(name);
}

void SceneRenderer::drawgenericwheels() {
  const catalogue::CatalogueState& s = frame_->state;
  if (s.selection.facts.wheel_model_id == 0) return;
  gl_.glMatrixMode(GL_MODELVIEW);
  save_slot(0);
  // The wheel's name: the objs line with the wheel model id (the last wins).
  std::string wheel_name;
  FieldList fields;
  for (const std::string& line : s.catalogue.ideobjs) {
    fields.parseline(line);
    if (fields.fieldint(0) == s.selection.facts.wheel_model_id) wheel_name = ascii_lower(fields.fieldstr(1));
  }
  const std::int32_t j = wheels_ && !wheel_name.empty() ? wheels_->find_frame(wheel_name) : -1;
  if (j >= 0 && !wheels_->frames[static_cast<std::size_t>(j)].children.empty()) {
    const std::int32_t k = wheels_->frames[static_cast<std::size_t>(j)].children.front();
    const std::size_t count = std::min<std::size_t>(placement_names_.size(), kGenericWheelLimit);
    for (std::size_t p = 0; p < count; ++p) {
      load_slot(static_cast<int>(p) + 2);
      try {
        drawframe(*wheels_, k, true, false);
      } catch (const std::exception& e) {
        // Only this wheel is lost.
        record_fault("generic wheel", e);
      }
    }
  }
  load_slot(0);
}

void SceneRenderer::drawdummycube() {
  constexpr float e = 0.1f;
  gl_.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl_.glBegin(GL_QUADS);
  // +z
  gl_.glVertex3f(-e, -e, e);
  gl_.glVertex3f(e, -e, e);
  gl_.glVertex3f(e, e, e);
  gl_.glVertex3f(-e, e, e);
  // -z
  gl_.glVertex3f(-e, -e, -e);
  gl_.glVertex3f(-e, e, -e);
  gl_.glVertex3f(e, e, -e);
  gl_.glVertex3f(e, -e, -e);
  // +y
  gl_.glVertex3f(-e, e, -e);
  gl_.glVertex3f(-e, e, e);
  gl_.glVertex3f(e, e, e);
  gl_.glVertex3f(e, e, -e);
  // -y
  gl_.glVertex3f(-e, -e, -e);
  gl_.glVertex3f(e, -e, -e);
  gl_.glVertex3f(e, -e, e);
  gl_.glVertex3f(-e, -e, e);
  // +x
  gl_.glVertex3f(e, -e, -e);
  gl_.glVertex3f(e, e, -e);
  gl_.glVertex3f(e, e, e);
  gl_.glVertex3f(e, -e, e);
  // -x
  gl_.glVertex3f(-e, -e, -e);
  gl_.glVertex3f(-e, -e, e);
  gl_.glVertex3f(-e, e, e);
  gl_.glVertex3f(-e, e, -e);
  gl_.glEnd();
  if (frame_ && frame_->viewer.wireframe) gl_.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

void SceneRenderer::begin2d() {
  GLint viewport[4] = {0, 0, 0, 0};
  gl_.glGetIntegerv(GL_VIEWPORT, viewport);
  gl_.glMatrixMode(GL_PROJECTION);
  gl_.glPushMatrix();
  gl_.glLoadIdentity();
  gl_.glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
  gl_.glMatrixMode(GL_MODELVIEW);
  gl_.glPushMatrix();
  gl_.glLoadIdentity();
}

void SceneRenderer::end2d() {
  gl_.glMatrixMode(GL_PROJECTION);
  gl_.glPopMatrix();
  gl_.glMatrixMode(GL_MODELVIEW);
  gl_.glPopMatrix();
}

}  // namespace torq::render
