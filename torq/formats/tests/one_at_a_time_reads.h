// The Geometry struct and the Bin Mesh chunk read one value at a time, each
// value with its own bounds check: the reader's way before it read whole
// arrays. Kept as the reference that the differential test and fuzz target
// hold the array reads of dff_geometry.h against, and compared with them
// field by field (same_geometry, same_split).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "basics/byte_reader.h"
#include "torq/formats/dff_reader.h"
#include "torq/formats/renderware.h"

namespace torq::reference {

// Thrown by take and take_array when the reader runs out or a count cannot fit;
// read_geometry_struct catches it and turns it into a false result.
struct ShortRecord {};

// Reads one value with its own bounds check and throws instead of returning a flag, so a chain of
// takes stops at the first field that is cut short.
template <class T>
T take(basics::ByteReader& r) {
  T value{};
  if (!r.read(value)) throw ShortRecord{};
  return value;
}

template <class T, class ReadOne>
void take_array(basics::ByteReader& r, std::int64_t count, std::size_t elem_size, DffVector<T>& out, ReadOne read_one) {
  // The count is checked against the bytes left before the resize, so a damaged count never
  // allocates: a count of 1000 with elem_size 12 and 100 bytes left fails, since 100 / 12 is 8. A
  // negative count fails too. elem_size is the element's size in the stream, not sizeof(T).
  if (count < 0 || static_cast<std::uint64_t>(count) > r.remaining() / elem_size) throw ShortRecord{};
  out.resize(static_cast<std::size_t>(count));
  // Each element still reads field by field, and every one of those reads is checked again.
  for (auto& item : out) read_one(item);
}

inline TDFFVector take_vector(basics::ByteReader& r) {
  TDFFVector v;
  v.x = take<float>(r);
  v.y = take<float>(r);
  v.z = take<float>(r);
  return v;
}

// False when the record is cut short; what was read before stays.
inline bool read_geometry_struct(basics::ByteReader& r, std::uint32_t stamp, TDFFDataGeometry& g) {
  try {
    g.flags = take<std::uint16_t>(r);
    g.uv_set_count_stored = take<std::uint8_t>(r);
    g.native_flags = take<std::uint8_t>(r);
    g.uv_set_count = g.uv_set_count_stored;
    // A stored count of zero is derived from the flags, and kGeoTextured2 wins over kGeoTextured:
    // with both bits set the count is 2. uv_set_count_stored keeps the raw byte either way.
    if (g.uv_set_count == 0) g.uv_set_count = (g.flags & kGeoTextured2) ? 2 : (g.flags & kGeoTextured) ? 1 : 0;
    g.triangle_count = take<std::int32_t>(r);
    g.vertex_count = take<std::int32_t>(r);
    g.morph_target_count = take<std::int32_t>(r);
    // At or past this version the struct carries no surface properties, so the three fields are
    // set to zero instead of keeping what g held before.
    if (rw::stamp_version(stamp) >= 0x34000) {
      g.ambient = g.specular = g.diffuse = 0;
    } else {
      g.ambient = take<float>(r);
      g.specular = take<float>(r);
      g.diffuse = take<float>(r);
    }
    // Every per-vertex array below uses this count, so a negative vertex_count fails in
    // take_array.
    const std::int64_t n = g.vertex_count;
    // Prelit colours are present only with kGeoPrelit, at 4 bytes per vertex.
    if (g.flags & kGeoPrelit)
      take_array(r, n, 4, g.prelit, [&](TDFFColour& col) {
        for (auto& b : col) b = take<std::uint8_t>(r);
      });
    // Cleared so that sets from an earlier call do not remain. A set cut short is never pushed,
    // because the throw leaves before push_back.
    g.uv_sets.clear();
    for (int s = 0; s < g.uv_set_count; ++s) {
      DffVector<TDFFUVMAP> set;
      take_array(r, n, 8, set, [&](TDFFUVMAP& uv) {
        uv.u = take<float>(r);
        uv.v = take<float>(r);
      });
      g.uv_sets.push_back(std::move(set));
    }
    // Each triangle takes 8 bytes, read as 16-bit values one at a time.
    take_array(r, g.triangle_count, 8, g.triangles, [&](TDFFTriangle& t) {
      for (auto& v : t.v) v = take<std::uint16_t>(r);
    });
    for (auto& v : g.bounding_sphere) v = take<float>(r);
    g.has_vertices = take<std::int32_t>(r);
    g.has_normals = take<std::int32_t>(r);
    take_array(r, n, 12, g.vertices, [&](TDFFVector& v) { v = take_vector(r); });
    // Normals follow the vertices only when kGeoNormals is set.
    if (g.flags & kGeoNormals) take_array(r, n, 12, g.normals, [&](TDFFVector& v) { v = take_vector(r); });
    return true;
  } catch (const ShortRecord&) {
    return false;
  }
}

inline void read_bin_mesh(basics::ByteReader r, TDFFMaterialSplit& split) {
  // Reset first, so a header cut short leaves a value-initialised split with no splits.
  split = TDFFMaterialSplit{};
  if (!r.read(split.flags) || !r.read(split.split_count) || !r.read(split.total_index_count)) return;
  // The loop ends after split_count splits or as soon as fewer than 8 bytes remain. Because of
  // this, a huge split_count from damaged data stops once the data runs out. The two header reads
  // that follow are not checked themselves; this guard stands before them.
  for (std::uint32_t i = 0; i < split.split_count && r.remaining() >= 8; ++i) {
    TDFFSplit s;
    r.read(s.index_count);
    r.read(s.material_index);
    // The index count is clipped to what is left: an index_count of 10 with 20 bytes remaining
    // reads 5 indices.
    const std::size_t n = std::min<std::size_t>(s.index_count, r.remaining() / 4);
    s.indices.resize(n);
    for (auto& index : s.indices) r.read(index);
    // s.index_count keeps the stored value even when indices is shorter; split_difference compares
    // the two separately.
    split.splits.push_back(std::move(s));
  }
}

// Bitwise equality of float arrays: a NaN read from damaged data equals
// itself, and -0 differs from 0.
template <class T>
bool same_bytes(const DffVector<T>& a, const DffVector<T>& b) {
  // Sizes are compared first, and the empty check keeps memcmp away from the data() of empty
  // vectors.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

template <class T>
bool same_value(const T& a, const T& b) {
  // Used for single floats and for bounding_sphere as a whole, with the same bitwise rule as
  // same_bytes.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The first field in which two geometries differ; empty when they agree.
inline std::string geometry_difference(const TDFFDataGeometry& a, const TDFFDataGeometry& b) {
  // The first mismatch in this order decides the name that is returned, so later fields are not
  // looked at once one differs.
  if (a.flags != b.flags) return "flags";
  if (a.uv_set_count != b.uv_set_count) return "uv_set_count";
  if (a.uv_set_count_stored != b.uv_set_count_stored) return "uv_set_count_stored";
  if (a.native_flags != b.native_flags) return "native_flags";
  if (a.triangle_count != b.triangle_count) return "triangle_count";
  if (a.vertex_count != b.vertex_count) return "vertex_count";
  if (a.morph_target_count != b.morph_target_count) return "morph_target_count";
  if (!same_value(a.ambient, b.ambient) || !same_value(a.specular, b.specular) || !same_value(a.diffuse, b.diffuse))
    return "surface properties";
  if (!same_bytes(a.prelit, b.prelit)) return "prelit";
  // The set counts are compared first, so the loop below stays in range for b.
  if (a.uv_sets.size() != b.uv_sets.size()) return "uv_sets count";
  for (std::size_t s = 0; s < a.uv_sets.size(); ++s)
    if (!same_bytes(a.uv_sets[s], b.uv_sets[s])) return "uv_sets[" + std::to_string(s) + "]";
  if (!same_bytes(a.triangles, b.triangles)) return "triangles";
  if (!same_value(a.bounding_sphere, b.bounding_sphere)) return "bounding_sphere";
  if (a.has_vertices != b.has_vertices) return "has_vertices";
  if (a.has_normals != b.has_normals) return "has_normals";
  if (!same_bytes(a.vertices, b.vertices)) return "vertices";
  if (!same_bytes(a.normals, b.normals)) return "normals";
  return {};
}

// Reports "header" if any of the three header words differ. It reports "split count read" when the
// number of splits actually read differs, which read_bin_mesh makes smaller than split_count when
// bytes run out.
inline std::string split_difference(const TDFFMaterialSplit& a, const TDFFMaterialSplit& b) {
  if (a.flags != b.flags || a.split_count != b.split_count || a.total_index_count != b.total_index_count)
    return "header";
  if (a.splits.size() != b.splits.size()) return "split count read";
  for (std::size_t i = 0; i < a.splits.size(); ++i) {
    const auto& x = a.splits[i];
    const auto& y = b.splits[i];
    if (x.index_count != y.index_count || x.material_index != y.material_index || !same_bytes(x.indices, y.indices))
      return "split " + std::to_string(i);
  }
  return {};
}

}  // namespace torq::reference
