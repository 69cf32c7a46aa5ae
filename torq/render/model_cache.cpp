/*
 * Copies what drawing needs from a loaded model into a cache that stands on its own, and manages
 * that cache's GL buffers. build_model_cache walks clump 0. It copies the frames with lower-cased
 * names, links children to parents, puts each atomic's geometry on its frame, builds each
 * geometry's mesh and resolves each material's textures. upload_buffers later moves the meshes
 * into buffer objects, and release_buffers deletes them. release_buffers must run before a cache
 * holding buffers is replaced, or the buffer ids are lost.
 */
#include "torq/render/model_cache.h"

#include "torq/core/text.h"

namespace torq::render {

// A linear search by exact comparison, so the caller must lower-case the name. When names repeat,
// the first match wins.
std::int32_t ModelCache::find_frame(std::string_view lower_name) const {
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i].name == lower_name) return static_cast<std::int32_t>(i);
  return -1;
}

namespace {

// A texture found by name: the dictionary it came from (null when found
// nowhere) and its object. The selection's own dictionary comes first,
// then the vehicle dictionary.
struct FoundTexture {
  const TextureLookup* in = nullptr;
  std::uint32_t object = 0;
};

FoundTexture look_up(std::string_view name, const TextureLookup& active, const TextureLookup& vehicle) {
  // The order of this list makes the active dictionary win when both dictionaries hold the name.
  for (const TextureLookup* l : {&active, &vehicle})
    if (const auto object = l->find(name)) return {l, *object};
  return {};
}

// Whether a base texture keeps every fragment's alpha; a texture found
// nowhere (nothing is bound) does.
bool keeps_alpha(const FoundTexture& t, std::string_view name) { return !t.in || t.in->find_opaque(name); }

}  // namespace

MaterialTextures resolve_material_textures(const TDFFTexture& texture, const TextureLookup& active,
                                           const TextureLookup& vehicle) {
  MaterialTextures m;
  m.has_name = !texture.name.empty();
  if (m.has_name) {
    // The lower-cased copy serves only the fixed name checks; the lookups use the name as written.
    const std::string lower = ascii_lower(texture.name);
    m.plate = lower == "carpback" || lower == "carplate";
    const FoundTexture base = look_up(texture.name, active, vehicle);
    m.base = base.object;
    m.base_opaque = keeps_alpha(base, texture.name);
    // Only this texture gets a separate lights-on texture. Every other material uses its base
    // texture in both light states.
    if (lower == "vehiclelights128") {
      constexpr std::string_view kLightsOn = "vehiclelightson128";
      const FoundTexture lights_on = look_up(kLightsOn, active, vehicle);
      m.base_lights_on = lights_on.object;
      m.base_lights_on_opaque = keeps_alpha(lights_on, kLightsOn);
    } else {
      m.base_lights_on = m.base;
      m.base_lights_on_opaque = m.base_opaque;
    }
  }
  m.has_reflection = !texture.reflection_name.empty();
  // The size is copied even when there is no reflection name.
  m.reflection_name_size = texture.reflection_name_size;
  if (m.has_reflection) {
    // If neither dictionary holds the name, reflection stays 0 and reflection_found stays false.
    if (const FoundTexture t = look_up(texture.reflection_name, active, vehicle); t.in) {
      m.reflection_found = true;
      m.reflection = t.object;
    }
  }
  // The specular map is looked for only when the vehicle dictionary exists.
  if (vehicle.exists()) {
    if (const FoundTexture t = look_up(texture.specular_name, active, vehicle); t.in) {
      m.specular_found = true;
      m.specular = t.object;
    }
  }
  return m;
}

ModelCache build_model_cache(const DffModel* model, const TextureLookup& active, const TextureLookup& vehicle) {
  ModelCache cache;
  // A null model, or one without clumps, gives an empty cache with root -1.
  if (!model || model->clumps.empty()) return cache;
  const TDFFClump& clump = model->clumps[0];
  const auto& frames = clump.frame_list.frames;
  // Frames keep their file indices, so the parent and atomic frame numbers can be used directly as
  // indices.
  cache.frames.resize(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    FrameNode& node = cache.frames[i];
    node.name = ascii_lower(frames[i].name);
    node.parent = frames[i].parent;
    node.matrix = frames[i].matrix;
    node.position = frames[i].position;
    // root is the first frame whose parent is exactly -1; other negative parents do not count.
    if (cache.root < 0 && node.parent == -1) cache.root = static_cast<std::int32_t>(i);
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::int32_t parent = frames[i].parent;
    // Out-of-range parents are left unlinked. Because i ascends, children come out in frame order.
    if (parent >= 0 && static_cast<std::size_t>(parent) < frames.size())
      cache.frames[static_cast<std::size_t>(parent)].children.push_back(static_cast<std::int32_t>(i));
  }
  // Atomics with an out-of-range frame are skipped. When several atomics share a frame, the later
  // one overwrites, so the last one wins.
  for (const TDFFAtomic& a : clump.atomics)
    if (a.frame >= 0 && static_cast<std::size_t>(a.frame) < frames.size())
      cache.frames[static_cast<std::size_t>(a.frame)].geometry = a.geometry;

  for (const TDFFGeometry& g : clump.geometry_list.geometries) {
    GeometryDraw draw;
    draw.mesh = build_mesh(g);
    // Colours and textures run parallel to the material list, which a split's material index
    // refers to.
    for (const TDFFMaterial& m : g.material_list.materials) {
      draw.material_colours.push_back(m.colour);
      draw.material_textures.push_back(resolve_material_textures(m.texture, active, vehicle));
    }
    cache.geometries.push_back(std::move(draw));
  }
  return cache;
}

void upload_buffers(const GlState& state, ModelCache& cache) {
  // Without buffer objects the buffer ids stay 0, marking the geometry as drawn from client-side
  // arrays.
  if (!state.caps().buffer_objects) return;
  const GlFunctions& gl = state.gl();
  for (GeometryDraw& g : cache.geometries) {
    // A mesh with no vertices or no valid indices gets no buffers.
    if (g.mesh.vertices.empty() || g.mesh.indices.empty()) continue;
    GLuint buffers[2] = {0, 0};
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.mesh.vertices.size()), g.mesh.vertices.data(),
                    GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    // The index buffer holds the 16-bit copy when there is one, so its index size follows
    // index_data.
    const IndexData indices = index_data(g.mesh);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.bytes), indices.data, GL_STATIC_DRAW);
    g.vertex_buffer = buffers[0];
    g.index_buffer = buffers[1];
  }
  // Both targets are unbound afterwards. While a buffer is bound, later client-array pointers
  // would be read as offsets into it.
  gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void release_buffers(const GlState& state, ModelCache& cache) {
  for (GeometryDraw& g : cache.geometries) {
    // Geometries that were never uploaded are skipped. The ids are zeroed, so a second call
    // deletes nothing.
    if (g.vertex_buffer == 0 && g.index_buffer == 0) continue;
    const GLuint buffers[2] = {g.vertex_buffer, g.index_buffer};
    state.gl().glDeleteBuffers(2, buffers);
    g.vertex_buffer = g.index_buffer = 0;
  }
}

}  // namespace torq::render
