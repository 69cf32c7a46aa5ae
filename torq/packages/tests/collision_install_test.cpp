// The collision install steps on files: mergecoll (collision chunk into a
// San Andreas DFF file) and splicecoll (one record into the game's
// vehicles.col).
#include <gtest/gtest.h>

#include "torq/core/file_io.h"
#include "torq/packages/collision_install.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/package_fixture.h"

namespace torq {
namespace {

using testsupport::Bytes;
using testsupport::clump_frame_list;
using testsupport::clump_struct;
using testsupport::col_record;
using testsupport::collision_extension;
using testsupport::concat;
using testsupport::dff_clump;
using testsupport::rw_chunk;

// Version stamp given to every fixture chunk, so expected and produced headers carry the same
// value.
constexpr std::uint32_t kVer = 0x1803FFFF;

TEST(MergeColl, MalformedModelsAreLeftUnchangedWithALogLine) {
  const Bytes good_children = concat({clump_struct(kVer), clump_frame_list(kVer)});
  // Frame list claims 41 bytes but only 40 follow before the end.
  Bytes child_past_end = dff_clump(kVer, {clump_struct(kVer), clump_frame_list(kVer)});
  // Index 12 skips the clump header, the struct chunk's full size moves on to the frame list's
  // header, and +4 lands on the low byte of its size field, raising the claim from 40 to 41. The
  // frame list starts at 12 + 24 = 36 for a 24-byte struct chunk, the offset the expected problem
  // names.
  child_past_end[12 + clump_struct(kVer).size() + 4] = 41;
  struct Case {
    const char* name;
    Bytes dff;
    const char* problem;
  };
  // Empty input, input shorter than a 12-byte header, and a chunk of another type (0x16 here) all
  // fail before any child is read, with the same "no clump at offset 0" text. The last case gives
  // the second child only 3 bytes, too few for its 12-byte header.
  const Case cases[] = {
      {"empty file", Bytes{}, "no clump at offset 0"},
      {"shorter than a header", Bytes{0x10, 0, 0, 0, 4, 0}, "no clump at offset 0"},
      {"texture dictionary", rw_chunk(0x16, good_children, kVer), "no clump at offset 0"},
      {"child past the end", child_past_end, "chunk at offset 36 claims 41 bytes, past the end of the clump"},
      {"cut-off child header", dff_clump(kVer, {clump_struct(kVer), Bytes{3, 0, 0}}),
       "chunk header at offset 36 runs past the end of the clump"},
  };
  TempDir dir;
  const auto col_path = dir.path() / "new.col";
  // One COL file serves every case, because a malformed model has to be refused whatever collision
  // it would receive.
  write_file_atomic(col_path, col_record("model", 12, 5));
  for (const auto& c : cases) {
    // merge_collision works on bytes alone. mergecoll below runs the same check on files and must
    // put the same problem text into its single log line.
    const auto result = merge_collision(c.dff, col_record("model", 12, 5));
    EXPECT_FALSE(result.merged) << c.name;
    EXPECT_EQ(result.problem, c.problem) << c.name;

    const auto dff_path = dir.path() / "model.dff";
    write_file_atomic(dff_path, c.dff);
    std::vector<std::string> log;
    EXPECT_FALSE(mergecoll(dff_path, col_path, log_to(log))) << c.name;
    // The model file has to stay byte for byte as written, with no partial merge saved.
    EXPECT_EQ(read_file(dff_path), c.dff) << c.name;
    ASSERT_EQ(log.size(), 1u) << c.name;
    EXPECT_EQ(log[0], std::string(" >> model.dff is not a valid DFF model (") + c.problem + "), collision not merged");
  }
}

// The starting model already has a 3-byte collision extension, so the first run replaces rather
// than appends. The second run must give the same bytes, and success must log nothing. A missing
// model throws FileError instead of returning false.
TEST(MergeColl, RewritesTheFileAndIsRepeatable) {
  TempDir dir;
  const auto dff_path = dir.path() / "infernus.dff";
  const auto col_path = dir.path() / "infernus.col";
  write_file_atomic(
      dff_path, dff_clump(kVer, {clump_struct(kVer), clump_frame_list(kVer), collision_extension(Bytes(3, 3), kVer)}));
  const Bytes col = col_record("infernus", 30, 8);
  write_file_atomic(col_path, col);
  std::vector<std::string> log;
  ASSERT_TRUE(mergecoll(dff_path, col_path, log_to(log)));
  const Bytes once = read_file(dff_path);
  ASSERT_TRUE(mergecoll(dff_path, col_path, log_to(log)));
  EXPECT_EQ(read_file(dff_path), once);
  EXPECT_EQ(once, dff_clump(kVer, {clump_struct(kVer), clump_frame_list(kVer), collision_extension(col, kVer)}));
  EXPECT_TRUE(log.empty());
  EXPECT_THROW(mergecoll(dir.path() / "missing.dff", col_path, log_to(log)), FileError);
}

// A game folder with gta-vc.exe and the given vehicles.col; the folder
// names are in another letter case than the program asks for.
struct GameWithCol {
  TempDir dir;
  fs::path col_path;
  // Passing nullptr leaves vehicles.col absent, which the last test needs. The mixed-case
  // Models/COLL/Vehicles.col path checks that the file is found whatever the letter case.
  explicit GameWithCol(const Bytes* vehicles) {
    write_file_atomic(dir.path() / "gta-vc.exe", std::string_view{});
    fs::create_directories(dir.path() / "Models" / "COLL");
    col_path = dir.path() / "Models" / "COLL" / "Vehicles.col";
    if (vehicles) write_file_atomic(col_path, *vehicles);
  }
  GameFolder game() const { return GameFolder(dir.path()); }
  // Each call overwrites the same new.COL, so every case builds its own GameWithCol.
  fs::path new_col(const Bytes& bytes) const {
    const auto p = dir.path() / "new.COL";
    write_file_atomic(p, bytes);
    return p;
  }
};

// Names in vehicles.col match without regard to letter case or trailing blanks and tabs, and only
// the first match is replaced, so "LANDSTAL" stays. The second record "extra" in new_file never
// goes in, as every expected result shows.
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
  // The offset is where the replaced record starts and is what the log line reports, for example
  // a.size() when one record comes before it. In the padding case the walk ends at the zero bytes,
  // and they are kept.
  const Case cases[] = {
      {"in the middle", concat({a, old_land, b, c}), concat({a, new_land, b, c}), a.size()},
      {"first", concat({old_land, c}), concat({new_land, c}), 0},
      {"last: the file ends with the new record", concat({a, c, old_land}), concat({a, c, new_land}),
       a.size() + c.size()},
      {"walk stops at padding after the records", concat({old_land, Bytes(100, 0)}), concat({new_land, Bytes(100, 0)}),
       0},
  };
  for (const auto& cs : cases) {
    GameWithCol g(&cs.vehicles);
    std::vector<std::string> log;
    const auto r = splicecoll(g.game(), g.new_col(new_file), log_to(log));
    EXPECT_EQ(r.outcome, SpliceResult::Outcome::Replaced) << cs.name;
    EXPECT_EQ(read_file(g.col_path), cs.expected) << cs.name;
    EXPECT_EQ(log, std::vector<std::string>{" >> found Collision object Landstal at " + std::to_string(cs.offset)})
        << cs.name;
  }
}

TEST(SpliceColl, LeavesVehiclesColAloneWhenNothingFitsOrAnythingIsMalformed) {
  const Bytes land = col_record("landstal", 50, 0xB0);
  Bytes land_too_long = land;
  land_too_long[4] = 200;  // claims 200 bytes, has 70
  Bytes new_too_long = col_record("landstal", 20, 1);
  // The new file's own record now claims 100 bytes, more than it holds.
  new_too_long[4] = 100;
  // The first record "a" is made to claim 250 bytes, so the walk stops before land and the result
  // is NotFound. In land_too_long the bad size sits on the matching record itself, which gives
  // BadTarget instead.
  Bytes runs_off = concat({col_record("a", 4, 0), land});
  runs_off[4] = 250;
  const Bytes new_land = col_record("landstal", 20, 1);
  const Bytes new_short(new_land.begin(), new_land.begin() + 31);
  // A first record that does not start with "COLL" ends the walk at once, so the valid land after
  // it is never found.
  const Bytes garbage_then_land = concat({Bytes{'X', 'C', 'O', 'L', 'L'}, Bytes(30, 0), land});
  using O = SpliceResult::Outcome;
  struct Case {
    const char* name;
    Bytes vehicles;
    Bytes new_col;
    O outcome;
  };
  // A trailing blank in the new record's name is not ignored the way blanks in vehicles.col names
  // are, so it matches nothing.
  const Case cases[] = {
      {"new name with a trailing blank", land, col_record("landstal ", 20, 1), O::NotFound},
      {"model not listed", land, col_record("infernus", 20, 1), O::NotFound},
      {"record after something that is not COLL", garbage_then_land, col_record("landstal", 20, 1), O::NotFound},
      {"size past the end before the model", concat({land_too_long, land}), col_record("landstal", 20, 1),
       O::BadTarget},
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
    // Every refusal leaves vehicles.col as written and logs nothing, yet describe still gives a
    // non-empty explanation.
    EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << describe(r);
    EXPECT_EQ(read_file(g.col_path), c.vehicles) << c.name;
    EXPECT_TRUE(log.empty()) << c.name;
    EXPECT_FALSE(describe(r).empty());
  }
}

TEST(SpliceColl, GameFileIsOnlyReadWhenTheNewFileHoldsARecord) {
  GameWithCol g(nullptr);  // no vehicles.col at all
  // The new file is checked first. Its 20 bytes are under the 32 a record needs, so NotCollision
  // comes back without touching the absent vehicles.col. A valid record makes splicecoll read that
  // file, and the missing file throws FileError.
  EXPECT_EQ(splicecoll(g.game(), g.new_col(Bytes(20, 1)), {}).outcome, SpliceResult::Outcome::NotCollision);
  EXPECT_THROW(splicecoll(g.game(), g.new_col(col_record("landstal", 20, 1)), {}), FileError);
}

}  // namespace
}  // namespace torq
