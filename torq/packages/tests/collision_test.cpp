// mergecoll (collision chunk into a San Andreas DFF) and splicecoll (one
// record into vehicles.col), on synthetic files and real collision files.
#include <gtest/gtest.h>

#include "torq/core/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/packages/collision.h"
#include "torq/testsupport/package_fixture.h"

namespace torq {
namespace {

using testsupport::Bytes;
using testsupport::col_record;
using testsupport::concat;
using testsupport::dff_clump;
using testsupport::make_rw_chunk;

// Same version stamp on every built chunk. It is also the version expect_merged_model reads back
// from the clump header in the synthetic cases.
constexpr std::uint32_t kVer = 0x1803FFFF;

// Root of the real-file corpus, fixed at build time. Tests that need its files skip when they are
// absent.
const fs::path kCorpus = TORQ_CORPUS_DIR;

// Struct chunk with a 12-byte payload, 24 bytes in all, so a clump's second child starts at 12 +
// 24 = 36.
Bytes struct_chunk() { return make_rw_chunk(1, Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kVer); }
// Each filler chunk has its own fill byte, so bytes moved to the wrong place show up as a
// mismatch.
Bytes frame_list() { return make_rw_chunk(0x0E, Bytes(40, 0x11), kVer); }
Bytes geometry_list() { return make_rw_chunk(0x1A, Bytes(64, 0x22), kVer); }
Bytes atomic() { return make_rw_chunk(0x14, Bytes(28, 0x33), kVer); }
// The layout a merge must produce: an extension chunk holding one collision chunk whose payload is
// the whole COL file.
Bytes collision_ext(const Bytes& col) {
  return make_rw_chunk(kRwExtension, make_rw_chunk(kRwCollision, col, kVer), kVer);
}

// The bytes of a corpus file, or nullopt (the test then skips).
std::optional<Bytes> corpus(const std::string& rel) {
  const fs::path p = kCorpus / rel;
  if (!fs::exists(p)) return std::nullopt;
  return read_file(p);
}

TEST(MergeColl, ExtensionEndsUpHoldingExactlyTheNewCollisionChunk) {
  // Two records show that the whole COL file goes into the chunk, not just its first record.
  const Bytes col = concat({col_record("infernus", 60, 0xC1), col_record("second", 10, 0xC2)});
  const Bytes expected = dff_clump(
      kVer, {struct_chunk(), frame_list(), geometry_list(), atomic(), collision_ext(col)});
  struct Case {
    const char* name;
    Bytes dff;
  };
  // The first case's extension also holds a chunk of type 0x253F2FE beside an old 300-byte record.
  // The expected result holds only the new collision chunk, so both are dropped. Padding after the
  // clump is not carried over, and a model already holding this collision comes back unchanged.
  const Case cases[] = {
      {"old collision chunk and another plugin in the extension",
       dff_clump(kVer, {struct_chunk(), frame_list(), geometry_list(), atomic(),
                        make_rw_chunk(kRwExtension,
                                 concat({make_rw_chunk(0x253F2FE, Bytes(8, 9), kVer),
                                         make_rw_chunk(kRwCollision, col_record("old", 300, 7), kVer)}),
                                 kVer)})},
      {"no extension: appended after the last child",
       dff_clump(kVer, {struct_chunk(), frame_list(), geometry_list(), atomic()})},
      {"sector padding after the clump is dropped",
       concat({dff_clump(kVer, {struct_chunk(), frame_list(), geometry_list(), atomic(),
                                collision_ext(Bytes(5, 1))}),
               Bytes(1500, 0)})},
      {"padding after a clump without extension is dropped too",
       concat({dff_clump(kVer, {struct_chunk(), frame_list(), geometry_list(), atomic()}),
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
  Bytes dff = dff_clump(kVer, {struct_chunk(), frame_list(), atomic()});
  // Writing the total length, header included, makes the stored size 12 more than the children
  // take up. The expected result has the size recomputed from the children.
  const auto len = static_cast<std::uint32_t>(dff.size());
  std::memcpy(dff.data() + 4, &len, 4);
  const Bytes col = col_record("x", 4, 1);
  const auto result = merge_collision(dff, col);
  ASSERT_TRUE(result.merged) << result.problem;
  EXPECT_EQ(result.bytes, dff_clump(kVer, {struct_chunk(), frame_list(), atomic(), collision_ext(col)}));
}

TEST(MergeColl, MalformedModelsAreLeftUnchangedWithALogLine) {
  const Bytes good_children = concat({struct_chunk(), frame_list()});
  // Frame list claims 41 bytes but only 40 follow before the end.
  Bytes child_past_end = dff_clump(kVer, {struct_chunk(), frame_list()});
  // 12 for the clump header plus 24 for struct_chunk reaches the frame list header at 36, and +4
  // reaches the low byte of its size field.
  child_past_end[12 + struct_chunk().size() + 4] = 41;
  struct Case {
    const char* name;
    Bytes dff;
    const char* problem;
  };
  // Three cases fail at the outer header: no bytes, 6 bytes, or type 0x16 instead of a clump. The
  // other two fail at the second child, at offset 36.
  const Case cases[] = {
      {"empty file", Bytes{}, "no clump at offset 0"},
      {"shorter than a header", Bytes{0x10, 0, 0, 0, 4, 0}, "no clump at offset 0"},
      {"texture dictionary", make_rw_chunk(0x16, good_children, kVer), "no clump at offset 0"},
      {"child past the end", child_past_end, "chunk at offset 36 claims 41 bytes, past the end of the clump"},
      {"cut-off child header", dff_clump(kVer, {struct_chunk(), Bytes{3, 0, 0}}),
       "chunk header at offset 36 runs past the end of the clump"},
  };
  TempDir dir;
  const auto col_path = dir.path() / "new.col";
  // Written once; mergecoll reads it again for each case.
  write_file_atomic(col_path, col_record("model", 12, 5));
  for (const auto& c : cases) {
    const auto result = merge_collision(c.dff, col_record("model", 12, 5));
    EXPECT_FALSE(result.merged) << c.name;
    EXPECT_EQ(result.problem, c.problem) << c.name;

    const auto dff_path = dir.path() / "model.dff";
    write_file_atomic(dff_path, c.dff);
    std::vector<std::string> log;
    // On a malformed model mergecoll returns false, leaves the file untouched and emits exactly
    // one line naming the file and the problem.
    EXPECT_FALSE(mergecoll(dff_path, col_path, log_to(log))) << c.name;
    EXPECT_EQ(read_file(dff_path), c.dff) << c.name;
    ASSERT_EQ(log.size(), 1u) << c.name;
    EXPECT_EQ(log[0], std::string(" >> model.dff is not a valid DFF model (") + c.problem +
                          "), collision not merged");
  }
}

TEST(MergeColl, RewritesTheFileAndIsRepeatable) {
  TempDir dir;
  const auto dff_path = dir.path() / "infernus.dff";
  const auto col_path = dir.path() / "infernus.col";
  // The first run replaces the 3-byte collision extension, and the second run must reproduce the
  // same file.
  write_file_atomic(dff_path, dff_clump(kVer, {struct_chunk(), frame_list(), collision_ext(Bytes(3, 3))}));
  const Bytes col = col_record("infernus", 30, 8);
  write_file_atomic(col_path, col);
  std::vector<std::string> log;
  ASSERT_TRUE(mergecoll(dff_path, col_path, log_to(log)));
  const Bytes once = read_file(dff_path);
  ASSERT_TRUE(mergecoll(dff_path, col_path, log_to(log)));
  EXPECT_EQ(read_file(dff_path), once);
  EXPECT_EQ(once, dff_clump(kVer, {struct_chunk(), frame_list(), collision_ext(col)}));
  EXPECT_TRUE(log.empty());
  EXPECT_THROW(mergecoll(dir.path() / "missing.dff", col_path, log_to(log)), FileError);
}

// Walks the clump's children of a merged file: everything before the
// extension is the original's bytes, the extension holds one collision
// chunk with the COL file.
void expect_merged_model(const Bytes& original, const Bytes& merged, const Bytes& col) {
  ByteReader r(merged);
  ASSERT_EQ(*r.u32(), kRwClump);
  const std::uint32_t size = *r.u32();
  const std::uint32_t version = *r.u32();
  // The clump size must equal the file length minus its 12-byte header. Leftover padding, or a
  // size that counts the header, fails here.
  EXPECT_EQ(size, merged.size() - 12);
  std::size_t pos = 12;
  std::size_t ext_at = 0;
  // Children are walked by their 12-byte header plus stated length. ext_at keeps the last
  // extension seen, and the walk must end exactly at the end of the file.
  while (pos < merged.size()) {
    r.seek(pos);
    const std::uint32_t type = *r.u32();
    const std::uint32_t len = *r.u32();
    if (type == kRwExtension) ext_at = pos;
    pos += 12 + len;
  }
  ASSERT_EQ(pos, merged.size());
  // Children begin at offset 12, so a non-zero ext_at means an extension was found.
  ASSERT_GT(ext_at, 0u);
  // The comparison starts at 12 in both buffers because the size field in the clump header differs
  // between original and merged.
  EXPECT_TRUE(std::equal(merged.begin() + 12, merged.begin() + static_cast<std::ptrdiff_t>(ext_at),
                         original.begin() + 12));
  const Bytes tail(merged.begin() + static_cast<std::ptrdiff_t>(ext_at), merged.end());
  // The collision chunk must carry the version read from the merged clump header, which for real
  // models need not be kVer.
  EXPECT_EQ(tail, make_rw_chunk(kRwExtension, make_rw_chunk(kRwCollision, col, version), version));
}

TEST(MergeColl, RealModelsAndCollisionFiles) {
  // One real model has sector padding after the clump, and the other stores the file length as the
  // clump size. Both must come out with a corrected size and one trailing extension.
  const auto padded = corpus("dff/sa/rw-parser/tests/assets/infernus.dff");  // sector padding
  const auto header_counted = corpus("dff/sa/mtarw/infernus.dff");  // size = file length
  const auto two_records = corpus("col/synthetic/renderwareio-two/mixed-multiple-2.col");
  if (!padded || !header_counted || !two_records)
    GTEST_SKIP() << "corpus files not found under " << kCorpus;
  for (const Bytes* dff : {&*padded, &*header_counted}) {
    const auto result = merge_collision(*dff, *two_records);
    ASSERT_TRUE(result.merged) << result.problem;
    expect_merged_model(*dff, result.bytes, *two_records);  // both records go in
    // Merging the result a second time must change nothing.
    EXPECT_EQ(merge_collision(result.bytes, *two_records).bytes, result.bytes);
  }
}

// A game folder with gta-vc.exe and the given vehicles.col; the folder
// names are in another letter case than the program asks for.
struct GameWithCol {
  TempDir dir;
  fs::path col_path;
  // nullptr leaves vehicles.col missing. The folder names differ in letter case from the ones the
  // program asks for.
  explicit GameWithCol(const Bytes* vehicles) {
    write_file_atomic(dir.path() / "gta-vc.exe", std::string_view{});
    fs::create_directories(dir.path() / "Models" / "COLL");
    col_path = dir.path() / "Models" / "COLL" / "Vehicles.col";
    if (vehicles) write_file_atomic(col_path, *vehicles);
  }
  GameFolder game() const { return GameFolder(dir.path()); }
  // Overwrites new.COL on every call, so each case gets a fresh GameWithCol.
  fs::path new_col(const Bytes& bytes) const {
    const auto p = dir.path() / "new.COL";
    write_file_atomic(p, bytes);
    return p;
  }
};

// Only the first match is replaced, found without regard to case or trailing blanks. The extra
// record after new_land in new_file is not spliced in.
TEST(SpliceColl, ReplacesTheFirstRecordOfThatNameAndKeepsTheRest) {
  const Bytes a = col_record("banshee", 30, 0xA0);
  const Bytes old_land = col_record("landstal  \t", 50, 0xB0);  // trailing blanks in the name
  const Bytes b = col_record("LANDSTAL", 10, 0xC0);             // second of that name: kept
  const Bytes c = col_record("zebra", 5, 0xD0);
  const Bytes new_land = col_record("Landstal", 20, 0xEE);
  const Bytes new_file = concat({new_land, col_record("extra", 8, 0xFF)});

  struct Case {
    const char* name;
    Bytes vehicles;
    Bytes expected;
    std::size_t offset;
  };
  // The offset is the start of the replaced record as logged: a.size() in the middle, a.size() +
  // c.size() for the last record, and 0 for the first. Zero padding after the records stops the
  // walk and stays in place.
  const Case cases[] = {
      {"in the middle", concat({a, old_land, b, c}), concat({a, new_land, b, c}), a.size()},
      {"first", concat({old_land, c}), concat({new_land, c}), 0},
      {"last: the file ends with the new record", concat({a, c, old_land}),
       concat({a, c, new_land}), a.size() + c.size()},
      {"walk stops at padding after the records", concat({old_land, Bytes(100, 0)}),
       concat({new_land, Bytes(100, 0)}), 0},
  };
  for (const auto& cs : cases) {
    GameWithCol g(&cs.vehicles);
    std::vector<std::string> log;
    const auto r = splicecoll(g.game(), g.new_col(new_file), log_to(log));
    EXPECT_EQ(r.outcome, SpliceResult::Outcome::Replaced) << cs.name;
    EXPECT_EQ(read_file(g.col_path), cs.expected) << cs.name;
    EXPECT_EQ(log, std::vector<std::string>{" >> found Collision object Landstal at " +
                                            std::to_string(cs.offset)})
        << cs.name;
  }
}

TEST(SpliceColl, LeavesVehiclesColAloneWhenNothingFitsOrAnythingIsMalformed) {
  const Bytes land = col_record("landstal", 50, 0xB0);
  Bytes land_too_long = land;
  land_too_long[4] = 200;  // claims 200 bytes, has 70
  Bytes new_too_long = col_record("landstal", 20, 1);
  new_too_long[4] = 100;
  // "a" is made to claim 250 bytes, past the end of the file, so the walk stops before land and
  // the result is NotFound. The same fault on the matching record itself gives BadTarget.
  Bytes runs_off = concat({col_record("a", 4, 0), land});
  runs_off[4] = 250;
  const Bytes new_land = col_record("landstal", 20, 1);
  const Bytes new_short(new_land.begin(), new_land.begin() + 31);
  // The leading 'X' means the first 4 bytes are not "COLL", which ends the walk before land.
  const Bytes garbage_then_land = concat({Bytes{'X', 'C', 'O', 'L', 'L'}, Bytes(30, 0), land});
  using O = SpliceResult::Outcome;
  struct Case {
    const char* name;
    Bytes vehicles;
    Bytes new_col;
    O outcome;
  };
  // No match or a fault in vehicles.col gives NotFound or BadTarget. A fault in the new file gives
  // BadNewRecord, or NotCollision when it is under 32 bytes, has the COL3 magic, or is empty.
  const Case cases[] = {
      {"new name with a trailing blank", land, col_record("landstal ", 20, 1), O::NotFound},
      {"model not listed", land, col_record("infernus", 20, 1), O::NotFound},
      {"record after something that is not COLL", garbage_then_land, col_record("landstal", 20, 1),
       O::NotFound},
      {"size past the end before the model", concat({land_too_long, land}),
       col_record("landstal", 20, 1), O::BadTarget},
      {"earlier record's size runs off the end", runs_off, new_land, O::NotFound},
      {"new file's record past its end", land, new_too_long, O::BadNewRecord},
      {"new file shorter than 32 bytes", land, new_short, O::NotCollision},
      {"new file is COL3", land, col_record("landstal", 20, 1, "COL3"), O::NotCollision},
      {"new file empty", land, Bytes{}, O::NotCollision},
  };
  for (const auto& c : cases) {
    GameWithCol g(&c.vehicles);
    std::vector<std::string> log;
    const auto r = splicecoll(g.game(), g.new_col(c.new_col), log_to(log));
    EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << describe(r);
    // In every case vehicles.col is unchanged and nothing is logged.
    EXPECT_EQ(read_file(g.col_path), c.vehicles) << c.name;
    EXPECT_TRUE(log.empty()) << c.name;
    EXPECT_FALSE(describe(r).empty());
  }
}

TEST(SpliceColl, GameFileIsOnlyReadWhenTheNewFileHoldsARecord) {
  // A 20-byte new file is rejected before vehicles.col is opened, so there is no FileError. A
  // valid record forces the read, and the missing file then throws.
  GameWithCol g(nullptr);  // no vehicles.col at all
  EXPECT_EQ(splicecoll(g.game(), g.new_col(Bytes(20, 1)), {}).outcome,
            SpliceResult::Outcome::NotCollision);
  EXPECT_THROW(splicecoll(g.game(), g.new_col(col_record("landstal", 20, 1)), {}), FileError);
}

TEST(SpliceColl, RealCollisionFiles) {
  const auto peds = corpus("col/sa/star-and-stripes/models/coll/peds.col");
  const auto ghtown = corpus("col/iii/gta3-adayinlc/adayinliberty/maps/ghtown.col");
  const auto mixed = corpus("col/synthetic/renderwareio-two/mixed-multiple-2.col");
  const auto veh_mods = corpus("col/sa/star-and-stripes/S&S/Cdimages/default/veh_mods.img/veh_mods.col");
  if (!peds || !ghtown || !mixed || !veh_mods)
    GTEST_SKIP() << "corpus files not found under " << kCorpus;

  // A real multi-record file: only the named record changes, the others
  // keep their bytes, shifted by the difference in length.
  {
    // In ghtown.col, "cutsceneroad2" spans bytes 1052 to 1460. The result is the bytes before it,
    // the fresh record, then everything from 1460 on, whatever the difference in length.
    const Bytes fresh = col_record("cutsceneroad2", 100, 0x5A);
    const auto r = splice_collision(*ghtown, fresh);
    ASSERT_EQ(r.outcome, SpliceResult::Outcome::Replaced);
    EXPECT_EQ(r.offset, 1052u);
    const Bytes expected = concat({Bytes(ghtown->begin(), ghtown->begin() + 1052), fresh,
                                   Bytes(ghtown->begin() + 1460, ghtown->end())});
    EXPECT_EQ(r.bytes, expected);
  }
  // peds.col: "male01" claims one byte too many, so the walk never reaches
  // the records behind it; "male01" itself is replaced and every byte after
  // its claimed end is kept as it was.
  {
    // The upper-case name still matches "male01". Its claimed end at 6196 is where the kept bytes
    // resume.
    const Bytes fresh = col_record("MALE01", 16, 0x11);
    const auto r = splice_collision(*peds, fresh);
    ASSERT_EQ(r.outcome, SpliceResult::Outcome::Replaced);
    EXPECT_EQ(r.offset, 5456u);
    EXPECT_EQ(r.bytes, concat({Bytes(peds->begin(), peds->begin() + 5456), fresh,
                               Bytes(peds->begin() + 6196, peds->end())}));
    // male02 lies behind male01's overlong claim, so the walk never reaches it.
    EXPECT_EQ(splice_collision(*peds, col_record("male02", 16, 0x11)).outcome,
              SpliceResult::Outcome::NotFound);
  }
  // A new file with a COLL and a COL3 record: only the first goes in.
  {
    // The expected result has "large" replaced by the first 572 bytes of the mixed file, its COLL
    // record. The COL3 record after it is left out.
    const Bytes vehicles = concat({col_record("a", 8, 1), col_record("large", 8, 2)});
    const auto r = splice_collision(vehicles, *mixed);
    ASSERT_EQ(r.outcome, SpliceResult::Outcome::Replaced);
    EXPECT_EQ(r.bytes, concat({col_record("a", 8, 1), Bytes(mixed->begin(), mixed->begin() + 572)}));
  }
  // San Andreas COL3 files are not COLL records: ignored as a new file, and
  // as vehicles.col the walk stops at once (its sector padding is never
  // reached).
  EXPECT_EQ(splice_collision(*ghtown, *veh_mods).outcome, SpliceResult::Outcome::NotCollision);
  // With veh_mods.col as vehicles.col, the first record is COL3, so the walk stops at its start
  // and finds nothing.
  EXPECT_EQ(splice_collision(*veh_mods, col_record("spl_b_mar_m", 8, 1)).outcome,
            SpliceResult::Outcome::NotFound);
}

}  // namespace
}  // namespace torq
