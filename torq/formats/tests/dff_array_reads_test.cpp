// Differential test of the DFF reader's whole-array reads: the Geometry
// structs and Bin Mesh chunks of synthetic and real models, cut short at
// every length and damaged in their counts, flags and bytes, must give
// exactly what reading one value at a time gives (one_at_a_time_reads.h):
// same result, same fields, same arrays, also into a geometry that already
// holds the arrays of an earlier struct.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <random>

#include "one_at_a_time_reads.h"
#include "torq/core/file_io.h"
#include "torq/formats/dff_geometry.h"
#include "torq/formats/renderware.h"
#include "torq/testsupport/dff_fixture.h"

namespace torq {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;

struct Record {
  std::string where;
  std::uint32_t type = 0;  // kStruct (of a Geometry) or kBinMesh
  std::uint32_t stamp = 0;
  Bytes body;
};

// The Geometry structs and Bin Mesh chunks of a model, in file order.
void collect(std::span<const std::uint8_t> data, std::uint32_t parent, const std::string& where,
             std::vector<Record>& out) {
  basics::ByteReader r(data);
  while (r.remaining() >= rw::kChunkHeaderSize) {
    const std::size_t at = r.pos();
    const auto h = *rw::read_chunk_header(r);
    const std::size_t size = std::min<std::size_t>(h.size, r.remaining());
    const auto body = *r.bytes(size);
    const std::string here = where + "@" + std::to_string(at);
    if ((h.type == rw::kStruct && parent == rw::kGeometry) || h.type == rw::kBinMesh)
      out.push_back({here, h.type, h.stamp, Bytes(body.begin(), body.end())});
    else if (h.type == rw::kClump || h.type == rw::kGeometryList || h.type == rw::kGeometry || h.type == rw::kExtension)
      collect(body, h.type == rw::kExtension ? parent : h.type, here, out);
  }
}

std::vector<Record> records_of(const Bytes& model, const std::string& name) {
  std::vector<Record> out;
  collect(model, 0, name, out);
  return out;
}

// Small models that between them set every flag and array of a geometry.
std::vector<Record> synthetic_records() {
  std::vector<Record> out;
  auto geometry = [](int n, int uv_sets, bool prelit, bool normals) {
    DffGeometryDesc g;
    for (int i = 0; i < n; ++i) {
      const float f = static_cast<float>(i);
      g.vertices.push_back({f, -f, f * 0.5f});
      if (normals) g.normals.push_back({0, f, 1});
      if (prelit) g.prelit.push_back({static_cast<std::uint8_t>(i), 2, 3, 255});
    }
    g.uvs.assign(static_cast<std::size_t>(uv_sets), {});
    for (auto& set : g.uvs)
      for (int i = 0; i < n; ++i) set.push_back({static_cast<float>(i) / 4, 1.0f - static_cast<float>(i) / 8});
    DffSplitDesc first, second;
    for (int i = 0; i + 2 < n; ++i) {
      g.triangles.push_back(
          {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i + 1), 0, static_cast<std::uint16_t>(i + 2)});
      first.indices.push_back(static_cast<std::uint32_t>(i));
      second.indices.push_back(static_cast<std::uint32_t>(n - 1 - i));
    }
    second.material = 1;
    g.materials = {DffMaterialDesc{}, DffMaterialDesc{}};
    g.splits = {first, second};
    return g;
  };
  struct Model {
    const char* name;
    std::uint32_t stamp;
    DffGeometryDesc geometry;
  };
  const Model models[] = {
      {"everything SA", kStampSA, geometry(5, 2, true, true)},
      {"everything III (surface properties)", kStampIII, geometry(4, 1, true, true)},
      {"old stamp, no normals", kStampOld, geometry(3, 1, false, false)},
      {"no texture coordinates", kStampVC, geometry(4, 0, true, false)},
      {"one vertex", kStampSA, geometry(1, 1, false, true)},
  };
  for (const Model& m : models) {
    DffModelDesc desc;
    desc.stamp = m.stamp;
    desc.frames.push_back({"root", -1});
    desc.geometries.push_back(m.geometry);
    desc.atomics.push_back({0, 0});
    for (auto& r : records_of(write_dff_clump(desc), m.name)) out.push_back(std::move(r));
  }
  return out;
}

// What an earlier Geometry struct and Bin Mesh left in the records: the
// arrays a short read must leave alone.
const TDFFDataGeometry& earlier_geometry() {
  static const TDFFDataGeometry g = [] {
    TDFFDataGeometry out;
    for (const Record& r : synthetic_records())
      if (r.type == rw::kStruct) {
        basics::ByteReader reader(r.body);
        EXPECT_TRUE(read_geometry_struct(reader, r.stamp, out));
        break;
      }
    return out;
  }();
  return g;
}

// Reads `body` both ways, from `start`, and reports the first difference.
void expect_same_at(const Record& rec, std::span<const std::uint8_t> body, const std::string& what,
                    const TDFFDataGeometry& start) {
  if (rec.type == rw::kStruct) {
    TDFFDataGeometry arrays = start;
    TDFFDataGeometry single = start;
    basics::ByteReader ra(body);
    basics::ByteReader rs(body);
    const bool ok_arrays = read_geometry_struct(ra, rec.stamp, arrays);
    const bool ok_single = reference::read_geometry_struct(rs, rec.stamp, single);
    ASSERT_EQ(ok_arrays, ok_single) << rec.where << " " << what;
    ASSERT_EQ(reference::geometry_difference(arrays, single), "") << rec.where << " " << what;
    EXPECT_EQ(ra.pos(), rs.pos()) << rec.where << " " << what;
  } else {
    TDFFMaterialSplit arrays;
    TDFFMaterialSplit single;
    read_bin_mesh(basics::ByteReader(body), arrays);
    reference::read_bin_mesh(basics::ByteReader(body), single);
    ASSERT_EQ(reference::split_difference(arrays, single), "") << rec.where << " " << what;
  }
}

// `bytes` copied to `shift` bytes past an allocation's start: array reads
// take one path where records may lie and another elsewhere.
std::span<const std::uint8_t> shifted(Bytes& buffer, std::span<const std::uint8_t> bytes, std::size_t shift) {
  buffer.assign(shift, 0xA5);
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  return std::span<const std::uint8_t>(buffer).subspan(shift);
}

// The same from every shift of the body against a 4-byte boundary.
void expect_same(const Record& rec, std::span<const std::uint8_t> body, const std::string& what,
                 const TDFFDataGeometry& start = {}) {
  Bytes buffer;
  for (std::size_t shift = 0; shift < 4; ++shift) {
    expect_same_at(rec, shifted(buffer, body, shift), what + ", shifted by " + std::to_string(shift), start);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Lengths to cut a body at: all of them for small bodies, else both ends
// and an even spread between.
std::vector<std::size_t> cut_lengths(std::size_t size) {
  std::vector<std::size_t> out;
  if (size <= 2048) {
    for (std::size_t n = 0; n < size; ++n) out.push_back(n);
    return out;
  }
  for (std::size_t n = 0; n < 96; ++n) out.push_back(n);
  for (std::size_t n = size - 96; n < size; ++n) out.push_back(n);
  for (std::size_t k = 1; k < 256; ++k) out.push_back(size * k / 256);
  return out;
}

void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  if (at + 4 <= b.size()) std::memcpy(b.data() + at, &v, 4);
}

// Bodies with damaged counts and flags: the fields a short or long array
// comes from.
std::vector<std::pair<std::string, Bytes>> damaged(const Record& rec) {
  std::vector<std::pair<std::string, Bytes>> out;
  const std::int32_t counts[] = {0, 1, 2, -1, INT32_MIN, INT32_MAX, 0x40000000, 0x15555556, 1000000};
  if (rec.type == rw::kStruct && rec.body.size() >= 16) {
    std::int32_t triangles = 0, vertices = 0;
    std::memcpy(&triangles, rec.body.data() + 4, 4);
    std::memcpy(&vertices, rec.body.data() + 8, 4);
    for (std::int32_t c : counts) {
      for (std::size_t field : {4u, 8u}) {
        Bytes b = rec.body;
        put_u32(b, field, static_cast<std::uint32_t>(c));
        out.emplace_back((field == 4 ? "triangle count " : "vertex count ") + std::to_string(c), b);
      }
    }
    for (std::int32_t delta : {-1, 1}) {
      Bytes b = rec.body;
      put_u32(b, 8, static_cast<std::uint32_t>(vertices + delta));
      out.emplace_back("vertex count " + std::to_string(delta), b);
      b = rec.body;
      put_u32(b, 4, static_cast<std::uint32_t>(triangles + delta));
      out.emplace_back("triangle count " + std::to_string(delta), b);
    }
    for (std::uint16_t bit : {kGeoPrelit, kGeoNormals, kGeoTextured, kGeoTextured2}) {
      Bytes b = rec.body;
      b[0] ^= static_cast<std::uint8_t>(bit);
      out.emplace_back("flag " + std::to_string(bit) + " toggled", b);
    }
    for (std::uint8_t uv : {0, 1, 2, 3, 8, 255}) {
      Bytes b = rec.body;
      b[2] = uv;
      out.emplace_back("UV set byte " + std::to_string(uv), b);
    }
  } else if (rec.type == rw::kBinMesh && rec.body.size() >= 12) {
    for (std::int32_t c : counts) {
      Bytes b = rec.body;
      put_u32(b, 4, static_cast<std::uint32_t>(c));
      out.emplace_back("split count " + std::to_string(c), b);
      b = rec.body;
      put_u32(b, 12, static_cast<std::uint32_t>(c));
      out.emplace_back("first index count " + std::to_string(c), b);
    }
  }
  // Bytes flipped anywhere (a fixed seed: the same bodies every run).
  std::mt19937 random(static_cast<std::uint32_t>(rec.body.size()));
  for (int i = 0; i < 64 && !rec.body.empty(); ++i) {
    Bytes b = rec.body;
    const std::size_t at = random() % std::min<std::size_t>(b.size(), i % 2 == 0 ? 64 : b.size());
    b[at] = static_cast<std::uint8_t>(random());
    out.emplace_back("byte " + std::to_string(at) + " changed", b);
  }
  return out;
}

void compare_all(const std::vector<Record>& records) {
  for (const Record& rec : records) {
    expect_same(rec, rec.body, "whole");
    expect_same(rec, rec.body, "whole, over an earlier geometry", earlier_geometry());
    for (std::size_t n : cut_lengths(rec.body.size())) {
      const auto cut = std::span<const std::uint8_t>(rec.body).first(n);
      expect_same(rec, cut, "cut to " + std::to_string(n));
      expect_same(rec, cut, "cut to " + std::to_string(n) + ", over an earlier geometry", earlier_geometry());
      if (testing::Test::HasFatalFailure()) return;
    }
    for (const auto& [what, body] : damaged(rec)) {
      expect_same(rec, body, what);
      expect_same(rec, body, what + ", over an earlier geometry", earlier_geometry());
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(DffArrayReads, SyntheticRecordsCutAndDamagedReadAsOneValueAtATime) {
  const auto records = synthetic_records();
  ASSERT_GE(records.size(), 10u);  // a struct and a bin mesh per model
  // A whole record reads completely both ways, so the comparisons below are
  // of real data and not of two empty results.
  for (const Record& rec : records) {
    if (rec.type != rw::kStruct) continue;
    TDFFDataGeometry g;
    basics::ByteReader r(rec.body);
    EXPECT_TRUE(read_geometry_struct(r, rec.stamp, g)) << rec.where;
    EXPECT_EQ(g.vertices.size(), static_cast<std::size_t>(g.vertex_count)) << rec.where;
  }
  compare_all(records);
}

TEST(DffArrayReads, RealModelsCutAndDamagedReadAsOneValueAtATime) {
  const fs::path corpus = fs::path(TORQ_CORPUS_DIR) / "dff";
  const char* files[] = {"sa/rw-parser/tests/assets/wuzimu.dff", "sa/mtarw/infernus.dff",
                         "iii/gta3-adayinlc/adayinliberty/models/bankvault.dff",
                         "sa/star-and-stripes/models/generic/wheels.DFF"};
  std::vector<Record> records;
  for (const char* f : files) {
    const fs::path path = corpus / f;
    if (!fs::is_regular_file(path)) GTEST_SKIP() << "corpus not found: " << path;
    for (auto& r : records_of(read_file(path), f)) records.push_back(std::move(r));
  }
  ASSERT_GE(records.size(), 20u);
  compare_all(records);
}

TEST(DffArrayReads, WholeModelsReadAsOneValueAtATimeFromEveryAlignment) {
  // The loader reads the arrays of a chunk that lies off a 4-byte boundary
  // from a copy that does not; from any position of the file in memory its
  // geometries and splits are what reading one value at a time gives.
  std::vector<std::pair<std::string, Bytes>> models;
  {
    DffModelDesc desc;
    desc.frames = {{"root", -1}, {"part", 0}};
    DffGeometryDesc g;
    for (int i = 0; i < 7; ++i) {
      const float f = static_cast<float>(i);
      g.vertices.push_back({f, f + 1, f + 2});
      g.normals.push_back({0, 1, 0});
      g.prelit.push_back({1, 2, 3, static_cast<std::uint8_t>(i)});
    }
    g.uvs.assign(2, std::vector<std::array<float, 2>>(7, {0.25f, 0.75f}));
    g.triangles = {{0, 1, 0, 2}, {2, 3, 0, 4}};
    g.splits = {DffSplitDesc{0, {0, 1, 2, 3, 4}}};
    g.materials = {DffMaterialDesc{}};
    desc.geometries = {g, g};
    desc.atomics = {{0, 0}, {1, 1}};
    models.emplace_back("synthetic", write_dff_clump(desc));
  }
  const fs::path corpus = fs::path(TORQ_CORPUS_DIR) / "dff";
  for (const char* f : {"sa/crmp-vehicles/vehicles.img/copbike.dff", "sa/rw-parser/tests/assets/infernus.dff",
                        "iii/gta3-adayinlc/adayinliberty/models/bankvault.dff"}) {
    const fs::path path = corpus / f;
    if (fs::is_regular_file(path)) models.emplace_back(f, read_file(path));
  }
  for (const auto& [name, bytes] : models) {
    // Expected: each Geometry struct and the Bin Mesh after it, one value
    // at a time.
    std::vector<std::pair<TDFFDataGeometry, TDFFMaterialSplit>> expected;
    for (const Record& rec : records_of(bytes, name)) {
      if (rec.type == rw::kStruct) {
        expected.emplace_back();
        basics::ByteReader r(rec.body);
        (void)reference::read_geometry_struct(r, rec.stamp, expected.back().first);
      } else if (!expected.empty()) {
        reference::read_bin_mesh(basics::ByteReader(rec.body), expected.back().second);
      }
    }
    ASSERT_FALSE(expected.empty()) << name;
    Bytes buffer;
    for (std::size_t shift = 0; shift < 4; ++shift) {
      SCOPED_TRACE(name + " shifted by " + std::to_string(shift));
      DffModel dff;
      dff.loadfrombuffer(shifted(buffer, bytes, shift));
      EXPECT_TRUE(dff.struct_faults.empty());
      std::size_t i = 0;
      for (const auto& clump : dff.clumps)
        for (const auto& geometry : clump.geometry_list.geometries) {
          ASSERT_LT(i, expected.size());
          EXPECT_EQ(reference::geometry_difference(geometry.data, expected[i].first), "") << "geometry " << i;
          EXPECT_EQ(reference::split_difference(geometry.material_split, expected[i].second), "") << "geometry " << i;
          ++i;
        }
      EXPECT_EQ(i, expected.size());
    }
  }
}

}  // namespace
}  // namespace torq
