#include "torq/formats/dff_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <type_traits>

#include "basics/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/formats/dff_geometry.h"
#include "torq/formats/renderware.h"

namespace torq {

namespace {

// A Struct chunk whose record cannot be read: why. The walk records it in
// the model's struct_faults and goes on after the chunk.
struct StructFault {
  const char* why;
};
constexpr StructFault kShortStruct{"its data ends before its record does"};
constexpr StructFault kNoContainer{"the record it belongs to does not exist"};

// Deeper nesting than this does not occur in real models; such chunks are
// stepped over so a crafted file cannot exhaust the stack.
constexpr int kMaxDepth = 64;

template <class T>
T take(basics::ByteReader& r) {
  T value{};
  if (!r.read(value)) throw kShortStruct;
  return value;
}

// `count` records stored as kFields values of Field each, replacing the
// contents of `out` (in the allocator `out` has), with one bounds check and
// one copy through the reader. The count is checked against the bytes left
// before anything is allocated; when the records do not fit, the read fails
// as ByteReader's reads do and `out` is left as it was.
template <class Field, std::size_t kFields, class T>
bool read_table(basics::ByteReader& r, std::size_t count, DffVector<T>& out) {
  if (count > r.remaining() / sizeof(T)) return r.skip(r.remaining() + 1);  // fails, position kept
  out.resize(count);                                                        // records left unset (DffTableAllocator)
  return r.read_records<Field, kFields>(std::span<T>(out));
}

// The same for a Geometry struct's arrays, whose stored count may be
// negative; a count that does not fit throws kShortStruct.
template <class Field, std::size_t kFields, class T>
void take_array(basics::ByteReader& r, std::int64_t count, DffVector<T>& out) {
  if (count < 0 || !read_table<Field, kFields>(r, static_cast<std::size_t>(count), out)) throw kShortStruct;
}

// A Geometry struct (see read_geometry_struct); a record cut short throws
// kShortStruct.
void read_geometry(basics::ByteReader& r, std::uint32_t stamp, TDFFDataGeometry& g) {
  g.flags = take<std::uint16_t>(r);
  g.uv_set_count_stored = take<std::uint8_t>(r);
  g.native_flags = take<std::uint8_t>(r);
  g.uv_set_count = g.uv_set_count_stored;
  if (g.uv_set_count == 0) {
    // Old files leave the byte 0 and say it with the flags alone.
    if (g.flags & kGeoTextured2)
      g.uv_set_count = 2;
    else if (g.flags & kGeoTextured)
      g.uv_set_count = 1;
  }
  g.triangle_count = take<std::int32_t>(r);
  g.vertex_count = take<std::int32_t>(r);
  g.morph_target_count = take<std::int32_t>(r);
  if (rw::stamp_version(stamp) >= 0x34000) {
    g.ambient = g.specular = g.diffuse = 0;
  } else {
    g.ambient = take<float>(r);
    g.specular = take<float>(r);
    g.diffuse = take<float>(r);
  }
  const std::int64_t n = g.vertex_count;
  if (g.flags & kGeoPrelit) take_array<std::uint8_t, 4>(r, n, g.prelit);
  g.uv_sets.clear();
  g.uv_sets.reserve(g.uv_set_count);
  for (int s = 0; s < g.uv_set_count; ++s) {
    DffVector<TDFFUVMAP> set(g.uv_sets.get_allocator());
    take_array<float, 2>(r, n, set);
    g.uv_sets.push_back(std::move(set));
  }
  take_array<std::uint16_t, 4>(r, g.triangle_count, g.triangles);
  for (auto& v : g.bounding_sphere) v = take<float>(r);
  g.has_vertices = take<std::int32_t>(r);
  g.has_normals = take<std::int32_t>(r);
  take_array<float, 3>(r, n, g.vertices);
  if (g.flags & kGeoNormals) take_array<float, 3>(r, n, g.normals);
}

// Text of a String chunk: up to the first zero, trimmed of control
// characters and spaces at both ends.
std::string_view chunk_text(std::span<const std::uint8_t> bytes) {
  return trim_blanks(basics::text_view_before_zero(bytes));
}

// The memory of one model's tables. Small requests (records, short arrays)
// are carved in turn from blocks that grow with the model and are given
// back all at once with the arena; large arrays are allocated on the heap
// one by one and freed with their table. The blocks thus stay small enough
// for the heap to reuse the memory of the model read before.
class ModelArena final : public std::pmr::memory_resource {
 public:
  static constexpr std::size_t kFirstBlock = 32 * 1024;
  static constexpr std::size_t kLarge = 16 * 1024;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (bytes >= kLarge) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    return blocks_.allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    if (bytes >= kLarge) std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::pmr::monotonic_buffer_resource blocks_{kFirstBlock};
};

// Marks a material the walk made whose Material Effects chunk has not been
// read (yet); no chunk has a negative size.
constexpr std::int32_t kEffectsUnread = -1;

class Walker {
 public:
  Walker(std::span<const std::uint8_t> data, DffModel& model) : data_(data), model_(model) {}

  void run() {
    // Whether the walk ends or throws, every material it made holds its
    // effect data: as read, or zero where the material had none.
    struct SettleEffects {
      DffModel& model;
      ~SettleEffects() {
        for (auto& clump : model.clumps)
          for (auto& geometry : clump.geometry_list.geometries)
            for (auto& material : geometry.material_list.materials)
              if (material.texture.effect_data_size == kEffectsUnread) {
                material.texture.effect_data_size = 0;
                material.texture.effect_data.fill(0);
              }
      }
    } settle{model_};
    walk(0, data_.size(), rw::kClump, -1, 0);
  }

 private:
  struct Chunk {
    std::uint32_t type;
    std::uint32_t size;
    std::uint32_t stamp;
    std::size_t header_pos;
    std::size_t data_pos;
    std::size_t end;            // data end, clamped to the enclosing chunk
    std::size_t container_end;  // end of the enclosing chunk's data
  };

  // Walks the chunks inside [start, end) under `context`. `frame_slot` is
  // the frame whose Extension is being walked, -1 outside one.
  void walk(std::size_t start, std::size_t end, std::uint32_t context, int frame_slot, int depth) {
    std::size_t pos = start;
    int frame_extensions = 0;  // Extensions seen directly inside a Frame List
    while (pos < end && end - pos >= rw::kChunkHeaderSize) {
      basics::ByteReader header(data_.subspan(pos, rw::kChunkHeaderSize));
      const rw::ChunkHeader h = *rw::read_chunk_header(header);
      Chunk c{};
      c.type = h.type;
      c.size = h.size;
      c.stamp = h.stamp;
      c.header_pos = pos;
      c.data_pos = pos + rw::kChunkHeaderSize;
      const std::uint64_t declared_end = static_cast<std::uint64_t>(c.data_pos) + c.size;
      c.end = static_cast<std::size_t>(std::min<std::uint64_t>(declared_end, end));
      c.container_end = end;

      if (depth < kMaxDepth) {
        int slot = frame_slot;
        if (c.type == rw::kExtension && context == rw::kFrameList && frame_slot < 0) slot = frame_extensions++;
        const Descent inner = handle(c, context, slot);
        if (inner.context != 0) walk(c.data_pos, c.end, inner.context, inner.frame_slot, depth + 1);
      }
      if (c.type == 0 || declared_end >= end) break;
      pos = static_cast<std::size_t>(declared_end);
    }
  }

  std::span<const std::uint8_t> body(const Chunk& c) const { return data_.subspan(c.data_pos, c.end - c.data_pos); }

  // The arrays of a Geometry struct and a Bin Mesh are copied straight from
  // the body into the model (ByteReader::read_records), at whatever address
  // the file puts them.
  static_assert(std::is_trivial_v<TDFFColour> && std::is_trivial_v<TDFFUVMAP> && std::is_trivial_v<TDFFTriangle> &&
                    std::is_trivial_v<TDFFVector>,
                "array records must be trivial to be copied as bytes");

  [[noreturn]] void missing(const Chunk& c, const char* what, const char* container) const {
    throw FormatError(std::string(what) + " chunk at offset " + std::to_string(c.header_pos) + " has no " + container +
                      " to belong to");
  }

  TDFFClump& latest_clump(const Chunk& c, const char* what) {
    if (model_.clumps.empty()) missing(c, what, "clump");
    return model_.clumps.back();
  }

  TDFFGeometry& latest_geometry(const Chunk& c, const char* what) {
    auto& geometries = latest_clump(c, what).geometry_list.geometries;
    if (geometries.empty()) missing(c, what, "geometry");
    return geometries.back();
  }

  TDFFMaterial& latest_material(const Chunk& c, const char* what) {
    auto& materials = latest_geometry(c, what).material_list.materials;
    if (materials.empty()) missing(c, what, "material");
    return materials.back();
  }

  // The chunks a container holds are walked by walk() itself, after
  // handle() has made their record; handle() says under which context.
  struct Descent {
    std::uint32_t context = 0;  // 0: the chunk's data is not walked
    int frame_slot = -1;
  };

  Descent handle(const Chunk& c, std::uint32_t context, int frame_slot) {
    using namespace rw;
    switch (c.type) {
      case kStruct:
        try {
          read_struct(c, context);
        } catch (const StructFault& fault) {
          model_.struct_faults.push_back("Struct chunk at offset " + std::to_string(c.header_pos) + ": " + fault.why);
        }
        break;
      case kString:
      case kFrameName:
        read_string(c, context, frame_slot);
        break;
      case kExtension:
        return {context, frame_slot};
      case kTexture:
        return {kTexture};
      case kMaterial: {
        auto& materials = latest_geometry(c, "Material").material_list.materials;
        // Its effect data is left unset (not cleared and then copied over)
        // until the walk is over: see run().
        materials.emplace_back(materials.get_allocator()).texture.effect_data_size = kEffectsUnread;
        return {kMaterial};
      }
      case kMaterialList:
        return {kMaterialList};
      case kFrameList:
        return {kFrameList};
      case kGeometry: {
        auto& geometries = latest_clump(c, "Geometry").geometry_list.geometries;
        geometries.emplace_back(geometries.get_allocator());
        return {kGeometry};
      }
      case kClump:
        model_.clumps.emplace_back(model_.allocator());
        return {kClump};
      case kAtomic:
        latest_clump(c, "Atomic").atomics.emplace_back();
        return {kAtomic};
      case kGeometryList:
        return {kGeometryList};
      case kMaterialEffects:
        // Atomics carry a small effects chunk of their own; only the one
        // inside a material's Extension is material data.
        if (context == kMaterial) read_material_effects(c, latest_material(c, "Material Effects"));
        break;
      case kBinMesh:
        read_bin_mesh(basics::ByteReader(body(c)), latest_geometry(c, "Bin Mesh").material_split);
        break;
      case kSpecularMaterial: {
        auto& material = latest_material(c, "Specular Material");
        auto data = body(c);
        if (data.size() > 4) {
          data = data.subspan(4, std::min<std::size_t>(data.size() - 4, 256));
          material.texture.specular_name = basics::text_view_before_zero(data);
        }
        break;
      }
      default:  // collision model, skins, lights, 2d effects, ...: stepped over
        break;
    }
    return {};
  }

  void read_string(const Chunk& c, std::uint32_t context, int frame_slot) {
    if (context == rw::kTexture) {
      auto& texture = latest_material(c, "String").texture;
      (texture.name_seen ? texture.mask_name : texture.name) = chunk_text(body(c));
      texture.name_seen = true;
    } else if (context == rw::kFrameList) {
      // A name belongs to the frame whose Extension holds it; a name chunk
      // found outside any frame's Extension goes to the next frame in turn.
      const int target = frame_slot >= 0 ? frame_slot : model_.frame_name_counter;
      ++model_.frame_name_counter;
      if (model_.clumps.empty()) return;
      auto& frames = model_.clumps.back().frame_list.frames;
      if (target >= 0 && static_cast<std::size_t>(target) < frames.size())
        frames[static_cast<std::size_t>(target)].name = chunk_text(body(c));
    }
  }

  void read_struct(const Chunk& c, std::uint32_t context) {
    basics::ByteReader r(body(c));
    auto require_clump = [&]() -> TDFFClump& {
      if (model_.clumps.empty()) throw kNoContainer;
      return model_.clumps.back();
    };
    auto require_geometry = [&]() -> TDFFGeometry& {
      auto& geometries = require_clump().geometry_list.geometries;
      if (geometries.empty()) throw kNoContainer;
      return geometries.back();
    };
    switch (context) {
      case rw::kClump: {
        auto& clump = require_clump();
        clump.atomic_count = take<std::int32_t>(r);
        reserve_chunks(clump.atomics, clump.atomic_count, c);
        break;
      }
      case rw::kGeometryList: {
        auto& clump = require_clump();
        clump.geometry_list.geometry_count = take<std::int32_t>(r);
        reserve_chunks(clump.geometry_list.geometries, clump.geometry_list.geometry_count, c);
        break;
      }
      case rw::kFrameList:
        read_frame_list(r, require_clump().frame_list);
        break;
      case rw::kGeometry: {
        auto& geometry = require_geometry().data;
        read_geometry(r, c.stamp, geometry);
        break;
      }
      case rw::kMaterial: {
        auto& materials = require_geometry().material_list.materials;
        if (materials.empty()) throw kNoContainer;
        read_material(r, c, materials.back());
        break;
      }
      case rw::kMaterialList: {
        auto& list = require_geometry().material_list;
        list.material_count = take<std::int32_t>(r);
        list.first_material_index = take<std::int32_t>(r);
        reserve_chunks(list.materials, list.material_count, c);
        break;
      }
      case rw::kAtomic: {
        auto& atomics = require_clump().atomics;
        if (atomics.empty()) throw kNoContainer;
        auto& atomic = atomics.back();
        atomic.frame = take<std::int32_t>(r);
        atomic.geometry = take<std::int32_t>(r);
        atomic.flags = take<std::int32_t>(r);
        atomic.spare = take<std::int32_t>(r);
        break;
      }
      default:
        break;
    }
  }

  // Room for the records of `count` chunks that the rest of the container
  // after struct `c` is to hold, as many as its bytes can: every chunk takes
  // at least its header.
  template <class T>
  static void reserve_chunks(DffVector<T>& records, std::int32_t count, const Chunk& c) {
    if (count <= 0) return;
    const std::size_t room = (c.container_end - c.end) / rw::kChunkHeaderSize;
    records.reserve(records.size() + std::min(static_cast<std::size_t>(count), room));
  }

  void read_frame_list(basics::ByteReader& r, TDFFFrameList& list) {
    list.frame_count = take<std::int32_t>(r);
    model_.frame_name_counter = 0;
    // Frames are read while the struct holds them; a count larger than the
    // data gives only the frames that are there.
    const std::size_t wanted = list.frame_count > 0 ? static_cast<std::size_t>(list.frame_count) : 0;
    list.frames.assign(std::min(wanted, r.remaining() / 56), TDFFFrame{});
    for (auto& f : list.frames) {
      for (auto& v : f.rotation) v = take<float>(r);
      for (auto& v : f.position) v = take<float>(r);
      f.parent = take<std::int32_t>(r);
      f.flags[0] = take<std::uint16_t>(r);
      f.flags[1] = take<std::uint16_t>(r);
      f.matrix = {f.rotation[0], f.rotation[1], f.rotation[2], 0.0f, f.rotation[3], f.rotation[4], f.rotation[5], 0.0f,
                  f.rotation[6], f.rotation[7], f.rotation[8], 0.0f, f.position[0], f.position[1], f.position[2], 1.0f};
    }
  }

  void read_material(basics::ByteReader& r, const Chunk& c, TDFFMaterial& m) {
    m.struct_position = static_cast<std::int32_t>(c.data_pos);
    m.texture.name_seen = false;
    m.flags = take<std::int32_t>(r);
    for (auto& b : m.colour) b = take<std::uint8_t>(r);
    m.spare = take<std::int32_t>(r);
    m.textured = take<std::int32_t>(r);
    m.ambient = take<float>(r);
    m.specular = take<float>(r);
    m.diffuse = take<float>(r);
  }

  void read_material_effects(const Chunk& c, TDFFMaterial& m) {
    auto& t = m.texture;
    t.effect_data_size = static_cast<std::int32_t>(c.size);
    t.reflection_name.clear();
    t.reflection_name_size = 0;
    const auto data = body(c);
    const auto effect = data.size() > 4 ? data.subspan(4) : data.first(0);
    // Cleared whole (a fixed size: a few vector stores), then the chunk's
    // bytes copied over the start. The length goes through a volatile so
    // that the library's memcpy copies it: for the few dozen bytes a real
    // chunk holds it is several times faster than the string instruction
    // the compiler picks for a length it knows to be at most 376.
    t.effect_data.fill(0);
    const volatile std::size_t kept = std::min(effect.size(), kEffectDataSize);
    if (kept > 0) std::memcpy(t.effect_data.data(), effect.data(), kept);
    if (effect.empty()) return;
    // An environment-map effect (type 2) that carries a texture: the name
    // String's header sits at 44, its characters from 56.
    constexpr std::uint32_t kEnvMapEffect = 2;
    const auto word_at = [&effect](std::size_t offset) {
      basics::ByteReader r(effect);
      return r.seek(offset) ? r.u32().value_or(0) : 0;
    };
    if (word_at(0) == kEnvMapEffect && word_at(12) != 0 && effect.size() >= 56) {
      t.reflection_name_size = word_at(48);
      const auto chars = effect.subspan(56);
      t.reflection_name =
          basics::text_view_before_zero(chars.first(std::min<std::size_t>(chars.size(), t.reflection_name_size)));
    }
  }

  std::span<const std::uint8_t> data_;
  DffModel& model_;
};

}  // namespace

bool read_geometry_struct(basics::ByteReader& r, std::uint32_t stamp, TDFFDataGeometry& g) {
  try {
    read_geometry(r, stamp, g);
    return true;
  } catch (const StructFault&) {
    return false;
  }
}

void read_bin_mesh(basics::ByteReader r, TDFFMaterialSplit& split) {
  split = TDFFMaterialSplit{};  // assigned: the tables keep their allocator
  if (!r.read(split.flags) || !r.read(split.split_count) || !r.read(split.total_index_count)) return;
  // Splits and their indices are read while the chunk holds them.
  split.splits.reserve(std::min<std::size_t>(split.split_count, r.remaining() / 8));
  for (std::uint32_t i = 0; i < split.split_count && r.remaining() >= 8; ++i) {
    split.splits.push_back({0, 0, DffVector<std::uint32_t>(split.splits.get_allocator())});
    TDFFSplit& s = split.splits.back();
    r.read(s.index_count);
    r.read(s.material_index);
    read_table<std::uint32_t, 1>(r, std::min<std::size_t>(s.index_count, r.remaining() / 4), s.indices);
  }
}

void DffModel::loadfromfile(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  try {
    loadfrombuffer(bytes);
  } catch (const FormatError& e) {
    throw FormatError(path.string() + ": " + e.what());
  }
}

DffModel::DffModel(const DffModel& other)
    : clumps(other.clumps), frame_name_counter(other.frame_name_counter), struct_faults(other.struct_faults) {}

DffModel& DffModel::operator=(const DffModel& other) {
  if (this != &other) *this = DffModel(other);
  return *this;
}

DffModel& DffModel::operator=(DffModel&& other) noexcept {
  if (this != &other) {
    // The tables in this model's arena go before the arena does.
    clumps = std::move(other.clumps);
    arena_ = std::move(other.arena_);
    frame_name_counter = other.frame_name_counter;
    struct_faults = std::move(other.struct_faults);
  }
  return *this;
}

DffAllocator DffModel::allocator() const { return arena_ ? DffAllocator(arena_.get()) : DffAllocator(); }

void DffModel::loadfrombuffer(std::span<const std::uint8_t> data) {
  clearmodel();
  struct_faults.clear();
  arena_ = std::make_unique<ModelArena>();
  Walker(data, *this).run();
}

void DffModel::clearmodel() {
  clumps.clear();
  arena_.reset();
}

}  // namespace torq
