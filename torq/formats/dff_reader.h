// Reader of RenderWare DFF model files (clump streams) of the three games.
//
// The reader walks the chunk tree, reads what the viewer draws (clumps,
// frames, geometries, materials, bin-mesh splits, atomics) and steps over
// everything else by its declared size. Every read is bounded by the data
// and by the enclosing chunk: a damaged file may leave the model incomplete
// but can never make the reader leave its buffers, and no count taken from
// the file decides an allocation larger than the bytes that back it.
//
// A model read from a file keeps its tables (frames, geometries, their
// arrays, materials, splits) in one arena of its own, so that a model of
// many small parts costs a few allocations instead of several per part
// (large arrays take one allocation each, as any vector's).
// The tables are vectors with an allocator of their own (DffVector): one
// made by other code (a test, a copy of a part) uses the heap like any
// vector.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "torq/formats/format_error.h"

namespace torq {

// The allocator of a model's tables: memory from a resource (the model's
// arena; the default heap when made without one). A copied table takes the
// default heap, never the arena of the table it was copied from.
//
// Records of a trivial type (the array records below, indices) that a
// table makes without a value are left unset, not zeroed: the reader sizes
// an array and copies its bytes over it in one piece. Whoever grows such a
// table with resize() sets the new records.
template <class T>
class DffTableAllocator {
 public:
  using value_type = T;

  DffTableAllocator() noexcept = default;
  explicit DffTableAllocator(std::pmr::memory_resource* resource) noexcept : resource_(resource) {}
  template <class U>
  DffTableAllocator(const DffTableAllocator<U>& other) noexcept : resource_(other.resource()) {}

  T* allocate(std::size_t n) { return static_cast<T*>(resource_->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { resource_->deallocate(p, n * sizeof(T), alignof(T)); }
  DffTableAllocator select_on_container_copy_construction() const noexcept { return {}; }
  std::pmr::memory_resource* resource() const noexcept { return resource_; }

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    if constexpr (std::is_trivial_v<U>)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U();
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  friend bool operator==(const DffTableAllocator& a, const DffTableAllocator<U>& b) noexcept {
    return a.resource() == b.resource() || a.resource()->is_equal(*b.resource());
  }

 private:
  std::pmr::memory_resource* resource_ = std::pmr::new_delete_resource();
};

// The tables of a model, and its texture names.
template <class T>
using DffVector = std::vector<T, DffTableAllocator<T>>;
using DffAllocator = DffTableAllocator<std::byte>;
using DffString = std::basic_string<char, std::char_traits<char>, DffTableAllocator<char>>;

// Geometry flags.
inline constexpr std::uint16_t kGeoTriStrip = 0x01;
inline constexpr std::uint16_t kGeoPositions = 0x02;
inline constexpr std::uint16_t kGeoTextured = 0x04;
inline constexpr std::uint16_t kGeoPrelit = 0x08;
inline constexpr std::uint16_t kGeoNormals = 0x10;
inline constexpr std::uint16_t kGeoLight = 0x20;
inline constexpr std::uint16_t kGeoModulateColour = 0x40;
inline constexpr std::uint16_t kGeoTextured2 = 0x80;

// The records of the large per-vertex and per-triangle arrays are trivial
// types, without member initialisers, so that an array of them is copied
// from the file as one block of bytes. A record made with {} is all zero.
struct TDFFUVMAP {
  float u;
  float v;
};

struct TDFFVector {
  float x;
  float y;
  float z;
};

// Red, green, blue, alpha as stored.
using TDFFColour = std::array<std::uint8_t, 4>;

struct TDFFTriangle {
  std::uint16_t v[4];  // four uint16 as stored
};

struct TDFFFrame {
  std::string name;                 // trimmed; empty when the file gives none
  std::array<float, 16> matrix{};   // column-major, for the GL matrix stack
  std::array<float, 9> rotation{};  // right, up, at as stored
  std::array<float, 3> position{};
  std::int32_t parent = -1;
  std::array<std::uint16_t, 2> flags{};  // matrix-flags word, low then high half
};

struct TDFFFrameList {
  TDFFFrameList() = default;
  explicit TDFFFrameList(DffAllocator a) : frames(a) {}
  std::int32_t frame_count = 0;  // as stored
  DffVector<TDFFFrame> frames;
};

struct TDFFDataGeometry {
  TDFFDataGeometry() = default;
  explicit TDFFDataGeometry(DffAllocator a) : prelit(a), uv_sets(a), triangles(a), vertices(a), normals(a) {}
  std::uint16_t flags = 0;
  // Texture-coordinate sets read. Old files store 0 here although they are
  // textured; the set count then follows flags 0x04 (one) and 0x80 (two).
  std::uint8_t uv_set_count = 0;
  std::uint8_t uv_set_count_stored = 0;  // the byte as stored
  std::uint8_t native_flags = 0;
  std::int32_t triangle_count = 0;
  std::int32_t vertex_count = 0;
  std::int32_t morph_target_count = 0;
  float ambient = 0;
  float specular = 0;
  float diffuse = 0;
  DffVector<TDFFColour> prelit;
  DffVector<DffVector<TDFFUVMAP>> uv_sets;
  DffVector<TDFFTriangle> triangles;
  std::array<float, 4> bounding_sphere{};  // centre x, y, z, radius
  std::int32_t has_vertices = 0;
  std::int32_t has_normals = 0;
  DffVector<TDFFVector> vertices;
  DffVector<TDFFVector> normals;
};

inline constexpr std::size_t kEffectDataSize = 376;

struct TDFFTexture {
  TDFFTexture() : effect_data{} {}
  // The reader's: effect_data is left unset, for the reader to fill or
  // clear once it has walked the material.
  explicit TDFFTexture(DffAllocator a) : name(a), mask_name(a), specular_name(a), reflection_name(a) {}
  DffString name;       // first String of the Texture chunk, trimmed
  DffString mask_name;  // later Strings of the Texture chunk, trimmed
  bool name_seen = false;
  DffString specular_name;            // from the Specular Material chunk, at most 256 bytes
  std::int32_t effect_data_size = 0;  // size of the Material Effects chunk
  // The Material Effects chunk data after its first 4 bytes.
  std::array<std::uint8_t, kEffectDataSize> effect_data;
  // Reflection texture of an environment-map effect that carries one: the
  // whole name its String chunk holds, and that chunk's size (16 for names
  // up to 15 characters, 20 for 16 to 19, ...). Empty / 0 otherwise.
  DffString reflection_name;
  std::uint32_t reflection_name_size = 0;
};

struct TDFFMaterial {
  // Every member starts at zero by its initialiser. The constructor is
  // written out so that a new material in the table (emplace_back) is set
  // up by those initialisers alone, not cleared whole beforehand as well.
  TDFFMaterial() {}
  explicit TDFFMaterial(DffAllocator a) : texture(a) {}

  std::int32_t flags = 0;
  TDFFColour colour{};
  std::int32_t spare = 0;
  std::int32_t textured = 0;
  float ambient = 0;
  float specular = 0;
  float diffuse = 0;
  std::int32_t struct_position = 0;  // file position of the struct's data
  TDFFTexture texture;
};

struct TDFFMaterialList {
  TDFFMaterialList() = default;
  explicit TDFFMaterialList(DffAllocator a) : materials(a) {}
  std::int32_t material_count = 0;        // as stored
  std::int32_t first_material_index = 0;  // as stored
  DffVector<TDFFMaterial> materials;      // one per Material chunk
};

struct TDFFSplit {
  std::uint32_t index_count = 0;     // as stored
  std::uint32_t material_index = 0;  // into the geometry's materials
  DffVector<std::uint32_t> indices;
};

struct TDFFMaterialSplit {
  TDFFMaterialSplit() = default;
  explicit TDFFMaterialSplit(DffAllocator a) : splits(a) {}
  std::uint32_t flags = 0;  // 0 triangle lists, 1 triangle strips
  std::uint32_t split_count = 0;
  std::uint32_t total_index_count = 0;
  DffVector<TDFFSplit> splits;
};

struct TDFFGeometry {
  TDFFGeometry() = default;
  explicit TDFFGeometry(DffAllocator a) : data(a), material_list(a), material_split(a) {}
  TDFFDataGeometry data;
  TDFFMaterialList material_list;
  TDFFMaterialSplit material_split;
};

struct TDFFGeometryList {
  TDFFGeometryList() = default;
  explicit TDFFGeometryList(DffAllocator a) : geometries(a) {}
  std::int32_t geometry_count = 0;     // as stored
  DffVector<TDFFGeometry> geometries;  // one per Geometry chunk
};

struct TDFFAtomic {
  std::int32_t frame = 0;
  std::int32_t geometry = 0;
  std::int32_t flags = 0;
  std::int32_t spare = 0;
};

// Reserved for a collision model; San Andreas clumps carry one in a chunk
// that the reader steps over, so this stays empty.
struct Tcollisionmodel {};

struct TDFFClump {
  TDFFClump() = default;
  explicit TDFFClump(DffAllocator a) : frame_list(a), geometry_list(a), atomics(a) {}
  std::int32_t atomic_count = 0;  // first word of the clump's struct
  TDFFFrameList frame_list;
  TDFFGeometryList geometry_list;
  DffVector<TDFFAtomic> atomics;  // one per Atomic chunk
  Tcollisionmodel collision;
};

// A model owns the arena its clumps' tables lie in. Moving a model moves the
// arena with them; a copy of a model (or of any part of it) holds its tables
// on the heap, independent of the original.
class DffModel {
  // Declared before the clumps, so that they are released before it.
  std::unique_ptr<std::pmr::memory_resource> arena_;

 public:
  DffModel() = default;
  DffModel(const DffModel& other);
  DffModel(DffModel&& other) noexcept = default;
  DffModel& operator=(const DffModel& other);
  DffModel& operator=(DffModel&& other) noexcept;
  ~DffModel() = default;

  std::vector<TDFFClump> clumps;
  // Frame that receives the next name chunk found outside any frame's
  // Extension; reset whenever a frame list's struct is read.
  std::int32_t frame_name_counter = 0;
  // Struct chunks whose record could not be read, one line each ("Struct
  // chunk at offset N: why"). The walk goes on after such a chunk.
  std::vector<std::string> struct_faults;

  // Reads the file and replaces the model. Throws FileError when the file
  // cannot be read and FormatError for a structural fault outside a Struct
  // chunk (a Geometry before any Clump, a Material before any Geometry,
  // ...), naming the file and the chunk's offset. Whatever was read before
  // the fault stays.
  void loadfromfile(const std::filesystem::path& path);
  // The same on bytes already in memory (they are not kept).
  void loadfrombuffer(std::span<const std::uint8_t> data);
  // Releases the whole model (and its arena); the frame-name counter is
  // kept.
  void clearmodel();

  // The allocator the reader makes the next clump's tables with: the
  // model's arena while it holds one, the default heap otherwise.
  DffAllocator allocator() const;
};

}  // namespace torq
