// Black-box tests of torq-cli col merge / col splice.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/package_fixture.h"

namespace torq {
namespace {

using clitest::run_cli;
using testsupport::Bytes;
using testsupport::col_record;
using testsupport::concat;
using testsupport::dff_clump;
using testsupport::rw_chunk;

// Version word written into every RenderWare chunk header built here. The same value is used for
// the input and the expected bytes, so they compare exactly.
constexpr std::uint32_t kVer = 0x1803FFFF;

TEST(CliCol, MergePutsTheCollisionFileIntoTheModel) {
  TempDir dir;
  const Bytes body = rw_chunk(1, Bytes(12, 0), kVer);
  const Bytes col = concat({col_record("infernus", 40, 3), col_record("other", 4, 4)});
  write_file_atomic(dir.path() / "infernus.dff",
                    dff_clump(kVer, {body, rw_chunk(3, rw_chunk(0x0253F2FA, Bytes(9, 9), kVer), kVer)}));
  write_file_atomic(dir.path() / "infernus.col", col);
  const auto r = run_cli({"col", "merge", "infernus.dff", "infernus.col"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "merged infernus.col into infernus.dff\n");
  // Only the nested 0x0253F2FA chunk's payload changes: its nine placeholder bytes become the
  // whole two-record collision file. The first chunk is kept as it was, and the enclosing chunks
  // wrap the new payload.
  EXPECT_EQ(read_file(dir.path() / "infernus.dff"),
            dff_clump(kVer, {body, rw_chunk(3, rw_chunk(0x0253F2FA, col, kVer), kVer)}));
}

TEST(CliCol, MergeLeavesAMalformedModelUnchanged) {
  TempDir dir;
  // This chunk id is not a clump's, so merge must refuse. It exits 1, prints a note on stdout and
  // an error on stderr, and leaves the file byte for byte.
  const Bytes txd = rw_chunk(0x16, Bytes(30, 1), kVer);
  write_file_atomic(dir.path() / "m.dff", txd);
  write_file_atomic(dir.path() / "m.col", col_record("m", 8, 1));
  const auto r = run_cli({"col", "merge", "m.dff", "m.col"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, " >> m.dff is not a valid DFF model (no clump at offset 0), collision not merged\n");
  EXPECT_NE(r.err.find("m.dff is not a valid DFF model; nothing changed"), std::string::npos);
  EXPECT_EQ(read_file(dir.path() / "m.dff"), txd);
}

TEST(CliCol, SpliceReplacesTheRecordInTheGamesVehiclesCol) {
  TempDir dir;
  // An empty gta3.exe makes the folder detect as a game, which tells splice where
  // MODELS/coll/VEHICLES.COL lives.
  write_file_atomic(dir.path() / "gta3.exe", std::string_view{});
  fs::create_directories(dir.path() / "MODELS" / "coll");
  const auto target = dir.path() / "MODELS" / "coll" / "VEHICLES.COL";
  const Bytes a = col_record("banshee", 16, 1);
  write_file_atomic(target, concat({a, col_record("landstal", 30, 2), col_record("z", 4, 3)}));
  const Bytes fresh = col_record("landstal", 10, 9);
  write_file_atomic(dir.path() / "new.col", fresh);

  const auto r = run_cli({"--game", dir.path().string(), "col", "splice", (dir.path() / "new.col").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The offset reported is where the landstal record starts, just after the banshee record. Only
  // that record is swapped; the records before and after it keep their bytes.
  EXPECT_EQ(r.out, " >> found Collision object landstal at 44\n");
  EXPECT_EQ(read_file(target), concat({a, fresh, col_record("z", 4, 3)}));

  // Not listed: exit 1, nothing printed on stdout, file unchanged.
  const Bytes before = read_file(target);
  write_file_atomic(dir.path() / "other.col", col_record("infernus", 10, 9));
  // Here the game is found through the working folder instead of --game.
  const auto missing = run_cli({"col", "splice", "other.col"}, dir.path());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(missing.out.empty());
  EXPECT_NE(missing.err.find("collision object infernus is not in vehicles.col; nothing changed"), std::string::npos)
      << missing.err;
  EXPECT_EQ(read_file(target), before);

  // Too short to hold a record.
  write_file_atomic(dir.path() / "short.col", Bytes(31, 'C'));
  const auto short_file = run_cli({"col", "splice", "short.col"}, dir.path());
  EXPECT_EQ(short_file.exit_code, 1);
  EXPECT_NE(short_file.err.find("not a collision file"), std::string::npos);
  EXPECT_EQ(read_file(target), before);
}

TEST(CliCol, SpliceNeedsAGameAndUsageErrorsExitTwo) {
  TempDir dir;
  write_file_atomic(dir.path() / "new.col", col_record("x", 10, 1));
  // Without a detectable game, splice cannot find its target and exits 2 with the install message.
  const auto no_game = run_cli({"col", "splice", "new.col"}, dir.path());
  EXPECT_EQ(no_game.exit_code, 2);
  EXPECT_NE(no_game.err.find("TORQ.TXT"), std::string::npos);

  // Each of these has a missing or unknown subcommand or a wrong number of arguments.
  const std::vector<std::vector<std::string>> bad = {
      {"col"}, {"col", "frob"}, {"col", "merge", "a.dff"}, {"col", "splice"}, {"col", "splice", "a", "b"}};
  for (const auto& args : bad) {
    const auto r = run_cli(args, dir.path());
    EXPECT_EQ(r.exit_code, 2) << args.back();
  }
  const auto help = run_cli({"col", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  // The help text documents the exact line splice prints on success.
  EXPECT_NE(help.out.find(" >> found Collision object NAME at OFFSET"), std::string::npos);
}

}  // namespace
}  // namespace torq
