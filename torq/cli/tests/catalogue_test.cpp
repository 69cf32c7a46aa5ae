// Black-box tests of `torq-cli list` and `torq-cli select` on demo folders.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_runner.h"
#include "torq/gamedata/gamefolder.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/testsupport/game_fixture.h"

namespace torq {
namespace {

using clitest::run_cli;

// A temporary game folder made by the CLI's own demo command; the folder and everything in it go
// away with dir.
struct DemoFolder {
  TempDir dir;
  fs::path game;
  // dir is declared before game, so it already exists when game is built from its path.
  explicit DemoFolder(const char* kind) : game(dir.path() / "game") {
    const auto r = run_cli({"demo", game.string(), "--game", kind});
    // A failed demo is reported here, but the object is still built and the test's own checks then
    // fail.
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  // Prepends --game so every command runs on this demo folder. args is taken by value, so the
  // caller's vector is untouched.
  clitest::CliResult run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--game", game.string()});
    return run_cli(args);
  }
};

// Takes the second comma-separated field of each line with leading blanks and tabs removed: "90,
// landstal, landstal, car" gives "landstal". A line without a comma is read from its start.
std::vector<std::string> field1_of_rows(const std::string& out) {
  std::vector<std::string> names;
  for (const auto& line : split_lines(out)) {
    std::string rest = line.substr(line.find(',') + 1);
    const auto start = rest.find_first_not_of(" \t");
    rest = rest.substr(start, rest.find(',', start) - start);
    names.push_back(rest);
  }
  return names;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// For each game kind, the car rows must follow the demo's own car list in order; weapons and
// pedestrians must match fixed lists.
TEST(CliList, PrintsEachListInListOrderForEveryGame) {
  for (const char* kind : {"gta3", "vc", "sa"}) {
    DemoFolder demo(kind);
    const auto cars = demo.run({"list", "cars"});
    ASSERT_EQ(cars.exit_code, 0) << cars.err;
    std::vector<std::string> expected;
    for (const auto& car : testsupport::demo_cars(game_kind_from_name(kind))) expected.push_back(car.model);
    EXPECT_EQ(field1_of_rows(cars.out), expected) << kind;

    // Weapons last line first, each row cut before its comment.
    const auto weapons = demo.run({"list", "weapons"});
    ASSERT_EQ(weapons.exit_code, 0) << weapons.err;
    EXPECT_EQ(field1_of_rows(weapons.out), (std::vector<std::string>{"colt45", "cellphone"})) << kind;
    EXPECT_FALSE(has(weapons.out, "#")) << weapons.out;
    // The weapon row keeps the blanks that stood before its cut comment.
    EXPECT_TRUE(has(weapons.out, "30,\t0   \n")) << weapons.out;

    const auto peds = demo.run({"list", "peds"});
    EXPECT_EQ(field1_of_rows(peds.out), (std::vector<std::string>{"male01"})) << kind;
  }
}

// Without carcols.dat, the three car rows still print, then the error follows on stderr with exit
// 1.
TEST(CliList, AMissingDataFileIsReportedAfterTheRowsThatWereRead) {
  DemoFolder demo("vc");
  fs::remove(demo.game / "data" / "carcols.dat");
  const auto r = demo.run({"list", "cars"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(field1_of_rows(r.out).size(), 3u);
  EXPECT_TRUE(has(r.err, "torq-cli: Cannot open file ")) << r.err;
  EXPECT_TRUE(has(r.err, "carcols.dat")) << r.err;
}

// The same missing archive is only a warning for list (exit 0, all rows) but a Failure naming the
// archive for select. The expected path uses a backslash on every platform.
TEST(CliList, AnArchiveThatCannotBeOpenedIsAWarningForListAndAFailureForSelect) {
  DemoFolder demo("sa");
  fs::remove(demo.game / "models" / "gta3.img");
  const auto list = demo.run({"list", "cars"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(field1_of_rows(list.out).size(), 3u);
  EXPECT_TRUE(has(list.err, "torq-cli: warning: ")) << list.err;
  const auto select = demo.run({"select", "cars", "landstal"});
  EXPECT_EQ(select.exit_code, 1);
  EXPECT_TRUE(has(select.err, "torq-cli: models\\gta3.img is missing\n")) << select.err;
}

TEST(CliSelect, AModelThatCannotBeReadIsNamedWithTheReason) {
  DemoFolder demo("sa");
  // Random bytes in place of the first car's model, as the window sees it.
  const fs::path dff = demo.dir.path() / "landstal.dff";
  // A fixed seed makes the 600 bytes the same on every run, so a failure can be repeated.
  std::vector<char> noise(600);
  std::uint32_t x = 99;
  for (auto& b : noise) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  {
    std::ofstream out(dff, std::ios::binary);
    out.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }
  // ASSERT because without the replaced archive entry, the select below would test nothing.
  ASSERT_EQ(demo.run({"img", "replace", (demo.game / "models" / "gta3.img").string(), "landstal.dff", dff.string()})
                .exit_code,
            0);
  const auto r = demo.run({"select", "cars", "landstal"});
  // An unreadable model does not fail select: it exits 0 and reports where reading stopped.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Landstal (400)\n")) << r.out;
  EXPECT_TRUE(has(r.out, "stopped early:     landstal.dff could not be read: ")) << r.out;
}

// Each case gives a command and text pieces that must all appear in its JSON. The first case pins
// a whole prefix of the car fields; the others check single fields.
TEST(CliSelect, PrintsTheCarFactsOfEachGameAsJson) {
  struct Case {
    const char* kind;
    std::vector<std::string> args;
    std::vector<std::string> parts;
  };
  // Names match regardless of case (LANDSTAL), and indexes count from 0 ("0" gives Landstal in
  // sa).
  const Case cases[] = {
      {"gta3",
       {"select", "cars", "LANDSTAL", "--json"},
       {"{\"caption\":\"Landstal (90)\",\"model_id\":90,\"wheel_model_id\":250,\"wheel_scale\":0.7,"
        "\"is_heli\":false,\"is_plane\":false,\"primary_colour\":[38,55,57],\"secondary_colour\":[245,245,245],"
        "\"colour_sets\":4,"}},
      {"vc",
       {"select", "cars", "2", "--json"},
       {"\"caption\":\"Maverick (217)\"", "\"is_heli\":true", "\"wheel_model_id\":251", "\"colour_sets\":1"}},
      {"sa",
       {"select", "cars", "maverick", "--json"},
       {"\"caption\":\"Maverick (487)\"", "\"is_heli\":true", "\"is_plane\":false", "\"wheel_model_id\":0",
        "\"susp_lower_limit\":-0.14"}},
      {"sa", {"select", "cars", "0", "--json"}, {"\"caption\":\"Landstal (400)\"", "\"model_id\":400"}},
  };
  for (const auto& c : cases) {
    DemoFolder demo(c.kind);
    const auto r = demo.run(c.args);
    ASSERT_EQ(r.exit_code, 0) << c.kind << ": " << r.err;
    for (const auto& part : c.parts) EXPECT_TRUE(has(r.out, part)) << c.kind << ": " << part << "\n" << r.out;
    // Every car, whatever the game, carries the extras and textures keys.
    EXPECT_TRUE(has(r.out, "\"extras\":[")) << r.out;
    EXPECT_TRUE(has(r.out, "\"textures\":")) << r.out;
  }
}

TEST(CliSelect, WeaponsAndPedestriansCarryNoCarFacts) {
  DemoFolder demo("gta3");
  const auto r = demo.run({"select", "weapons", "colt45", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // extras directly follows caption, so no car field stands between them.
  EXPECT_TRUE(has(r.out, "{\"caption\":\"Colt45 (172)\",\"extras\":[],\"frames\":")) << r.out;
  EXPECT_FALSE(has(r.out, "model_id"));
  const auto peds = demo.run({"select", "peds", "0"});
  ASSERT_EQ(peds.exit_code, 0) << peds.err;
  EXPECT_TRUE(has(peds.out, "Male01 (7)\n")) << peds.out;
}

TEST(CliSelect, ErrorsAndTheirExitCodes) {
  DemoFolder demo("gta3");
  // A car whose model is not in the archive.
  {
    std::ofstream ide(demo.game / "data" / "default.ide", std::ios::app | std::ios::binary);
    // Appends a car whose model ghost.dff is not in the archive.
    ide << "cars\r\n999, ghost, ghost, car, GHOST, GHOST, richer, 10, 7, 0, 250, 0.7\r\n";
  }
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  // Failed operations exit 1 and bad words exit 2; every case must also leave stdout empty.
  const Case cases[] = {
      {{"select", "cars", "ghost", "--json"}, 1, "torq-cli: ghost.dff is not in models\\gta3.img"},
      {{"select", "cars", "nosuchcar"}, 1, "no model named 'nosuchcar' in the cars list"},
      {{"select", "cars", "17"}, 1, "there is no entry 17 in the cars list (3 entries)"},
      {{"select", "planes", "0"}, 2, "the list must be cars, weapons or peds, not 'planes'"},
      {{"select", "cars"}, 2, "NAME or INDEX"},
      {{"list"}, 2, "cars, weapons or peds"},
  };
  for (const auto& c : cases) {
    const auto r = demo.run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.message << "\n" << r.err;
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }

  // An empty folder holds no game, so list and select both exit 2.
  TempDir empty;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "cars"}, std::vector<std::string>{"select", "cars", "0"}}) {
    std::vector<std::string> full = {"--game", empty.path().string()};
    full.insert(full.end(), args.begin(), args.end());
    EXPECT_EQ(run_cli(full).exit_code, 2);
  }
}

}  // namespace
}  // namespace torq
