// Writer of synthetic DFF model files for tests, benchmarks, fuzz seeds and
// the demo game folders. It writes the chunk tree the games' own files use:
// Clump { Struct, Frame List { Struct, Extension { name }... }, Geometry
// List { Struct, Geometry { Struct, Material List { Struct, Material
// { Struct, Texture { Struct, String, String, Extension }, Extension
// { Material Effects, Specular Material } }... }, Extension { Bin Mesh }
// }... }, Atomic { Struct, Extension }..., Extension { Collision } }.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torq::testsupport {

inline constexpr std::uint32_t kStampSA = 0x1803FFFF;   // 3.6.0.3
inline constexpr std::uint32_t kStampVC = 0x0C02FFFF;   // 3.3.0.2
inline constexpr std::uint32_t kStampIII = 0x0401FFFF;  // 3.1.0.1
inline constexpr std::uint32_t kStampOld = 0x00000310;  // old-style 3.1.0.0

using Bytes = std::vector<std::uint8_t>;

// One chunk: 12-byte header (type, payload size, stamp) and the payload.
Bytes rw_chunk(std::uint32_t type, std::span<const std::uint8_t> payload, std::uint32_t stamp);
// A chunk whose payload is the given chunks one after the other.
Bytes rw_container(std::uint32_t type, const std::vector<Bytes>& children, std::uint32_t stamp);
// A String chunk: the text, a zero, then zeros up to `size` bytes (0 = the
// next multiple of 4 that holds text and zero).
Bytes rw_string(std::string_view text, std::uint32_t stamp, std::uint32_t size = 0);

struct DffFrameDesc {
  std::string name;
  int parent = -1;
  std::array<float, 3> position{};
  std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool write_name = true;  // false: the frame's Extension holds no name chunk
};

struct DffMaterialDesc {
  std::array<std::uint8_t, 4> colour{255, 255, 255, 255};
  std::string texture;  // empty: no Texture chunk
  std::string mask;
  std::vector<std::string> extra_mask_strings;  // further Strings after the mask
  // Environment-map effect with a reflection texture (empty: no effect).
  std::string reflection;
  std::uint32_t reflection_string_size = 0;  // 0: the name padded to 4
  std::string specular;                      // empty: no Specular Material chunk
};

struct DffSplitDesc {
  std::uint32_t material = 0;
  std::vector<std::uint32_t> indices;
};

struct DffGeometryDesc {
  std::optional<std::uint16_t> flags;       // default: from what is given
  std::optional<std::uint8_t> uv_set_byte;  // default: uvs.size()
  std::optional<std::uint32_t> stamp;       // default: the model's stamp
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<std::uint8_t, 4>> prelit;
  std::vector<std::vector<std::array<float, 2>>> uvs;  // one array per set
  std::vector<std::array<std::uint16_t, 4>> triangles;
  std::array<float, 4> sphere{0, 0, 0, 1};
  std::array<float, 3> surface{1, 1, 1};  // ambient, specular, diffuse (old stamps)
  std::vector<DffMaterialDesc> materials;
  bool strips = false;
  std::vector<DffSplitDesc> splits;
  bool write_bin_mesh = true;
};

struct DffAtomicDesc {
  int frame = 0;
  int geometry = 0;
  // The 4-byte Material Effects chunk San Andreas atomics carry.
  bool atomic_effects = false;
};

struct DffModelDesc {
  std::uint32_t stamp = kStampSA;
  std::vector<DffFrameDesc> frames;
  std::vector<DffGeometryDesc> geometries;
  std::vector<DffAtomicDesc> atomics;
  std::optional<std::uint32_t> atomic_count;  // default: atomics.size()
  Bytes collision;                            // non-empty: a Collision Model chunk in the clump's Extension
};

Bytes write_dff_clump(const DffModelDesc& model);

// A model the DFF reader takes: one frame, a box geometry and one atomic.
// The payload's bytes become extra vertices (no triangle uses them), so each
// payload gives a model of its own content and about its size.
Bytes dff_with_payload(std::span<const std::uint8_t> payload, std::uint32_t stamp = kStampSA);

// Geometry flags as the games set them for what the description holds
// (prelit colours, normals, UV sets, textures).
std::uint16_t default_geometry_flags(const DffGeometryDesc& g);

// Axis-aligned box centred at `centre`, one material, 12 triangles (one
// triangle-list split), normals and one UV set.
DffGeometryDesc box_geometry(std::array<float, 3> centre, std::array<float, 3> half, const DffMaterialDesc& material);
// Cylinder along the x axis (a wheel or a rotor hub), `sides` around.
DffGeometryDesc cylinder_geometry(std::array<float, 3> centre, float radius, float half_width, int sides,
                                  const DffMaterialDesc& material);
// Appends `part` (vertices, triangles, splits, materials) to `into`.
void merge_geometry(DffGeometryDesc& into, const DffGeometryDesc& part);

}  // namespace torq::testsupport
