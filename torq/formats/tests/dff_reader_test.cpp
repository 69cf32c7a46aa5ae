// DFF reader: chunk walk, struct readers, names, effects, failures.
#include <gtest/gtest.h>

#include <memory>
#include <memory_resource>
#include <vector>

#include "basics/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/formats/dff_reader.h"
#include "torq/formats/renderware.h"

namespace torq {
namespace {

using namespace testsupport;

DffMaterialDesc textured(const std::string& tex, std::array<std::uint8_t, 4> colour = {60, 255, 0, 255}) {
  DffMaterialDesc m;
  m.texture = tex;
  m.colour = colour;
  return m;
}

// Two frames, one textured box geometry with prelit colours, one atomic.
DffModelDesc small_model(std::uint32_t stamp = kStampSA) {
  DffModelDesc m;
  m.stamp = stamp;
  m.frames = {{"chassis_dummy", -1, {0, 0, 0}}, {"chassis", 0, {1.5f, -2.0f, 0.25f}}};
  auto box = box_geometry({0, 0, 0}, {1, 2, 0.5f}, textured("body", {60, 255, 0, 255}));
  box.materials[0].mask = "bodya";
  box.prelit.assign(box.vertices.size(), {1, 2, 3, 4});
  m.geometries = {box};
  m.atomics = {{1, 0}};
  return m;
}

DffModel load(const Bytes& bytes) {
  DffModel dff;
  dff.loadfrombuffer(bytes);
  return dff;
}

TEST(DffLoader, ReadsFramesGeometryMaterialsSplitsAndAtomics) {
  // The box from small_model has 24 vertices (four per face) and 12 triangles, so the single
  // material split must hold 12 × 3 = 36 indices.
  const auto desc = small_model();
  const auto dff = load(write_dff_clump(desc));
  ASSERT_EQ(dff.clumps.size(), 1u);
  const auto& c = dff.clumps[0];
  EXPECT_EQ(c.atomic_count, 1);
  ASSERT_EQ(c.frame_list.frames.size(), 2u);
  EXPECT_EQ(c.frame_list.frames[0].name, "chassis_dummy");
  EXPECT_EQ(c.frame_list.frames[0].parent, -1);
  const auto& f = c.frame_list.frames[1];
  EXPECT_EQ(f.name, "chassis");
  EXPECT_EQ(f.parent, 0);
  // The twelve stored floats (three rotation rows plus the position) are widened to a 4×4 matrix:
  // a 0 ends each rotation row, and the position 1.5, -2.0, 0.25 sits at elements 12 to 14
  // followed by a 1.
  const std::array<float, 16> expected{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f, -2.0f, 0.25f, 1};
  EXPECT_EQ(f.matrix, expected);
  EXPECT_EQ(f.flags[0], 3);
  EXPECT_EQ(f.flags[1], 2);

  ASSERT_EQ(c.geometry_list.geometries.size(), 1u);
  EXPECT_EQ(c.geometry_list.geometry_count, 1);
  const auto& g = c.geometry_list.geometries[0];
  const auto& want = desc.geometries[0];
  EXPECT_EQ(g.data.vertex_count, 24);
  EXPECT_EQ(g.data.triangle_count, 12);
  EXPECT_EQ(g.data.morph_target_count, 1);
  EXPECT_EQ(g.data.uv_set_count, 1);
  ASSERT_EQ(g.data.vertices.size(), 24u);
  ASSERT_EQ(g.data.normals.size(), 24u);
  ASSERT_EQ(g.data.prelit.size(), 24u);
  ASSERT_EQ(g.data.uv_sets.size(), 1u);
  ASSERT_EQ(g.data.triangles.size(), 12u);
  for (std::size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(g.data.vertices[i].x, want.vertices[i][0]);
    EXPECT_EQ(g.data.vertices[i].z, want.vertices[i][2]);
    EXPECT_EQ(g.data.normals[i].y, want.normals[i][1]);
    EXPECT_EQ(g.data.uv_sets[0][i].u, want.uvs[0][i][0]);
    EXPECT_EQ(g.data.uv_sets[0][i].v, want.uvs[0][i][1]);
  }
  // Every vertex was given the prelit colour {1, 2, 3, 4} in small_model, so any index serves as a
  // check.
  EXPECT_EQ(g.data.prelit[5], (TDFFColour{1, 2, 3, 4}));
  EXPECT_EQ(g.data.bounding_sphere, want.sphere);
  EXPECT_EQ(g.data.triangles[1].v[3], want.triangles[1][3]);

  ASSERT_EQ(g.material_list.materials.size(), 1u);
  EXPECT_EQ(g.material_list.material_count, 1);
  EXPECT_EQ(g.material_list.first_material_index, -1);
  const auto& mat = g.material_list.materials[0];
  EXPECT_EQ(mat.colour, (TDFFColour{60, 255, 0, 255}));
  EXPECT_EQ(mat.textured, 1);
  EXPECT_EQ(mat.texture.name, "body");
  EXPECT_EQ(mat.texture.mask_name, "bodya");
  EXPECT_TRUE(mat.texture.name_seen);
  // The material's position records where its Struct chunk lay in the buffer; any real chunk sits
  // after at least one header, so it is above zero.
  EXPECT_GT(mat.struct_position, 0);

  EXPECT_EQ(g.material_split.flags, 0u);
  ASSERT_EQ(g.material_split.splits.size(), 1u);
  EXPECT_EQ(g.material_split.total_index_count, 36u);
  EXPECT_EQ(g.material_split.splits[0].index_count, 36u);
  const auto& indices = g.material_split.splits[0].indices;
  EXPECT_EQ(std::vector<std::uint32_t>(indices.begin(), indices.end()), want.splits[0].indices);

  ASSERT_EQ(c.atomics.size(), 1u);
  EXPECT_EQ(c.atomics[0].frame, 1);
  EXPECT_EQ(c.atomics[0].geometry, 0);
  // The atomic's flags come back as 5 even though the description only gives frame and geometry.
  EXPECT_EQ(c.atomics[0].flags, 5);
}

TEST(DffLoader, StampVersions) {
  // These four pairs pin how a chunk's stamp maps to a library version; the surface-property test
  // below relies on the same four stamps.
  EXPECT_EQ(rw::stamp_version(0x0401FFFF), 0x31001u);
  EXPECT_EQ(rw::stamp_version(0x0C02FFFF), 0x33002u);
  EXPECT_EQ(rw::stamp_version(0x1803FFFF), 0x36003u);
  EXPECT_EQ(rw::stamp_version(0x00000310), 0x30000u);
}

TEST(DffLoader, SurfacePropertiesOnlyBeforeVersion34000) {
  struct Case {
    std::uint32_t stamp;
    float expected;
  };
  for (const Case c :
       {Case{0x1803FFFF, 0.0f}, Case{0x0401FFFF, 0.5f}, Case{0x0C02FFFF, 0.5f}, Case{0x00000310, 0.5f}}) {
    auto desc = small_model(c.stamp);
    desc.geometries[0].surface = {0.5f, 0.5f, 0.5f};
    const auto dff = load(write_dff_clump(desc));
    // 0x1803FFFF maps to 0x36003, at or above 0x34000, so ambient and diffuse are not read and
    // stay 0. The other three stamps map to 0x31001, 0x33002 and 0x30000, all below, so the 0.5
    // values written are read back.
    const auto& g = dff.clumps.at(0).geometry_list.geometries.at(0).data;
    EXPECT_EQ(g.ambient, c.expected) << std::hex << c.stamp;
    EXPECT_EQ(g.diffuse, c.expected) << std::hex << c.stamp;
    // Every later array still lines up.
    ASSERT_EQ(g.vertices.size(), 24u);
    EXPECT_EQ(g.vertices[3].x, desc.geometries[0].vertices[3][0]);
  }
}

TEST(DffLoader, ArraysFollowTheFlags) {
  auto desc = small_model();
  auto& g = desc.geometries[0];
  // With the normals and prelit bits cleared, the writer emits neither array, and the reader must
  // skip both and still find the vertex positions at the right place.
  g.flags = static_cast<std::uint16_t>(default_geometry_flags(g) & ~(kGeoNormals | kGeoPrelit));
  g.normals.clear();
  g.prelit.clear();
  const auto dff = load(write_dff_clump(desc));
  const auto& data = dff.clumps[0].geometry_list.geometries[0].data;
  EXPECT_TRUE(data.normals.empty());
  EXPECT_TRUE(data.prelit.empty());
  ASSERT_EQ(data.vertices.size(), 24u);
  EXPECT_EQ(data.vertices[23].y, g.vertices[23][1]);
}

TEST(DffLoader, UvSetCountFromFlagsWhenTheByteIsZero) {
  struct Case {
    std::uint16_t uv_flag;
    std::size_t sets;
  };
  for (const Case c : {Case{kGeoTextured, 1}, Case{kGeoTextured2, 2}, Case{0, 0}}) {
    // The old stamp is used, and the stored UV-set byte is forced to zero so that the reader must
    // derive the count from the flags: Textured gives 1 set, Textured2 gives 2, neither gives 0.
    auto desc = small_model(kStampOld);
    auto& g = desc.geometries[0];
    g.uvs.resize(c.sets);
    for (auto& set : g.uvs) set.assign(g.vertices.size(), {0.25f, 0.75f});
    g.flags = static_cast<std::uint16_t>((default_geometry_flags(g) & ~(kGeoTextured | kGeoTextured2)) | c.uv_flag);
    g.uv_set_byte = 0;
    const auto dff = load(write_dff_clump(desc));
    const auto& data = dff.clumps[0].geometry_list.geometries[0].data;
    // The zero read from the file is kept apart from the derived count, so both the raw and the
    // effective value stay visible.
    EXPECT_EQ(data.uv_set_count_stored, 0);
    EXPECT_EQ(data.uv_set_count, c.sets);
    ASSERT_EQ(data.uv_sets.size(), c.sets);
    for (const auto& set : data.uv_sets) EXPECT_EQ(set[7].v, 0.75f);
    ASSERT_EQ(data.triangles.size(), 12u);
    // The last triangle and a middle vertex still match, which shows the derived UV count consumed
    // exactly the UV bytes present.
    EXPECT_EQ(data.triangles[11].v[0], g.triangles[11][0]);
    ASSERT_EQ(data.vertices.size(), 24u);
    EXPECT_EQ(data.vertices[10].x, g.vertices[10][0]);
  }
}

TEST(DffLoader, FrameListWithoutFramesStillLoadsTheRest) {
  auto desc = small_model();
  desc.frames.clear();
  // The atomic points at frame 0, which no longer exists, yet loading goes on without it.
  desc.atomics = {{0, 0}};
  const auto dff = load(write_dff_clump(desc));
  EXPECT_TRUE(dff.clumps[0].frame_list.frames.empty());
  EXPECT_EQ(dff.clumps[0].geometry_list.geometries.size(), 1u);
  EXPECT_EQ(dff.clumps[0].atomics.size(), 1u);
}

TEST(DffLoader, NameBelongsToTheFrameWhoseExtensionHoldsIt) {
  DffModelDesc desc;
  desc.frames = {{"root", -1}, {"wheel_rf_dummy", 0}, {"wheel_lf_dummy", 0}, {"door_lf_ok", 0}};
  // Frames 0 and 2 carry no name chunk. Their names must stay empty, and names read later must not
  // shift onto them.
  desc.frames[0].write_name = false;
  desc.frames[2].write_name = false;
  const auto dff = load(write_dff_clump(desc));
  const auto& frames = dff.clumps[0].frame_list.frames;
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].name, "");
  EXPECT_EQ(frames[1].name, "wheel_rf_dummy");
  EXPECT_EQ(frames[2].name, "");
  EXPECT_EQ(frames[3].name, "door_lf_ok");
}

// Hand-made chunk trees for the walk rules.
Bytes chunk(std::uint32_t type, const std::vector<Bytes>& children, std::uint32_t stamp = kStampSA) {
  return rw_container(type, children, stamp);
}
// Builds a leaf chunk with a header and the payload as given.
Bytes raw(std::uint32_t type, const Bytes& payload, std::uint32_t stamp = kStampSA) {
  return rw_chunk(type, payload, stamp);
}
// Writes each value as one 32-bit word, in the byte order the reader expects; the colour check in
// the 70000-material test shows it is little-endian.
Bytes words(std::initializer_list<std::uint32_t> ws) {
  basics::ByteWriter w;
  for (auto v : ws) w.u32(v);
  return w.take();
}
// Writes the frame count, then 56 bytes per frame: 12 floats (identity rotation, zero position), a
// parent of i - 1 so the first frame is a root at -1, and flags of 0.
Bytes frame_struct(int count) {
  basics::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    for (float v : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f}) w.f32(v);
    w.i32(i - 1);
    w.u32(0);
  }
  return w.take();
}
// The name is stored bare, with no terminator or padding, so the reader must take the chunk size
// as the name's length.
Bytes name_chunk(const std::string& name) { return raw(0x0253F2FE, Bytes(name.begin(), name.end())); }
Bytes cat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(DffLoader, NamesOutsideFrameExtensionsAndSurplusNames) {
  // Names given straight in the frame list go to frames in turn; names
  // beyond the last frame are dropped.
  const auto file = chunk(
      0x10, {raw(1, words({0})), chunk(0x0E, {raw(1, frame_struct(2)), name_chunk("  first "), name_chunk("second"),
                                              name_chunk("third"), chunk(3, {name_chunk("a"), name_chunk("b")})})});
  const auto dff = load(file);
  const auto& frames = dff.clumps[0].frame_list.frames;
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].name, "b");  // the first frame's Extension: the last name wins
  EXPECT_EQ(frames[1].name, "second");
}

TEST(DffLoader, EmptyExtensionAndTypeZeroEndTheWalk) {
  // A type-0 chunk ends its container's walk: the frame list after it in
  // the clump is not read. A zero-size Extension is not entered.
  const auto stop = chunk(0x10, {raw(1, words({7})), raw(0, {}), chunk(0x0E, {raw(1, frame_struct(1))})});
  const auto dff = load(stop);
  ASSERT_EQ(dff.clumps.size(), 1u);
  EXPECT_EQ(dff.clumps[0].atomic_count, 7);
  EXPECT_TRUE(dff.clumps[0].frame_list.frames.empty());

  // An Extension of size zero comes first here; skipping it still leaves the following frame list
  // of 3 frames readable.
  const auto empty_ext = chunk(0x10, {raw(3, {}), chunk(0x0E, {raw(1, frame_struct(3))})});
  EXPECT_EQ(load(empty_ext).clumps[0].frame_list.frames.size(), 3u);
}

TEST(DffLoader, TwoClumpsAndLaterChunksGoToTheSecond) {
  auto first = write_dff_clump(small_model());
  auto second_desc = small_model();
  second_desc.frames = {{"only", -1}};
  // The second clump has one frame and two atomics, so the counts below show that chunks after the
  // second clump header attach to it and not to the first.
  second_desc.atomics = {{0, 0}, {0, 0}};
  auto second = write_dff_clump(second_desc);
  const auto dff = load(cat({first, second}));
  ASSERT_EQ(dff.clumps.size(), 2u);
  EXPECT_EQ(dff.clumps[0].frame_list.frames.size(), 2u);
  EXPECT_EQ(dff.clumps[1].frame_list.frames.size(), 1u);
  EXPECT_EQ(dff.clumps[1].atomics.size(), 2u);
  EXPECT_EQ(dff.clumps[0].atomics.size(), 1u);
}

TEST(DffLoader, TextureStringsAndSpecularName) {
  auto desc = small_model();
  auto& m = desc.geometries[0].materials[0];
  // Surrounding spaces are trimmed from the texture name. When several mask strings appear, the
  // last one read ("last_mask") is kept.
  m.texture = " vehiclelights128 ";
  m.mask = "first_mask";
  m.extra_mask_strings = {"second_mask", "last_mask"};
  m.specular = "vehiclespecdot64";
  const auto dff = load(write_dff_clump(desc));
  const auto& t = dff.clumps[0].geometry_list.geometries[0].material_list.materials[0].texture;
  EXPECT_EQ(t.name, "vehiclelights128");
  EXPECT_EQ(t.mask_name, "last_mask");
  EXPECT_EQ(t.specular_name, "vehiclespecdot64");

  // A 28-byte Specular Material chunk holds at most 24 characters.
  m.specular = "abcdefghijklmnopqrstuvwxyz";
  const auto cut = load(write_dff_clump(desc));
  EXPECT_EQ(cut.clumps[0].geometry_list.geometries[0].material_list.materials[0].texture.specular_name,
            "abcdefghijklmnopqrstuvwx");
}

TEST(DffLoader, ReflectionNameAndSize) {
  struct Case {
    std::string name;
    std::uint32_t size;
  };
  // Each expected size is the name length plus one terminating byte, rounded up to a multiple of
  // four: 15 + 1 = 16, 16 + 1 = 17 → 20, and 28 + 1 = 29 → 32.
  const Case cases[] = {{"vehicleenvmap64", 16},   // 15 characters
                        {"vehicleenvmap128", 20},  // 16 characters
                        {"vehicle_generic_smallspecmap", 32}};
  for (const auto& c : cases) {
    auto desc = small_model();
    desc.geometries[0].materials[0].reflection = c.name;
    // Atomics carry an effects chunk of their own; it must not touch the
    // material read just before.
    desc.atomics[0].atomic_effects = true;
    const auto dff = load(write_dff_clump(desc));
    const auto& t = dff.clumps[0].geometry_list.geometries[0].material_list.materials[0].texture;
    EXPECT_EQ(std::string_view(t.reflection_name), c.name);
    EXPECT_EQ(t.reflection_name_size, c.size);
    EXPECT_EQ(t.effect_data[0], 2) << "environment-map effect type";
    // The effect record holds more than the 56-byte minimum the test accepts, since the reflection
    // name follows the fixed fields.
    EXPECT_GT(t.effect_data_size, 56);
    EXPECT_EQ(t.name, "body") << "the effect's texture is not the material's texture";
  }
}

TEST(DffLoader, LongEffectsAndSpecularChunksStayInTheirRecords) {
  auto desc = small_model();
  auto file = write_dff_clump(desc);
  // Material with a 2000-byte effects chunk and a 1000-byte specular chunk.
  Bytes fx(2000, 0x41);
  Bytes sp(1000, 0x42);
  // The material's Struct is 28 zero bytes. Its Extension holds an effects chunk (0x120) and a
  // specular chunk, both far longer than the fields they fill.
  const auto mat = chunk(7, {raw(1, Bytes(28, 0)), chunk(3, {raw(0x120, fx), raw(0x0253F2F6, sp)})});
  // The first struct word is a material count of 1; the second is 0xFFFFFFFF, which reads back as
  // a first material index of -1.
  const auto geo = chunk(0x0F, {chunk(8, {raw(1, words({1, 0xFFFFFFFF})), mat})});
  const auto dff = load(chunk(0x10, {chunk(0x1A, {raw(1, words({1})), geo})}));
  const auto& t = dff.clumps[0].geometry_list.geometries[0].material_list.materials[0].texture;
  // All 2000 bytes are counted in effect_data_size. The fixed effect_data array is filled up to
  // its last byte, and nothing spills over into the neighbouring fields.
  EXPECT_EQ(t.effect_data_size, 2000);
  EXPECT_EQ(t.effect_data.back(), 0x41);
  // Of the 1000 'B' bytes, only 256 reach the specular name.
  EXPECT_EQ(std::string_view(t.specular_name), std::string(256, 'B'));
}

TEST(DffLoader, MaterialsWithoutEffectsHoldZeroEffectData) {
  // A material without an effects chunk, then one whose effects are read;
  // then a material whose walk ends in a structural fault (a clump inside
  // it leaves its effects chunk without a geometry to belong to).
  const Bytes fx(40, 0x41);
  const auto plain = chunk(7, {raw(1, Bytes(28, 0))});
  const auto with_fx = chunk(7, {raw(1, Bytes(28, 0)), chunk(3, {raw(0x120, fx)})});
  const auto cut = chunk(7, {raw(1, Bytes(28, 0)), chunk(0x10, {}), chunk(3, {raw(0x120, fx)})});
  // The list claims three materials: plain, with_fx and cut. In cut, a Clump chunk sits between
  // its Struct and its Extension.
  const auto geo = chunk(0x0F, {chunk(8, {raw(1, words({3, 0xFFFFFFFF})), plain, with_fx, cut})});
  DffModel dff;
  // The Clump header inside cut starts a second, empty clump. Its effects chunk then has no
  // geometry and raises FormatError, but the first clump and its three materials are kept.
  EXPECT_THROW(dff.loadfrombuffer(chunk(0x10, {chunk(0x1A, {raw(1, words({1})), geo})})), FormatError);
  ASSERT_EQ(dff.clumps.size(), 2u);
  const auto& materials = dff.clumps[0].geometry_list.geometries.at(0).material_list.materials;
  ASSERT_EQ(materials.size(), 3u);
  const std::array<std::uint8_t, kEffectDataSize> zero{};
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ(materials[i].texture.effect_data_size, 0) << i;
    EXPECT_EQ(materials[i].texture.effect_data, zero) << i;
  }
  EXPECT_EQ(materials[1].texture.effect_data_size, 40);
  EXPECT_EQ(materials[1].texture.effect_data[35], 0x41);
  // Only the 40 bytes actually read are set: byte 35 is data, and byte 36 keeps the zero the
  // record started with.
  EXPECT_EQ(materials[1].texture.effect_data[36], 0);
  // Materials made elsewhere start cleared too.
  EXPECT_EQ(TDFFMaterial().texture.effect_data, zero);
}

TEST(DffLoader, MissingContainersRaiseAndKeepWhatWasRead) {
  struct Case {
    const char* what;
    Bytes file;
  };
  const auto frames = chunk(0x0E, {raw(1, frame_struct(2))});
  // Each case puts a chunk where the record it needs has not yet been created; the two middle
  // cases read a two-frame list first.
  const Case cases[] = {
      {"Geometry before any clump", cat({chunk(0x0F, {})})},
      {"Material before any geometry", chunk(0x10, {frames, chunk(8, {chunk(7, {})})})},
      {"Bin Mesh before any geometry", chunk(0x10, {frames, chunk(3, {raw(0x50E, words({0, 0, 0}))})})},
      {"Atomic before any clump", chunk(0x14, {})},
  };
  for (const auto& c : cases) {
    DffModel dff;
    EXPECT_THROW(dff.loadfrombuffer(c.file), FormatError) << c.what;
    // A case whose clump was created before the fault must still keep the two frames read into it.
    if (!dff.clumps.empty()) {
      EXPECT_EQ(dff.clumps[0].frame_list.frames.size(), 2u) << c.what;
    }
  }
}

TEST(DffLoader, FaultsInsideStructsAreRecordedAndTheWalkGoesOn) {
  // A struct before any clump, a geometry struct claiming 2^31 vertices and
  // a short atomic struct: the walk goes on after each, and each is named.
  basics::ByteWriter huge;
  // This 16-byte geometry struct holds a 16-bit flags word, two single bytes, then three 32-bit
  // counts. Two of those counts are 2^31 - 1, far beyond the data.
  huge.u16(0x1E);
  huge.u8(1);
  huge.u8(0);
  huge.i32(0x7FFFFFFF);
  huge.i32(0x7FFFFFFF);
  huge.i32(1);
  const auto file =
      cat({raw(1, words({1, 2, 3})),
           chunk(0x10, {raw(1, words({2})), chunk(0x1A, {raw(1, words({1})), chunk(0x0F, {raw(1, huge.bytes())})}),
                        chunk(0x14, {raw(1, words({4}))}), chunk(0x0E, {raw(1, frame_struct(1))})})});
  const auto dff = load(file);
  ASSERT_EQ(dff.clumps.size(), 1u);
  const auto& c = dff.clumps[0];
  EXPECT_EQ(c.atomic_count, 2);
  ASSERT_EQ(c.geometry_list.geometries.size(), 1u);
  EXPECT_EQ(c.geometry_list.geometries[0].data.vertex_count, 0x7FFFFFFF);
  // The vertex count is kept as read, but no vertex or prelit storage is made for data that is not
  // there.
  EXPECT_TRUE(c.geometry_list.geometries[0].data.vertices.empty());
  EXPECT_TRUE(c.geometry_list.geometries[0].data.prelit.empty());
  ASSERT_EQ(c.atomics.size(), 1u);
  // The one-word atomic struct still gives its frame, 4; the fields past the data's end read as
  // zero.
  EXPECT_EQ(c.atomics[0].frame, 4);
  EXPECT_EQ(c.atomics[0].geometry, 0);
  EXPECT_EQ(c.frame_list.frames.size(), 1u);
  const std::vector<std::string> faults = {"Struct chunk at offset 0: the record it belongs to does not exist",
                                           "Struct chunk at offset 92: its data ends before its record does",
                                           "Struct chunk at offset 132: its data ends before its record does"};
  EXPECT_EQ(dff.struct_faults, faults);
  // A new load starts a new list.
  DffModel again = dff;
  again.loadfrombuffer(write_dff_clump(small_model()));
  EXPECT_TRUE(again.struct_faults.empty());
}

TEST(DffLoader, AbsurdCountsAllocateOnlyWhatTheDataHolds) {
  // Frame count and split counts far beyond the data.
  basics::ByteWriter frames;
  frames.u32(0x7FFFFFFF);
  // The Bin Mesh words are flags 1, a split count and a total index count of 0xFFFFFFFF, one
  // split's header words, and then only two indices, 5 and 6.
  const auto bin = words({1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 5, 6});
  const auto file = chunk(0x10, {chunk(0x0E, {raw(1, cat({frames.bytes(), frame_struct(2)}))}),
                                 chunk(0x1A, {chunk(0x0F, {chunk(3, {raw(0x50E, bin)})})})});
  const auto dff = load(file);
  const auto& c = dff.clumps[0];
  EXPECT_EQ(c.frame_list.frame_count, 0x7FFFFFFF);
  // Each frame needs 56 bytes. After the first count, 116 bytes remain (frame_struct's own count
  // word plus 2 × 56), which is room for 2 frames.
  EXPECT_EQ(c.frame_list.frames.size(), 2u);  // 116 bytes of frame data after the count
  const auto& split = c.geometry_list.geometries[0].material_split;
  EXPECT_EQ(split.flags, 1u);
  EXPECT_EQ(split.split_count, 0xFFFFFFFFu);
  ASSERT_EQ(split.splits.size(), 1u);
  EXPECT_EQ(split.splits[0].index_count, 0xFFFFFFFFu);
  // Only as many indices as the chunk's payload holds are read, so the claimed 0xFFFFFFFF becomes
  // just {5, 6}.
  EXPECT_EQ(split.splits[0].indices, (DffVector<std::uint32_t>{5, 6}));
}

TEST(DffLoader, MoreThan65535AtomicsAndMaterials) {
  // The counters are not 16-bit: every chunk gets its own record.
  const std::size_t n = 70000;
  std::vector<Bytes> clump{raw(1, words({static_cast<std::uint32_t>(n)}))};
  std::vector<Bytes> materials{raw(1, words({static_cast<std::uint32_t>(n)}))};
  for (std::size_t i = 0; i < n; ++i) {
    // Each atomic struct gives frame i, geometry 0 and flags 5; a 16-bit counter would wrap before
    // reaching 70000 entries.
    clump.push_back(chunk(0x14, {raw(1, words({static_cast<std::uint32_t>(i), 0, 5, 0}))}));
    // Flags, then the colour bytes.
    materials.push_back(chunk(7, {raw(1, words({0, static_cast<std::uint32_t>(i)}))}));
  }
  clump.push_back(chunk(0x1A, {chunk(0x0F, {chunk(8, materials)})}));
  const auto dff = load(chunk(0x10, clump));
  const auto& c = dff.clumps[0];
  ASSERT_EQ(c.atomics.size(), n);
  EXPECT_EQ(c.atomics[n - 1].frame, static_cast<std::int32_t>(n - 1));
  const auto& mats = c.geometry_list.geometries[0].material_list.materials;
  ASSERT_EQ(mats.size(), n);
  // The colour bytes are the little-endian bytes of the word i. For 65536 (0x00010000) that is 00
  // 00 01 00, and for 65535 (0x0000FFFF) it is FF FF 00 00.
  EXPECT_EQ(mats[65536].colour, (TDFFColour{0x00, 0x00, 0x01, 0x00}));
  EXPECT_EQ(mats[65535].colour, (TDFFColour{0xFF, 0xFF, 0x00, 0x00}));
}

TEST(DffLoader, TablesAreReservedFromTheirCountsWithinTheData) {
  // Honest counts: the atomic, geometry and material tables are allocated
  // once, at their final size.
  auto desc = small_model();
  // This gives two geometries, the second with three materials, and two atomics, so each table has
  // a known final size.
  desc.geometries.push_back(desc.geometries[0]);
  desc.geometries[1].materials.push_back(textured("wheel"));
  desc.geometries[1].materials.push_back(textured("hub"));
  desc.atomics.push_back({0, 1});
  const auto dff = load(write_dff_clump(desc));
  const auto& c = dff.clumps.at(0);
  // Capacity equal to size shows each table was reserved once from its count, not grown step by
  // step.
  EXPECT_EQ(c.atomics.capacity(), 2u);
  EXPECT_EQ(c.geometry_list.geometries.capacity(), 2u);
  ASSERT_EQ(c.geometry_list.geometries.at(1).material_list.materials.size(), 3u);
  EXPECT_EQ(c.geometry_list.geometries[1].material_list.materials.capacity(), 3u);

  // Counts of 2^31 - 1: no more room than the rest of the container has
  // chunk headers for, and still one record per chunk.
  const std::uint32_t absurd = 0x7FFFFFFF;
  const auto file =
      chunk(0x10, {raw(1, words({absurd})),
                   chunk(0x1A, {raw(1, words({absurd})),
                                chunk(0x0F, {chunk(8, {raw(1, words({absurd, 0})), chunk(7, {}), chunk(7, {})})})}),
                   chunk(0x14, {})});
  const auto big = load(file);
  const auto& b = big.clumps.at(0);
  // Every chunk needs at least a 12-byte header, so the file size divided by 12 bounds how many
  // records the data could justify.
  const std::size_t headers = file.size() / 12;
  EXPECT_EQ(b.atomic_count, 0x7FFFFFFF);
  EXPECT_EQ(b.atomics.size(), 1u);
  EXPECT_LE(b.atomics.capacity(), headers);
  ASSERT_EQ(b.geometry_list.geometries.size(), 1u);
  EXPECT_LE(b.geometry_list.geometries.capacity(), headers);
  const auto& materials = b.geometry_list.geometries[0].material_list;
  EXPECT_EQ(materials.material_count, 0x7FFFFFFF);
  EXPECT_EQ(materials.materials.size(), 2u);
  // The struct claims 2^31 - 1 materials, but only two Material headers follow, and the
  // reservation is capped at those two.
  EXPECT_EQ(materials.materials.capacity(), 2u) << "two headers follow the material list's struct";
}

TEST(DffLoader, EveryTruncationLoadsOrFailsCleanly) {
  auto desc = small_model();
  desc.geometries[0].materials[0].reflection = "vehicleenvmap128";
  desc.geometries[0].materials[0].specular = "shinemap";
  desc.collision = Bytes(40, 7);
  const auto file = write_dff_clump(desc);
  // Every prefix length is tried, from empty to whole. A load may throw FormatError, but whatever
  // it keeps must fit inside the bytes it was given.
  for (std::size_t n = 0; n <= file.size(); ++n) {
    DffModel dff;
    const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    try {
      dff.loadfrombuffer(prefix);
    } catch (const FormatError&) {
    }
    for (const auto& c : dff.clumps)
      for (const auto& g : c.geometry_list.geometries) EXPECT_LE(g.data.vertices.size() * 12, n);
  }
  // The whole file reads completely, clump size too large or not.
  auto oversized = file;
  // The second header word is the chunk's payload size. Writing the whole file size there claims
  // 12 bytes more than follow the clump's own header.
  const std::uint32_t too_big = static_cast<std::uint32_t>(file.size());  // 12 more than the data
  std::memcpy(oversized.data() + 4, &too_big, 4);
  const auto dff = load(oversized);
  EXPECT_EQ(dff.clumps[0].atomics.size(), 1u);
  EXPECT_EQ(dff.clumps[0].geometry_list.geometries[0].material_list.materials[0].texture.reflection_name,
            "vehicleenvmap128");
}

TEST(DffLoader, CollisionChunkIsSteppedOver) {
  auto desc = small_model();
  // Collision bytes that would read as a Geometry chunk if walked.
  desc.collision = raw(0x0F, {});
  desc.collision.resize(64, 0);
  const auto dff = load(write_dff_clump(desc));
  EXPECT_EQ(dff.clumps[0].geometry_list.geometries.size(), 1u);
}

TEST(DffLoader, SectorPaddingAndForeignFiles) {
  auto file = write_dff_clump(small_model());
  // Zero padding up to 4096 bytes after the clump must neither add a clump nor make the load fail.
  file.resize(4096, 0);
  EXPECT_EQ(load(file).clumps.size(), 1u);
  // A texture dictionary is stepped over whole.
  const auto txd = chunk(0x16, {raw(1, words({0}))});
  EXPECT_TRUE(load(txd).clumps.empty());
  // An empty buffer loads as a model with no clumps and raises nothing.
  EXPECT_TRUE(load({}).clumps.empty());
}

// The resource a model's first geometry keeps its vertices in.
std::pmr::memory_resource* vertex_memory(const DffModel& dff) {
  // Returns the memory resource that backs the first geometry's vertex table, which stands for the
  // resource behind all the model's tables.
  return dff.clumps.at(0).geometry_list.geometries.at(0).data.vertices.get_allocator().resource();
}

// What small_model() reads as, field by field where it has tables.
void expect_small_model(const DffModel& dff, const DffModelDesc& want) {
  ASSERT_EQ(dff.clumps.size(), 1u);
  const auto& c = dff.clumps[0];
  ASSERT_EQ(c.frame_list.frames.size(), 2u);
  EXPECT_EQ(c.frame_list.frames[1].name, "chassis");
  ASSERT_EQ(c.geometry_list.geometries.size(), 1u);
  const auto& g = c.geometry_list.geometries[0];
  const auto& w = want.geometries[0];
  ASSERT_EQ(g.data.vertices.size(), w.vertices.size());
  for (std::size_t i = 0; i < w.vertices.size(); ++i) {
    EXPECT_EQ(g.data.vertices[i].x, w.vertices[i][0]);
    EXPECT_EQ(g.data.vertices[i].z, w.vertices[i][2]);
  }
  ASSERT_EQ(g.data.prelit.size(), w.vertices.size());
  EXPECT_EQ(g.data.prelit.back(), (TDFFColour{1, 2, 3, 4}));
  ASSERT_EQ(g.material_list.materials.size(), 1u);
  EXPECT_EQ(g.material_list.materials[0].texture.name, "body");
  ASSERT_EQ(g.material_split.splits.size(), 1u);
  const auto& indices = g.material_split.splits[0].indices;
  EXPECT_EQ(std::vector<std::uint32_t>(indices.begin(), indices.end()), w.splits[0].indices);
  ASSERT_EQ(c.atomics.size(), 1u);
  EXPECT_EQ(c.atomics[0].frame, 1);
}

TEST(DffLoader, TablesLieInTheModelsArenaThroughMovesAndCopies) {
  const auto desc = small_model();
  const auto bytes = write_dff_clump(desc);
  auto first = std::make_unique<DffModel>();
  first->loadfrombuffer(bytes);
  std::pmr::memory_resource* arena = vertex_memory(*first);
  // A load puts the tables in an arena of the model's own rather than on the default heap. The
  // next three checks show that splits, frames and texture strings share that arena.
  EXPECT_NE(arena, std::pmr::new_delete_resource());
  const auto& g = first->clumps[0].geometry_list.geometries[0];
  EXPECT_EQ(g.material_split.splits[0].indices.get_allocator().resource(), arena);
  EXPECT_EQ(first->clumps[0].frame_list.frames.get_allocator().resource(), arena);
  EXPECT_EQ(g.material_list.materials[0].texture.name.get_allocator().resource(), arena);

  // A copy is the heap's, whole and apart from the original.
  DffModel copy = *first;
  // The copy's tables come from new_delete_resource, so destroying the original later cannot
  // affect the copy.
  EXPECT_EQ(vertex_memory(copy), std::pmr::new_delete_resource());
  expect_small_model(copy, desc);

  // A move takes the arena along; the model moved from may go.
  DffModel moved = std::move(*first);
  // The moved-from owner is destroyed here; moved's tables must survive because the arena went
  // with them.
  first.reset();
  EXPECT_EQ(vertex_memory(moved), arena);
  expect_small_model(moved, desc);

  // Move assignment releases the target's own model and arena first.
  DffModel target;
  target.loadfrombuffer(bytes);
  target = std::move(moved);
  EXPECT_EQ(vertex_memory(target), arena);
  // After being moved from, the model must still accept a fresh load into an arena of its own.
  moved.loadfrombuffer(bytes);  // a model moved from reads again
  expect_small_model(moved, desc);
  expect_small_model(target, desc);

  // Copy assignment gives heap tables too; loading again replaces the arena.
  target = copy;
  EXPECT_EQ(vertex_memory(target), std::pmr::new_delete_resource());
  expect_small_model(target, desc);
  target.loadfrombuffer(bytes);
  EXPECT_NE(vertex_memory(target), std::pmr::new_delete_resource());
  expect_small_model(target, desc);
  // clearmodel empties the clumps even after the arena-backed load just above.
  target.clearmodel();
  EXPECT_TRUE(target.clumps.empty());
}

TEST(DffLoader, FileErrorsAndClearModel) {
  DffModel dff;
  // A path that cannot be opened raises FileError rather than FormatError.
  EXPECT_THROW(dff.loadfromfile("/nonexistent/torq/model.dff"), FileError);
  TempDir dir;
  const auto path = dir.path() / "model.dff";
  write_file_atomic(path, write_dff_clump(small_model()));
  // After one load of small_model, the counter reads 2, one per frame name in its two frames.
  // clearmodel leaves the counter as it is.
  dff.frame_name_counter = 0;
  dff.loadfromfile(path);
  ASSERT_EQ(dff.clumps.size(), 1u);
  EXPECT_EQ(dff.frame_name_counter, 2);
  dff.clearmodel();
  EXPECT_TRUE(dff.clumps.empty());
  EXPECT_EQ(dff.frame_name_counter, 2);
  // Loading replaces the model.
  dff.loadfromfile(path);
  // Loading the same file twice still gives one clump, so each load replaces the model instead of
  // adding to it.
  dff.loadfromfile(path);
  EXPECT_EQ(dff.clumps.size(), 1u);
  // A structural fault names the file.
  write_file_atomic(path, chunk(0x0F, {}));
  try {
    dff.loadfromfile(path);
    FAIL() << "expected FormatError";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("model.dff"), std::string::npos);
  }
}

}  // namespace
}  // namespace torq
