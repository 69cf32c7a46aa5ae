/*
 * Builds RenderWare DFF byte images from the description structs. rw_chunk writes a 12-byte header
 * and a payload, and rw_container joins finished child chunks into one parent payload, so each
 * tree is built from the leaves up and every parent's size is exact. write_dff_clump writes the
 * clump struct, the frame list, the geometry list (through geometry_chunk, which calls
 * material_chunk and texture_chunk), the atomics and the clump extension, in that order.
 * box_geometry, cylinder_geometry and merge_geometry fill a DffGeometryDesc in memory through
 * add_quad and finish_sphere before it is written. A geometry's own stamp, when set, replaces the
 * model's stamp for that geometry and its materials.
 */
#include "torq/testsupport/dff_fixture.h"

#include <cmath>
#include <cstring>

#include "basics/byte_reader.h"
#include "torq/formats/renderware.h"

namespace torq::testsupport {

namespace {

using namespace rw;

// Wraps everything written to a ByteWriter so far as the payload of one chunk.
Bytes chunk(std::uint32_t type, const basics::ByteWriter& w, std::uint32_t stamp) {
  return rw_chunk(type, w.bytes(), stamp);
}

// Texture: a struct, the name string, the mask string, any extra strings and an empty Extension.
// With name_size 0, rw_string pads the name to the next multiple of 4.
Bytes texture_chunk(const std::string& name, const std::string& mask, const std::vector<std::string>& extra,
                    std::uint32_t stamp, std::uint32_t name_size = 0) {
  basics::ByteWriter st;
  st.u8(0x06);  // linear mip-mapped filter
  st.u8(0x11);  // wrap in u and v
  st.u16(1);
  std::vector<Bytes> children{chunk(kStruct, st, stamp), rw_string(name, stamp, name_size), rw_string(mask, stamp)};
  for (const auto& e : extra) children.push_back(rw_string(e, stamp));
  children.push_back(rw_chunk(kExtension, {}, stamp));
  return rw_container(kTexture, children, stamp);
}

// Material struct: a zero word, the four colour bytes, a zero word, the texture count (0 or 1) and
// three 1.0 floats. The texture count must match whether a Texture child follows.
Bytes material_chunk(const DffMaterialDesc& m, std::uint32_t stamp) {
  basics::ByteWriter st;
  st.u32(0);
  for (auto b : m.colour) st.u8(b);
  st.u32(0);
  st.u32(m.texture.empty() ? 0 : 1);
  st.f32(1.0f);
  st.f32(1.0f);
  st.f32(1.0f);
  std::vector<Bytes> children{chunk(kStruct, st, stamp)};
  if (!m.texture.empty()) children.push_back(texture_chunk(m.texture, m.mask, m.extra_mask_strings, stamp));

  // The Extension is written even when both effects are absent, and then has an empty payload.
  // Effects come before Specular Material.
  std::vector<Bytes> ext;
  if (!m.reflection.empty()) {
    basics::ByteWriter fx;
    fx.u32(2);  // environment map
    fx.u32(2);  // first effect: environment map
    fx.f32(0.5f);
    fx.u32(0);  // frame-buffer alpha
    fx.u32(1);  // has a texture
    // The reflection texture is a whole Texture chunk inside the effects payload, not a separate
    // child. reflection_string_size lets a test choose the byte size of its name string.
    fx.raw(texture_chunk(m.reflection, "", {}, stamp, m.reflection_string_size));
    fx.u32(0);  // second effect: none
    ext.push_back(chunk(kMaterialEffects, fx, stamp));
  }
  if (!m.specular.empty()) {
    basics::ByteWriter sp;
    sp.f32(0.25f);
    sp.fixed_string(m.specular, 24);
    ext.push_back(chunk(kSpecularMaterial, sp, stamp));
  }
  children.push_back(rw_container(kExtension, ext, stamp));
  return rw_container(kMaterial, children, stamp);
}

// Geometry struct, then Material List, then Extension. The flags decide which optional sections
// are written, so explicit flags always produce sections of the full vertex count, whatever the
// vectors hold.
Bytes geometry_chunk(const DffGeometryDesc& g, std::uint32_t model_stamp) {
  const std::uint32_t stamp = g.stamp.value_or(model_stamp);
  const auto n = static_cast<std::uint32_t>(g.vertices.size());
  const std::uint16_t flags = g.flags.value_or(default_geometry_flags(g));
  basics::ByteWriter st;
  st.u16(flags);
  // By default this is the number of UV sets. An override can differ from the sets written below,
  // because every set in uvs is written regardless of this byte.
  st.u8(g.uv_set_byte.value_or(static_cast<std::uint8_t>(g.uvs.size())));
  st.u8(0);
  st.u32(static_cast<std::uint32_t>(g.triangles.size()));
  st.u32(n);
  // The one morph target, whose sphere, positions and normals follow the triangles.
  st.u32(1);
  // Surface properties are written only for versions below 0x34000.
  if (rw::stamp_version(stamp) < 0x34000)
    for (float v : g.surface) st.f32(v);
  // Missing prelit colours are padded with opaque white. For example, 8 vertices with 3 colours
  // give 5 white entries.
  if (flags & 0x08)
    for (std::uint32_t i = 0; i < n; ++i)
      for (auto b : i < g.prelit.size() ? g.prelit[i] : std::array<std::uint8_t, 4>{255, 255, 255, 255}) st.u8(b);
  // Each set gets exactly n UV pairs, and a short set is padded with (0, 0).
  for (const auto& set : g.uvs)
    for (std::uint32_t i = 0; i < n; ++i) {
      st.f32(i < set.size() ? set[i][0] : 0.0f);
      st.f32(i < set.size() ? set[i][1] : 0.0f);
    }
  // The four u16 values are written in stored order. add_quad stores {a, b, material, c}, so the
  // third slot is the material index.
  for (const auto& t : g.triangles)
    for (auto v : t) st.u16(v);
  for (float v : g.sphere) st.f32(v);
  // Positions are present (1). The normals word depends only on whether the normals vector is
  // non-empty.
  st.u32(1);
  st.u32(g.normals.empty() ? 0 : 1);
  for (const auto& v : g.vertices)
    for (float c : v) st.f32(c);
  // Normals follow flag 0x10, and missing entries are padded with (0, 0, 1).
  if (flags & 0x10)
    for (std::uint32_t i = 0; i < n; ++i)
      for (float c : i < g.normals.size() ? g.normals[i] : std::array<float, 3>{0, 0, 1}) st.f32(c);

  // The list struct holds the count and then -1 per material, and one Material chunk follows for
  // each.
  basics::ByteWriter ml;
  ml.u32(static_cast<std::uint32_t>(g.materials.size()));
  for (std::size_t i = 0; i < g.materials.size(); ++i) ml.i32(-1);
  std::vector<Bytes> mats{chunk(kStruct, ml, stamp)};
  for (const auto& m : g.materials) mats.push_back(material_chunk(m, stamp));

  std::vector<Bytes> ext;
  // Bin Mesh: the strip flag, the split count and the total index count, then each split's count,
  // material and indices. A box gives one split and a total of 36.
  if (g.write_bin_mesh) {
    basics::ByteWriter bm;
    bm.u32(g.strips ? 1 : 0);
    bm.u32(static_cast<std::uint32_t>(g.splits.size()));
    std::uint32_t total = 0;
    for (const auto& s : g.splits) total += static_cast<std::uint32_t>(s.indices.size());
    bm.u32(total);
    for (const auto& s : g.splits) {
      bm.u32(static_cast<std::uint32_t>(s.indices.size()));
      bm.u32(s.material);
      for (auto i : s.indices) bm.u32(i);
    }
    ext.push_back(chunk(kBinMesh, bm, stamp));
  }
  // The geometry's Extension is present even when it holds no Bin Mesh.
  return rw_container(
      kGeometry,
      {chunk(kStruct, st, stamp), rw_container(kMaterialList, mats, stamp), rw_container(kExtension, ext, stamp)},
      stamp);
}

}  // namespace

Bytes rw_chunk(std::uint32_t type, std::span<const std::uint8_t> payload, std::uint32_t stamp) {
  basics::ByteWriter w;
  // The size field counts the payload only, not the 12-byte header.
  rw::write_chunk_header(w, type, static_cast<std::uint32_t>(payload.size()), stamp);
  w.raw(payload);
  return w.take();
}

// An empty child list gives a 12-byte chunk with a zero size, which is how the empty Extensions
// are made.
Bytes rw_container(std::uint32_t type, const std::vector<Bytes>& children, std::uint32_t stamp) {
  Bytes payload;
  for (const auto& c : children) payload.insert(payload.end(), c.begin(), c.end());
  return rw_chunk(type, payload, stamp);
}

Bytes rw_string(std::string_view text, std::uint32_t stamp, std::uint32_t size) {
  // The default size leaves room for at least one zero byte. "abc" (3) needs 4 bytes, "body" (4)
  // needs 8, and "" needs 4.
  if (size == 0) size = static_cast<std::uint32_t>((text.size() + 4) & ~std::size_t{3});
  basics::ByteWriter w;
  w.fixed_string(text, size);
  return rw_chunk(kString, w.bytes(), stamp);
}

// Bits 0x02, 0x20 and 0x40 are always set. Exactly one UV set adds 0x04, and two or more add 0x80.
// The result for box_geometry (one set, normals, no prelit) is 0x76.
std::uint16_t default_geometry_flags(const DffGeometryDesc& g) {
  std::uint16_t flags = 0x02 | 0x20;  // positions, lit
  if (g.strips) flags |= 0x01;
  if (g.uvs.size() == 1) flags |= 0x04;
  if (g.uvs.size() >= 2) flags |= 0x80;
  if (!g.prelit.empty()) flags |= 0x08;
  if (!g.normals.empty()) flags |= 0x10;
  flags |= 0x40;  // modulate material colour
  return flags;
}

Bytes write_dff_clump(const DffModelDesc& model) {
  const std::uint32_t stamp = model.stamp;
  basics::ByteWriter cs;
  // atomic_count can make the declared count differ from the number of Atomic chunks written.
  cs.u32(model.atomic_count.value_or(static_cast<std::uint32_t>(model.atomics.size())));
  // Light and camera counts are written only for versions from 0x33000 on.
  if (rw::stamp_version(stamp) >= 0x33000) {
    cs.u32(0);  // lights
    cs.u32(0);  // cameras
  }

  basics::ByteWriter fs;
  fs.u32(static_cast<std::uint32_t>(model.frames.size()));
  for (const auto& f : model.frames) {
    for (float v : f.rotation) fs.f32(v);
    for (float v : f.position) fs.f32(v);
    fs.i32(f.parent);
    fs.u32(0x00020003);
  }
  std::vector<Bytes> frame_children{chunk(kStruct, fs, stamp)};
  // One Extension per frame, in the same order as the frame struct entries. The name is written
  // raw, with no terminator or padding, and write_name false leaves the Extension empty.
  for (const auto& f : model.frames) {
    std::vector<Bytes> ext;
    if (f.write_name) {
      basics::ByteWriter name;
      name.raw(f.name);
      ext.push_back(chunk(kFrameName, name, stamp));
    }
    frame_children.push_back(rw_container(kExtension, ext, stamp));
  }

  basics::ByteWriter gs;
  gs.u32(static_cast<std::uint32_t>(model.geometries.size()));
  std::vector<Bytes> geometries{chunk(kStruct, gs, stamp)};
  for (const auto& g : model.geometries) geometries.push_back(geometry_chunk(g, stamp));

  // Child order: clump struct, frame list, geometry list, then one Atomic per description, then
  // the clump Extension.
  std::vector<Bytes> children{chunk(kStruct, cs, stamp), rw_container(kFrameList, frame_children, stamp),
                              rw_container(kGeometryList, geometries, stamp)};
  for (const auto& a : model.atomics) {
    basics::ByteWriter as;
    // The frame and geometry indices are written as given, without checking them against the
    // lists.
    as.i32(a.frame);
    as.i32(a.geometry);
    as.u32(5);
    as.u32(0);
    std::vector<Bytes> ext;
    if (a.atomic_effects) {
      basics::ByteWriter fx;
      fx.u32(1);
      ext.push_back(chunk(kMaterialEffects, fx, stamp));
    }
    children.push_back(rw_container(kAtomic, {chunk(kStruct, as, stamp), rw_container(kExtension, ext, stamp)}, stamp));
  }
  std::vector<Bytes> clump_ext;
  // The collision bytes become the chunk payload unchanged.
  if (!model.collision.empty()) clump_ext.push_back(rw_chunk(kCollisionModel, model.collision, stamp));
  children.push_back(rw_container(kExtension, clump_ext, stamp));
  return rw_container(kClump, children, stamp);
}

namespace {

// Appends four vertices that share one normal, with UV corners (0,0), (1,0), (1,1), (0,1). It adds
// two triangles (0,1,2) and (0,2,3), relative to the old vertex count. The same six indices go
// into the last split; a split with `material` is created only when there is none. Indices are
// held in 16 bits.
void add_quad(DffGeometryDesc& g, const std::array<std::array<float, 3>, 4>& corners, std::array<float, 3> normal,
              std::uint16_t material) {
  const auto base = static_cast<std::uint16_t>(g.vertices.size());
  const std::array<std::array<float, 2>, 4> uv{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  // Only UV set 0 receives coordinates.
  if (g.uvs.empty()) g.uvs.resize(1);
  for (int i = 0; i < 4; ++i) {
    g.vertices.push_back(corners[static_cast<std::size_t>(i)]);
    g.normals.push_back(normal);
    g.uvs[0].push_back(uv[static_cast<std::size_t>(i)]);
  }
  g.triangles.push_back({base, static_cast<std::uint16_t>(base + 1), material, static_cast<std::uint16_t>(base + 2)});
  g.triangles.push_back({base, static_cast<std::uint16_t>(base + 2), material, static_cast<std::uint16_t>(base + 3)});
  if (g.splits.empty()) g.splits.push_back({material, {}});
  auto& idx = g.splits.back().indices;
  for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
}

// Uses the centre of the bounding box and half its diagonal. For a unit half-size box at the
// origin, r = 12 and the radius is about 1.732. Empty geometry keeps its sphere.
void finish_sphere(DffGeometryDesc& g) {
  if (g.vertices.empty()) return;
  std::array<float, 3> lo = g.vertices[0], hi = g.vertices[0];
  for (const auto& v : g.vertices)
    for (std::size_t k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
  float r = 0;
  for (std::size_t k = 0; k < 3; ++k) r += (hi[k] - lo[k]) * (hi[k] - lo[k]);
  g.sphere = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2, std::sqrt(r) / 2};
}

}  // namespace

// Six faces, giving 24 vertices, 12 triangles and one split of 36 indices. Every face uses
// material slot 0.
DffGeometryDesc box_geometry(std::array<float, 3> c, std::array<float, 3> h, const DffMaterialDesc& material) {
  DffGeometryDesc g;
  g.materials.push_back(material);
  const float x0 = c[0] - h[0], x1 = c[0] + h[0], y0 = c[1] - h[1], y1 = c[1] + h[1], z0 = c[2] - h[2],
              z1 = c[2] + h[2];
  add_quad(g, {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}}, {0, 0, 1}, 0);
  add_quad(g, {{{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}}}, {0, 0, -1}, 0);
  add_quad(g, {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}}, {1, 0, 0}, 0);
  add_quad(g, {{{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}}}, {-1, 0, 0}, 0);
  add_quad(g, {{{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}}, {0, 1, 0}, 0);
  add_quad(g, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}, {0, -1, 0}, 0);
  finish_sphere(g);
  return g;
}

// For each side, one side quad spans angles i and i+1 and uses the normal at the mid angle (i +
// 0.5). Two cap quads repeat the hub as their last two corners, so each cap yields one real
// triangle and one of zero area. For example, sides = 8 gives 24 quads, 96 vertices and 48
// triangles. With sides 0 or less the geometry is empty.
DffGeometryDesc cylinder_geometry(std::array<float, 3> c, float radius, float half_width, int sides,
                                  const DffMaterialDesc& material) {
  DffGeometryDesc g;
  g.materials.push_back(material);
  const float pi = 3.14159265f;
  auto at = [&](int i, float x) {
    const float a = 2 * pi * static_cast<float>(i) / static_cast<float>(sides);
    return std::array<float, 3>{c[0] + x, c[1] + radius * std::cos(a), c[2] + radius * std::sin(a)};
  };
  for (int i = 0; i < sides; ++i) {
    const float a = 2 * pi * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
    add_quad(g, {{at(i, -half_width), at(i + 1, -half_width), at(i + 1, half_width), at(i, half_width)}},
             {0, std::cos(a), std::sin(a)}, 0);
    // Caps as thin wedges towards the axis.
    const std::array<float, 3> hub_l{c[0] - half_width, c[1], c[2]}, hub_r{c[0] + half_width, c[1], c[2]};
    add_quad(g, {{at(i + 1, -half_width), at(i, -half_width), hub_l, hub_l}}, {-1, 0, 0}, 0);
    add_quad(g, {{at(i, half_width), at(i + 1, half_width), hub_r, hub_r}}, {1, 0, 0}, 0);
  }
  finish_sphere(g);
  return g;
}

// Shifts vertex indices by into's vertex count and material slots by into's material count. For
// example, with 24 vertices and 1 material already present, {0,1,0,2} becomes {24,25,1,26}.
void merge_geometry(DffGeometryDesc& into, const DffGeometryDesc& part) {
  const auto base = static_cast<std::uint32_t>(into.vertices.size());
  const auto mat_base = static_cast<std::uint32_t>(into.materials.size());
  into.vertices.insert(into.vertices.end(), part.vertices.begin(), part.vertices.end());
  into.normals.insert(into.normals.end(), part.normals.begin(), part.normals.end());
  into.prelit.insert(into.prelit.end(), part.prelit.begin(), part.prelit.end());
  if (into.uvs.size() < part.uvs.size()) into.uvs.resize(part.uvs.size());
  for (std::size_t s = 0; s < part.uvs.size(); ++s) {
    // Pads each of into's UV sets with (0, 0) up to the old vertex count, so the part's UVs start
    // at its first vertex.
    into.uvs[s].resize(base);
    into.uvs[s].insert(into.uvs[s].end(), part.uvs[s].begin(), part.uvs[s].end());
  }
  for (auto t : part.triangles) {
    t[0] = static_cast<std::uint16_t>(t[0] + base);
    t[1] = static_cast<std::uint16_t>(t[1] + base);
    t[2] = static_cast<std::uint16_t>(t[2] + mat_base);
    t[3] = static_cast<std::uint16_t>(t[3] + base);
    into.triangles.push_back(t);
  }
  into.materials.insert(into.materials.end(), part.materials.begin(), part.materials.end());
  for (auto s : part.splits) {
    s.material += mat_base;
    for (auto& i : s.indices) i += base;
    into.splits.push_back(std::move(s));
  }
  // The sphere is recomputed over the combined vertices.
  finish_sphere(into);
}

Bytes dff_with_payload(std::span<const std::uint8_t> payload, std::uint32_t stamp) {
  DffModelDesc model;
  model.stamp = stamp;
  model.frames = {DffFrameDesc{"body"}};
  DffGeometryDesc box = box_geometry({0, 0, 0}, {1, 1, 1}, {});
  // Each full 12 bytes become one vertex of three floats in host byte order, and a tail of up to
  // 11 bytes is dropped. For example, 30 bytes give 2 vertices. Normals and UVs are grown along
  // with the vertices; the sphere keeps the box's bounds.
  for (std::size_t at = 0; at + 12 <= payload.size(); at += 12) {
    std::array<float, 3> vertex{};
    std::memcpy(vertex.data(), payload.data() + at, 12);
    box.vertices.push_back(vertex);
    box.normals.push_back({0, 0, 1});
    for (auto& set : box.uvs) set.push_back({0, 0});
  }
  model.geometries = {box};
  model.atomics = {DffAtomicDesc{}};
  return write_dff_clump(model);
}

}  // namespace torq::testsupport
