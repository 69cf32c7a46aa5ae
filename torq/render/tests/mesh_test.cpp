// Vertex data built per selection: which attributes go with each vertex,
// and which splits cannot be drawn.
#include <gtest/gtest.h>

#include <cstring>

#include "torq/render/mesh.h"

namespace torq::render {
namespace {

// Builds geometry whose values can be recognised after interleaving: vertex i sits at (i, i+0.5,
// -i), UV i of every set is (i/10, 1-i/10), and prelit colour i is (i,20,30,255). Two materials
// are always present, so material index 2 is out of range.
TDFFGeometry geometry(std::size_t vertices, std::size_t normals, std::vector<std::size_t> uv_sets, std::size_t prelit) {
  TDFFGeometry g;
  for (std::size_t i = 0; i < vertices; ++i)
    g.data.vertices.push_back({static_cast<float>(i), static_cast<float>(i) + 0.5f, -static_cast<float>(i)});
  for (std::size_t i = 0; i < normals; ++i) g.data.normals.push_back({0, 0, 1});
  for (std::size_t n : uv_sets) {
    DffVector<TDFFUVMAP> set;
    for (std::size_t i = 0; i < n; ++i) set.push_back({static_cast<float>(i) / 10, 1.0f - static_cast<float>(i) / 10});
    g.data.uv_sets.push_back(set);
  }
  for (std::size_t i = 0; i < prelit; ++i) g.data.prelit.push_back({static_cast<std::uint8_t>(i), 20, 30, 255});
  g.material_list.materials.resize(2);
  return g;
}

TEST(Mesh, LayoutFollowsTheRulesPerVertex) {
  struct Case {
    const char* what;
    TDFFGeometry g;
    MeshLayout expected;
  };
  // Each UV set and colour list counts only when it has one entry per vertex: an empty first set
  // drops UVs altogether, one prelit colour for four vertices sends none, a second set is used
  // only with exactly two sets, and three sets keep just the first.
  const Case cases[] = {
      {"positions only", geometry(4, 0, {}, 0), {false, false, false, false}},
      {"one UV set", geometry(4, 0, {4}, 0), {true, false, false, false}},
      {"an empty first set", geometry(4, 0, {0, 4}, 0), {false, false, false, false}},
      {"two sets", geometry(4, 0, {4, 4}, 0), {true, true, false, false}},
      {"three sets: only the first", geometry(4, 0, {4, 4, 4}, 0), {true, false, false, false}},
      {"normals", geometry(4, 4, {}, 0), {false, false, true, false}},
      {"one prelit colour is not sent", geometry(4, 0, {}, 1), {false, false, false, false}},
      {"prelit colours", geometry(4, 0, {}, 4), {false, false, false, true}},
  };
  for (const Case& c : cases) {
    const MeshLayout l = mesh_layout(c.g);
    EXPECT_EQ(l.uv1, c.expected.uv1) << c.what;
    EXPECT_EQ(l.uv2, c.expected.uv2) << c.what;
    EXPECT_EQ(l.normals, c.expected.normals) << c.what;
    EXPECT_EQ(l.colours, c.expected.colours) << c.what;
  }
}

TEST(Mesh, InterleavedVerticesHoldEveryUsedAttribute) {
  TDFFGeometry g = geometry(3, 3, {3, 3}, 3);
  // Vertex 2 gets a normal unlike the (0,0,1) default, so the read below shows that the normal
  // belongs to that vertex.
  g.data.normals[2] = {0.25f, -0.5f, 0.75f};
  g.material_split.splits = {{3, 0, {0, 1, 2}}};
  const GeometryMesh m = build_mesh(g);
  // Position 3 floats, normal 3, two UV sets of 2 floats each, and 4 colour bytes: 40 + 4 = 44
  // bytes per vertex.
  ASSERT_EQ(m.format.stride, (3 + 3 + 2 + 2) * sizeof(float) + 4);
  ASSERT_EQ(m.vertex_count, 3u);
  // Vertex 2 starts 2 × 44 = 88 bytes in.
  const std::uint8_t* v = m.vertices.data() + 2 * m.format.stride;
  float f[3];
  std::memcpy(f, v + m.format.position, sizeof f);
  EXPECT_EQ(f[0], 2.0f);
  EXPECT_EQ(f[1], 2.5f);
  EXPECT_EQ(f[2], -2.0f);
  std::memcpy(f, v + m.format.normal, sizeof f);
  EXPECT_EQ(f[1], -0.5f);
  std::memcpy(f, v + m.format.uv2, 2 * sizeof(float));
  // UV 2 of the second set is 2/10, which is not exact in float, hence the approximate compare.
  EXPECT_FLOAT_EQ(f[0], 0.2f);
  EXPECT_EQ(v[m.format.colour], 2);
  EXPECT_EQ(v[m.format.colour + 3], 255);
}

TEST(Mesh, SplitsOutOfRangeAreMarked) {
  // Three vertices, but only two normals: index 2 has no normal.
  TDFFGeometry g = geometry(3, 2, {3}, 0);
  // With flags 1 the splits are strips, as split 3 expects.
  g.material_split.flags = 1;
  // Each split is {index count, material, indices}.
  g.material_split.splits = {{2, 0, {0, 1}}, {3, 1, {0, 1, 2}}, {2, 2, {1, 0}}, {5, 1, {0, 1, 0, 1, 0}}};
  const GeometryMesh m = build_mesh(g);
  ASSERT_EQ(m.splits.size(), 4u);
  EXPECT_TRUE(m.splits[0].valid);
  EXPECT_FALSE(m.splits[1].valid) << "vertex without its normal";
  EXPECT_FALSE(m.splits[2].valid) << "material 2 of 2";
  EXPECT_TRUE(m.splits[3].valid);
  // A strip of 5 indices gives 5 − 2 = 3 triangles.
  EXPECT_TRUE(m.splits[3].strip);
  EXPECT_EQ(m.splits[3].triangles, 3);
  EXPECT_EQ(m.splits[3].count, 5u);
  // Invalid splits add no indices: only split 0's 2 come before split 3, and 2 + 5 = 7 in all.
  EXPECT_EQ(m.splits[3].first, 2u);
  EXPECT_EQ(m.indices.size(), 7u);
}

TEST(Mesh, IndexRangeAndVertexAlphaPerSplit) {
  TDFFGeometry g = geometry(6, 0, {}, 6);
  g.data.prelit[4][3] = 254;
  // Split 3 names vertex 9 of only 6, and the empty split 2 stays valid with no indices.
  g.material_split.splits = {{3, 0, {3, 1, 2}}, {3, 1, {5, 4, 0}}, {0, 0, {}}, {3, 0, {0, 9, 1}}};
  const GeometryMesh m = build_mesh(g);
  ASSERT_EQ(m.splits.size(), 4u);
  EXPECT_EQ(m.splits[0].min_index, 1u);
  EXPECT_EQ(m.splits[0].max_index, 3u);
  EXPECT_TRUE(m.splits[0].opaque_colours);
  EXPECT_EQ(m.splits[1].min_index, 0u);
  EXPECT_EQ(m.splits[1].max_index, 5u);
  // Split 0 uses vertices 3, 1 and 2 and stays opaque, because only vertex 4 has alpha below 255.
  EXPECT_FALSE(m.splits[1].opaque_colours) << "vertex 4 has alpha 254";
  EXPECT_TRUE(m.splits[2].valid);
  EXPECT_EQ(m.splits[2].count, 0u);
  EXPECT_FALSE(m.splits[3].valid);

  // Without vertex colours only the material's colour counts.
  g.data.prelit.clear();
  EXPECT_TRUE(build_mesh(g).splits[1].opaque_colours);
}

TEST(Mesh, SixteenBitIndicesWhileEveryVertexFits) {
  // 0x10000 vertices put the last index at 0xFFFF, the largest that fits 16 bits; 0x10001 puts it
  // at 0x10000.
  for (const std::size_t vertices : {std::size_t{3}, std::size_t{0x10000}, std::size_t{0x10001}}) {
    SCOPED_TRACE(vertices);
    TDFFGeometry g = geometry(vertices, 0, {}, 0);
    const auto last = static_cast<std::uint32_t>(vertices - 1);
    // Both splits use the last vertex, so the index range reaches the limit being tested.
    g.material_split.splits = {{3, 0, {0, last, 1}}, {3, 1, {last, 2, 0}}};
    const GeometryMesh m = build_mesh(g);
    ASSERT_EQ(m.indices, (std::vector<std::uint32_t>{0, last, 1, last, 2, 0}));
    const IndexData data = index_data(m);
    if (vertices <= 0x10000) {
      ASSERT_EQ(data.index_size, 2u);
      // 6 indices × 2 bytes; with 32-bit indices it is 6 × 4 = 24.
      ASSERT_EQ(data.bytes, 12u);
      const auto* shorts = static_cast<const std::uint16_t*>(data.data);
      EXPECT_EQ(std::vector<std::uint32_t>(shorts, shorts + 6), m.indices);
    } else {
      EXPECT_EQ(data.index_size, 4u);
      EXPECT_EQ(data.bytes, 24u);
      // 32-bit indices are handed over in place, without a copy.
      EXPECT_EQ(data.data, m.indices.data());
    }
  }
}

TEST(Mesh, TrianglesPerSplit) {
  struct Case {
    bool strip;
    std::size_t indices;
    std::int32_t triangles;
  };
  // A list takes every 3 indices (7 gives 2, and the leftover is dropped); a strip gives count −
  // 2, and never fewer than 0.
  for (const Case c : {Case{false, 300, 100}, Case{false, 7, 2}, Case{true, 5, 3}, Case{true, 2, 0}, Case{true, 0, 0},
                       Case{false, 0, 0}})
    EXPECT_EQ(split_triangles(c.strip, c.indices), c.triangles) << c.strip << " " << c.indices;
}

}  // namespace
}  // namespace torq::render
