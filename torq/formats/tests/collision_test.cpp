// The collision edits on bytes: merge_collision (collision chunk into a San
// Andreas DFF) and splice_collision (one record into vehicles.col), on
// synthetic and real files.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "basics/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/formats/collision.h"
#include "torq/formats/renderware.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/package_fixture.h"

namespace torq {
namespace {

using testsupport::Bytes;
using testsupport::clump_atomic;
using testsupport::clump_frame_list;
using testsupport::clump_geometry_list;
using testsupport::clump_struct;
using testsupport::col_record;
using testsupport::collision_extension;
using testsupport::concat;
using testsupport::dff_clump;
using testsupport::rw_chunk;

constexpr std::uint32_t kVer = 0x1803FFFF;

const fs::path kCorpus = TORQ_CORPUS_DIR;

// The bytes of a corpus file, or nullopt (the test then skips).
std::optional<Bytes> corpus(const std::string& rel) {
  const fs::path p = kCorpus / rel;
  if (!fs::exists(p)) return std::nullopt;
  return read_file(p);
}

TEST(MergeColl, ExtensionEndsUpHoldingExactlyTheNewCollisionChunk) {
  const Bytes col = concat({col_record("infernus", 60, 0xC1), col_record("second", 10, 0xC2)});
  const Bytes expected = dff_clump(kVer, {clump_struct(kVer), clump_frame_list(kVer), clump_geometry_list(kVer),
                                          clump_atomic(kVer), collision_extension(col, kVer)});
  struct Case {
    const char* name;
    Bytes dff;
  };
  const Case cases[] = {
      {"old collision chunk and another plugin in the extension",
       dff_clump(kVer, {clump_struct(kVer), clump_frame_list(kVer), clump_geometry_list(kVer), clump_atomic(kVer),
                        rw_chunk(rw::kExtension,
                                 concat({rw_chunk(0x253F2FE, Bytes(8, 9), kVer),
                                         rw_chunk(rw::kCollisionModel, col_record("old", 300, 7), kVer)}),
                                 kVer)})},
      {"no extension: appended after the last child",
       dff_clump(kVer, {clump_struct(kVer), clump_frame_list(kVer), clump_geometry_list(kVer), clump_atomic(kVer)})},
      {"sector padding after the clump is dropped",
       concat({dff_clump(kVer, {clump_struct(kVer), clump_frame_list(kVer), clump_geometry_list(kVer),
                                clump_atomic(kVer), collision_extension(Bytes(5, 1), kVer)}),
               Bytes(1500, 0)})},
      {"padding after a clump without extension is dropped too",
       concat({dff_clump(kVer,
                         {clump_struct(kVer), clump_frame_list(kVer), clump_geometry_list(kVer), clump_atomic(kVer)}),
               Bytes(700, 0)})},
      {"already merged: same bytes again", expected},
  };
  for (const auto& c : cases) {
    const auto result = merge_collision(c.dff, col);
    ASSERT_TRUE(result.merged) << c.name << ": " << result.problem;
    EXPECT_EQ(result.bytes, expected) << c.name;
  }
}

TEST(MergeColl, ClumpSizeCountingItsOwnHeaderIsTolerated) {
  // Some writers store the whole file length as the clump size.
  Bytes dff = dff_clump(kVer, {clump_struct(kVer), clump_frame_list(kVer), clump_atomic(kVer)});
  const auto len = static_cast<std::uint32_t>(dff.size());
  std::memcpy(dff.data() + 4, &len, 4);
  const Bytes col = col_record("x", 4, 1);
  const auto result = merge_collision(dff, col);
  ASSERT_TRUE(result.merged) << result.problem;
  EXPECT_EQ(result.bytes, dff_clump(kVer, {clump_struct(kVer), clump_frame_list(kVer), clump_atomic(kVer),
                                           collision_extension(col, kVer)}));
}

// Walks the clump's children of a merged file: everything before the
// extension is the original's bytes, the extension holds one collision
// chunk with the COL file.
void expect_merged_model(const Bytes& original, const Bytes& merged, const Bytes& col) {
  basics::ByteReader r(merged);
  ASSERT_EQ(*r.u32(), rw::kClump);
  const std::uint32_t size = *r.u32();
  const std::uint32_t version = *r.u32();
  EXPECT_EQ(size, merged.size() - 12);
  std::size_t pos = 12;
  std::size_t ext_at = 0;
  while (pos < merged.size()) {
    r.seek(pos);
    const std::uint32_t type = *r.u32();
    const std::uint32_t len = *r.u32();
    if (type == rw::kExtension) ext_at = pos;
    pos += 12 + len;
  }
  ASSERT_EQ(pos, merged.size());
  ASSERT_GT(ext_at, 0u);
  EXPECT_TRUE(
      std::equal(merged.begin() + 12, merged.begin() + static_cast<std::ptrdiff_t>(ext_at), original.begin() + 12));
  const Bytes tail(merged.begin() + static_cast<std::ptrdiff_t>(ext_at), merged.end());
  EXPECT_EQ(tail, rw_chunk(rw::kExtension, rw_chunk(rw::kCollisionModel, col, version), version));
}

TEST(MergeColl, RealModelsAndCollisionFiles) {
  const auto padded = corpus("dff/sa/rw-parser/tests/assets/infernus.dff");  // sector padding
  const auto header_counted = corpus("dff/sa/mtarw/infernus.dff");           // size = file length
  const auto two_records = corpus("col/synthetic/renderwareio-two/mixed-multiple-2.col");
  if (!padded || !header_counted || !two_records) GTEST_SKIP() << "corpus files not found under " << kCorpus;
  for (const Bytes* dff : {&*padded, &*header_counted}) {
    const auto result = merge_collision(*dff, *two_records);
    ASSERT_TRUE(result.merged) << result.problem;
    expect_merged_model(*dff, result.bytes, *two_records);  // both records go in
    EXPECT_EQ(merge_collision(result.bytes, *two_records).bytes, result.bytes);
  }
}

TEST(WalkColRecords, VisitsEveryRecordUntilSomethingElse) {
  const Bytes a = col_record("a", 4, 1);
  const Bytes b = col_record("b", 10, 2);
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::pair<std::size_t, std::uint64_t>> records;  // offset, end
  };
  Bytes runs_off = concat({a, b});
  runs_off[a.size() + 4] = 200;  // b claims 200 bytes
  const Case cases[] = {
      {"two records", concat({a, b}), {{0, a.size()}, {a.size(), a.size() + b.size()}}},
      {"padding after them", concat({a, Bytes(40, 0)}), {{0, a.size()}}},
      {"a record running off the end is the last", concat({runs_off, a}), {{0, a.size()}, {a.size(), a.size() + 208}}},
      {"fewer than 8 bytes", Bytes{'C', 'O', 'L', 'L', 1}, {}},
      {"not COLL", col_record("x", 4, 1, "COL3"), {}},
      {"empty", Bytes{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::size_t, std::uint64_t>> seen;
    walk_col_records(c.file, [&](const ColRecordSpan& r) {
      seen.emplace_back(r.offset, r.end);
      return true;
    });
    EXPECT_EQ(seen, c.records) << c.name;
  }
  // The visitor ends the walk.
  int visits = 0;
  walk_col_records(concat({a, b, a}), [&](const ColRecordSpan&) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
}

TEST(SpliceColl, RealCollisionFiles) {
  const auto peds = corpus("col/sa/star-and-stripes/models/coll/peds.col");
  const auto ghtown = corpus("col/iii/gta3-adayinlc/adayinliberty/maps/ghtown.col");
  const auto mixed = corpus("col/synthetic/renderwareio-two/mixed-multiple-2.col");
  const auto veh_mods = corpus("col/sa/star-and-stripes/S&S/Cdimages/default/veh_mods.img/veh_mods.col");
  if (!peds || !ghtown || !mixed || !veh_mods) GTEST_SKIP() << "corpus files not found under " << kCorpus;

  // A real multi-record file: only the named record changes, the others
  // keep their bytes, shifted by the difference in length.
  {
    const Bytes fresh = col_record("cutsceneroad2", 100, 0x5A);
    const auto r = splice_collision(*ghtown, fresh);
    ASSERT_EQ(r.outcome, SpliceResult::Outcome::Replaced);
    EXPECT_EQ(r.offset, 1052u);
    const Bytes expected =
        concat({Bytes(ghtown->begin(), ghtown->begin() + 1052), fresh, Bytes(ghtown->begin() + 1460, ghtown->end())});
    EXPECT_EQ(r.bytes, expected);
  }
  // peds.col: "male01" claims one byte too many, so the walk never reaches
  // the records behind it; "male01" itself is replaced and every byte after
  // its claimed end is kept as it was.
  {
    const Bytes fresh = col_record("MALE01", 16, 0x11);
    const auto r = splice_collision(*peds, fresh);
    ASSERT_EQ(r.outcome, SpliceResult::Outcome::Replaced);
    EXPECT_EQ(r.offset, 5456u);
    EXPECT_EQ(r.bytes,
              concat({Bytes(peds->begin(), peds->begin() + 5456), fresh, Bytes(peds->begin() + 6196, peds->end())}));
    EXPECT_EQ(splice_collision(*peds, col_record("male02", 16, 0x11)).outcome, SpliceResult::Outcome::NotFound);
  }
  // A new file with a COLL and a COL3 record: only the first goes in.
  {
    const Bytes vehicles = concat({col_record("a", 8, 1), col_record("large", 8, 2)});
    const auto r = splice_collision(vehicles, *mixed);
    ASSERT_EQ(r.outcome, SpliceResult::Outcome::Replaced);
    EXPECT_EQ(r.bytes, concat({col_record("a", 8, 1), Bytes(mixed->begin(), mixed->begin() + 572)}));
  }
  // San Andreas COL3 files are not COLL records: ignored as a new file, and
  // as vehicles.col the walk stops at once (its sector padding is never
  // reached).
  EXPECT_EQ(splice_collision(*ghtown, *veh_mods).outcome, SpliceResult::Outcome::NotCollision);
  EXPECT_EQ(splice_collision(*veh_mods, col_record("spl_b_mar_m", 8, 1)).outcome, SpliceResult::Outcome::NotFound);
}

}  // namespace
}  // namespace torq
