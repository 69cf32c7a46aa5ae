/*
 * Builds one geometry's interleaved vertex bytes and its combined index list, ready for upload.
 * mesh_layout decides which attributes exist, and vertex_format turns that into byte offsets.
 * build_mesh fills the vertices in that format, checks each material split's indices against the
 * usable vertex count and records the split's drawing data. index_data then offers the 16-bit or
 * 32-bit copy of the indices to the GL.
 */
#include "torq/render/mesh.h"

#include <algorithm>
#include <cstring>

namespace torq::render {

MeshLayout mesh_layout(const TDFFGeometry& g) {
  MeshLayout l;
  const auto& d = g.data;
  l.uv1 = !d.uv_sets.empty() && !d.uv_sets[0].empty();
  // uv2 depends on uv1, so a second set is ignored when the first is missing or empty.
  l.uv2 = l.uv1 && d.uv_sets.size() == 2;
  l.normals = !d.normals.empty();
  // A single prelit colour is not sent per vertex.
  l.colours = d.prelit.size() > 1;
  return l;
}

VertexFormat vertex_format(const MeshLayout& l) {
  VertexFormat f;
  // Attributes are packed in the order position, normal, uv1, uv2, colour, with no gaps. Normals
  // with uv1 give offsets 0, 12 and 24 and a stride of 32. Offsets of absent attributes stay 0.
  std::size_t at = 0;
  f.position = at;
  at += 3 * sizeof(float);
  if (l.normals) {
    f.normal = at;
    at += 3 * sizeof(float);
  }
  if (l.uv1) {
    f.uv1 = at;
    at += 2 * sizeof(float);
  }
  if (l.uv2) {
    f.uv2 = at;
    at += 2 * sizeof(float);
  }
  if (l.colours) {
    f.colour = at;
    at += 4;
  }
  f.stride = at;
  return f;
}

IndexData index_data(const GeometryMesh& mesh) {
  // short_indices is filled only when the vertices fit 16-bit indices, so a non-empty copy picks
  // the smaller form.
  if (!mesh.short_indices.empty())
    return {mesh.short_indices.data(), mesh.short_indices.size() * sizeof(std::uint16_t), sizeof(std::uint16_t)};
  return {mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t), sizeof(std::uint32_t)};
}

std::int32_t split_triangles(bool strip, std::size_t index_count) {
  // The count is clamped to INT32_MAX before the cast. A strip of 5 indices gives 3 triangles and
  // a list of 5 gives 1; a strip under 3 indices gives 0.
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(index_count, 0x7FFFFFFF));
  if (strip) return n >= 3 ? n - 2 : 0;
  return n / 3;
}

GeometryMesh build_mesh(const TDFFGeometry& g) {
  GeometryMesh mesh;
  const auto& d = g.data;
  mesh.layout = mesh_layout(g);
  mesh.format = vertex_format(mesh.layout);
  const MeshLayout& l = mesh.layout;
  const VertexFormat& f = mesh.format;

  // An index is usable only when every array the vertex reads holds it.
  std::size_t n = d.vertices.size();
  if (l.normals) n = std::min(n, d.normals.size());
  if (l.uv1) n = std::min(n, d.uv_sets[0].size());
  if (l.uv2) n = std::min(n, d.uv_sets[1].size());
  if (l.colours) n = std::min(n, d.prelit.size());
  // For example, 100 vertices with 90 normals give 90 usable vertices.
  mesh.vertex_count = n;

  mesh.vertices.resize(n * f.stride);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* v = mesh.vertices.data() + i * f.stride;
    const float position[3] = {d.vertices[i].x, d.vertices[i].y, d.vertices[i].z};
    // The values go into the untyped byte buffer through memcpy, not through float pointers cast
    // into it.
    std::memcpy(v + f.position, position, sizeof position);
    if (l.normals) {
      const float normal[3] = {d.normals[i].x, d.normals[i].y, d.normals[i].z};
      std::memcpy(v + f.normal, normal, sizeof normal);
    }
    if (l.uv1) {
      const float uv[2] = {d.uv_sets[0][i].u, d.uv_sets[0][i].v};
      std::memcpy(v + f.uv1, uv, sizeof uv);
    }
    if (l.uv2) {
      const float uv[2] = {d.uv_sets[1][i].u, d.uv_sets[1][i].v};
      std::memcpy(v + f.uv2, uv, sizeof uv);
    }
    if (l.colours) std::memcpy(v + f.colour, d.prelit[i].data(), 4);
  }

  // One flag for the whole geometry: if it is nonzero, every split is drawn as a strip.
  const bool strip = g.material_split.flags != 0;
  const std::size_t materials = g.material_list.materials.size();
  for (const TDFFSplit& s : g.material_split.splits) {
    MeshSplit split;
    split.strip = strip;
    split.material = s.material_index;
    split.triangles = split_triangles(strip, s.indices.size());
    // An invalid split is still recorded, so split order matches the bin mesh. Its indices are not
    // appended, and first, count and min/max stay 0.
    split.valid = s.material_index < materials &&
                  std::all_of(s.indices.begin(), s.indices.end(), [n](std::uint32_t i) { return i < n; });
    if (split.valid) {
      // Taken before appending, so `first` is this split's offset in the combined list.
      split.first = mesh.indices.size();
      split.count = s.indices.size();
      mesh.indices.insert(mesh.indices.end(), s.indices.begin(), s.indices.end());
      if (!s.indices.empty()) {
        // Runs only for a non-empty split, so an empty split keeps min and max at 0.
        const auto [lo, hi] = std::minmax_element(s.indices.begin(), s.indices.end());
        split.min_index = *lo;
        split.max_index = *hi;
      }
      // The indices are already known to be below n, and n is at most prelit.size(), so prelit[i]
      // is in range.
      if (l.colours)
        split.opaque_colours =
            std::all_of(s.indices.begin(), s.indices.end(), [&d](std::uint32_t i) { return d.prelit[i][3] == 255; });
    }
    mesh.splits.push_back(split);
  }
  // With at most 65536 vertices every valid index is at most 65535 and fits 16 bits. The short
  // copy matches mesh.indices entry for entry.
  if (n <= 0x10000) {
    mesh.short_indices.reserve(mesh.indices.size());
    for (const std::uint32_t i : mesh.indices) mesh.short_indices.push_back(static_cast<std::uint16_t>(i));
  }
  return mesh;
}

}  // namespace torq::render
