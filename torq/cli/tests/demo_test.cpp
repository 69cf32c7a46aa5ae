// Black-box tests of `torq-cli demo` together with detection.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "torq/gamedata/gamefolder.h"
#include "torq/core/file_io.h"

namespace torq {
namespace {

using clitest::run_cli;

TEST(CliDemo, WritesAFolderOfEachGameThatDetectsAsThatGame) {
  struct Case {
    const char* game;
    std::vector<const char*> files;
  };
  // For each game, every listed file must exist after demo runs, and the folder must then detect
  // as that same game.
  const Case cases[] = {
      {"gta3",
       {"gta3.exe", "data/default.ide", "data/carcols.dat", "data/handling.cfg", "models/gta3.img", "models/gta3.dir",
        "models/generic/wheels.dff", "models/generic/wheels.txd", "models/coll/vehicles.col"}},
      {"vc", {"gta-vc.exe", "data/default.ide", "models/gta3.img", "models/gta3.dir"}},
      {"sa",
       {"gta_sa.exe", "data/default.ide", "data/vehicles.ide", "data/peds.ide", "data/carmods.dat", "models/gta3.img",
        "models/generic/vehicle.txd"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto game_dir = dir.path() / "game";
    // game_dir does not exist yet, so demo has to create it.
    auto r = run_cli({"demo", game_dir.string(), "--game", c.game});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* f : c.files) EXPECT_TRUE(fs::exists(game_dir / f)) << c.game << ": " << f;
    auto detect = run_cli({"--game", game_dir.string(), "detect"});
    EXPECT_EQ(detect.out, std::string(c.game) + "\n");
  }
}

TEST(CliDemo, RejectsUnknownGamesAndMissingFolder) {
  // With no target folder given, demo is a usage error.
  EXPECT_EQ(run_cli({"demo"}).exit_code, 2);
  TempDir dir;
  // An unknown game is refused before anything is written, so the target folder is never created.
  auto r = run_cli({"demo", (dir.path() / "g").string(), "--game", "gta4"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--game must be gta3, vc or sa"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "g"));
}

}  // namespace
}  // namespace torq
