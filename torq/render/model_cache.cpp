#include "torq/render/model_cache.h"

#include "torq/core/text.h"

namespace torq::render {

std::int32_t ModelCache::find_frame(std::string_view lower_name) const {
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i].name == lower_name) return static_cast<std::int32_t>(i);
  return -1;
}

namespace {

std::optional<std::uint32_t> look_up(std::string_view name, const TextureLookup& active,
                                     const TextureLookup& vehicle) {
  if (auto t = active.find(name)) return t;
  return vehicle.find(name);
}

// A base texture: its object (0 when found nowhere) and whether it keeps
// every fragment's alpha.
struct BaseTexture {
  std::uint32_t object = 0;
  bool opaque = true;
};

BaseTexture base_texture(std::string_view name, const TextureLookup& active, const TextureLookup& vehicle) {
  for (const TextureLookup* l : {&active, &vehicle})
    if (const auto object = l->find(name))
      return {*object, l->find_opaque(name)};
  return {};
}

}  // namespace

MaterialTextures resolve_material_textures(const TDFFTexture& texture, const TextureLookup& active,
                                           const TextureLookup& vehicle) {
  MaterialTextures m;
  m.has_name = !texture.name.empty();
  if (m.has_name) {
    const std::string lower = ascii_lower(texture.name);
    m.plate = lower == "carpback" || lower == "carplate";
    const BaseTexture base = base_texture(texture.name, active, vehicle);
    const BaseTexture lights_on =
        lower == "vehiclelights128" ? base_texture("vehiclelightson128", active, vehicle) : base;
    m.base = base.object;
    m.base_opaque = base.opaque;
    m.base_lights_on = lights_on.object;
    m.base_lights_on_opaque = lights_on.opaque;
  }
  m.has_reflection = !texture.reflection_name.empty();
  m.reflection_name_size = texture.reflection_name_size;
  if (m.has_reflection) {
    if (auto t = look_up(texture.reflection_name, active, vehicle)) {
      m.reflection_found = true;
      m.reflection = *t;
    }
  }
  // The specular map is looked for only when the vehicle dictionary exists.
  if (vehicle.exists()) {
    if (auto t = look_up(texture.specular_name, active, vehicle)) {
      m.specular_found = true;
      m.specular = *t;
    }
  }
  return m;
}

ModelCache build_model_cache(const TDffLoader* model, const TextureLookup& active, const TextureLookup& vehicle) {
  ModelCache cache;
  if (!model || model->clumps.empty()) return cache;
  const TDFFClump& clump = model->clumps[0];
  const auto& frames = clump.frame_list.frames;
  cache.frames.resize(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    FrameNode& node = cache.frames[i];
    node.name = ascii_lower(frames[i].name);
    node.parent = frames[i].parent;
    node.matrix = frames[i].matrix;
    node.position = frames[i].position;
    if (cache.root < 0 && node.parent == -1) cache.root = static_cast<std::int32_t>(i);
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::int32_t parent = frames[i].parent;
    if (parent >= 0 && static_cast<std::size_t>(parent) < frames.size())
      cache.frames[static_cast<std::size_t>(parent)].children.push_back(static_cast<std::int32_t>(i));
  }
  for (const TDFFAtomic& a : clump.atomics)
    if (a.frame >= 0 && static_cast<std::size_t>(a.frame) < frames.size())
      cache.frames[static_cast<std::size_t>(a.frame)].geometry = a.geometry;

  for (const TDFFGeometry& g : clump.geometry_list.geometries) {
    GeometryDraw draw;
    draw.mesh = build_mesh(g);
    for (const TDFFMaterial& m : g.material_list.materials) {
      draw.material_colours.push_back(m.colour);
      draw.material_textures.push_back(resolve_material_textures(m.texture, active, vehicle));
    }
    cache.geometries.push_back(std::move(draw));
  }
  return cache;
}

void upload_buffers(const GlState& state, ModelCache& cache) {
  if (!state.caps().buffer_objects) return;
  const GlFunctions& gl = state.gl();
  for (GeometryDraw& g : cache.geometries) {
    if (g.mesh.vertices.empty() || g.mesh.indices.empty()) continue;
    GLuint buffers[2] = {0, 0};
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.mesh.vertices.size()), g.mesh.vertices.data(),
                    GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    const IndexData indices = index_data(g.mesh);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.bytes), indices.data, GL_STATIC_DRAW);
    g.vertex_buffer = buffers[0];
    g.index_buffer = buffers[1];
  }
  gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void release_buffers(const GlState& state, ModelCache& cache) {
  for (GeometryDraw& g : cache.geometries) {
    if (g.vertex_buffer == 0 && g.index_buffer == 0) continue;
    const GLuint buffers[2] = {g.vertex_buffer, g.index_buffer};
    state.gl().glDeleteBuffers(2, buffers);
    g.vertex_buffer = g.index_buffer = 0;
  }
}

}  // namespace torq::render
