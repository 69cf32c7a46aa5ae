// Vertex data of one geometry, built once per selection so that a frame
// draws each split with one call instead of one call per vertex
// attribute. Pure data: no GL here (the scene uploads it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "torq/formats/dff_reader.h"

namespace torq::render {

// Which attributes a geometry sends with every vertex, by the rules the
// drawing follows per index: texture coordinates of set 1 when the first
// set exists and is not empty, of set 2 (unit 1) when there are exactly two
// sets, a normal when the geometry has normals, a colour when it has more
// than one prelit colour.
struct MeshLayout {
  bool uv1 = false;
  bool uv2 = false;
  bool normals = false;
  bool colours = false;
};

// Byte offsets inside one interleaved vertex; `stride` is its size.
struct VertexFormat {
  std::size_t position = 0;  // 3 floats
  std::size_t normal = 0;    // 3 floats
  std::size_t uv1 = 0;       // 2 floats
  std::size_t uv2 = 0;       // 2 floats
  std::size_t colour = 0;    // 4 bytes R, G, B, A
  std::size_t stride = 0;
};

struct MeshSplit {
  bool strip = false;  // GL_TRIANGLE_STRIP, else GL_TRIANGLES
  std::uint32_t material = 0;
  std::size_t first = 0;  // into GeometryMesh::indices
  std::size_t count = 0;
  // False when the material or a vertex index is out of range: drawing
  // this split is an error of the pass.
  bool valid = true;
  std::int32_t triangles = 0;  // count div 3 for a list, count - 2 for a strip
  // Smallest and largest vertex index of a valid split with indices.
  std::uint32_t min_index = 0;
  std::uint32_t max_index = 0;
  // No vertex colour the split sends has an alpha below 255 (true when
  // the geometry sends no colours).
  bool opaque_colours = true;
};

struct GeometryMesh {
  MeshLayout layout;
  VertexFormat format;
  // Vertices every used attribute array covers; indices must stay below.
  std::size_t vertex_count = 0;
  std::vector<std::uint8_t> vertices;  // vertex_count interleaved vertices
  std::vector<std::uint32_t> indices;  // the valid splits' indices, split after split
  // The same indices in 16 bits, when every vertex has a 16-bit index
  // (empty otherwise): half the bytes for the driver to read.
  std::vector<std::uint16_t> short_indices;
  std::vector<MeshSplit> splits;  // bin-mesh order
};

// The indices as the GL takes them: 16 bits each when they fit, else 32.
struct IndexData {
  const void* data = nullptr;
  std::size_t bytes = 0;
  std::size_t index_size = 4;  // bytes per index
};
IndexData index_data(const GeometryMesh& mesh);

MeshLayout mesh_layout(const TDFFGeometry& g);
VertexFormat vertex_format(const MeshLayout& layout);
GeometryMesh build_mesh(const TDFFGeometry& g);

// Triangles a split of `index_count` indices adds to the counter.
std::int32_t split_triangles(bool strip, std::size_t index_count);

}  // namespace torq::render
