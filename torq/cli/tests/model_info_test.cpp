// Black-box tests of torq-cli dff info and txd info.
#include <gtest/gtest.h>

#include <charconv>

#include "cli_runner.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/txd_fixture.h"

namespace torq {
namespace {

using clitest::run_cli;
using namespace testsupport;

// Builds DFF and TXD files in memory with the test fixtures, runs `dff info` and `txd info` on
// them, and checks the JSON and text listings against the values put in. Further cases cover a
// missing file, a chunk with no clump, a dictionary cut short, and command lines that must exit
// with usage code 2. `contains` is the substring test the checks share.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CliModelInfo, DffJsonShowsWhatTheReaderReads) {
  TempDir dir;
  DffModelDesc desc;
  // Three frames: the root has parent -1 and the other two hang from it. Because the root's name
  // is not written, the JSON shows its name as "".
  desc.frames = {{"car", -1}, {"chassis", 0, {1.5f, -2.0f, 0.25f}}, {"wheel_rf_dummy", 0}};
  desc.frames[0].write_name = false;
  DffMaterialDesc body;
  body.texture = "body";
  body.mask = "bodya";
  body.colour = {60, 255, 0, 255};
  body.reflection = "vehicleenvmap128";
  body.specular = "vehiclespecdot64";
  desc.geometries = {box_geometry({0, 0, 0}, {1, 2, 0.5f}, body)};
  // The atomic ties frame 1 to geometry 0, which the JSON shows as "frame":1,"geometry":0.
  desc.atomics = {{1, 0, true}};
  const auto path = dir.path() / "car.dff";
  write_file_atomic(path, write_dff_clump(desc));

  const auto r = run_cli({"dff", "info", path.string(), "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.err.empty());
  // The parts are matched as substrings, not as the whole text, because fields such as the
  // bounding sphere lie between them and are checked separately below.
  for (const char* part :
       {R"({"clumps":[{"atomic_count":1,"frames":[{"name":"","parent":-1,"position":[0,0,0]},)",
        R"({"name":"chassis","parent":0,"position":[1.5,-2,0.25]})", R"("atomics":[{"frame":1,"geometry":0}])",
        R"("flags":118,"uv_sets":1,"triangles":12,"vertices":24,"morph_targets":1,"prelit":0,"normals":24,)",
        R"("materials":[{"texture":"body","mask":"bodya","color":[60,255,0,255],"reflection":"vehicleenvmap128",)",
        R"("reflection_size":20,"specular":"vehiclespecdot64"}])",
        R"("split_flags":0,"splits":[{"material":0,"indices":36}]}]}]})"}) {
    EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
  }

  // Floats print as their shortest decimal text.
  char radius[32];
  // The fourth sphere value is formatted with std::to_chars, the same shortest round-trip text the
  // output is expected to use, so the check does not depend on a hand-written float.
  const auto end = std::to_chars(radius, radius + sizeof radius, desc.geometries[0].sphere[3]).ptr;
  EXPECT_TRUE(contains(r.out, R"("sphere":[0,0,0,)" + std::string(radius, end) + "]")) << r.out;

  const auto text = run_cli({"dff", "info", path.string()});
  EXPECT_EQ(text.exit_code, 0);
  // The text listing shows each frame on its own line with its index, its parent and its quoted
  // name.
  EXPECT_TRUE(contains(text.out, "frame 2 parent 0 \"wheel_rf_dummy\""));
}

TEST(CliModelInfo, TxdJsonListsTextures) {
  TempDir dir;
  auto lights = txd_d3d9_dxt("vehiclelights128", kFourccDXT5, 64, 32, 2);
  lights.mask = "lightsmask";
  const auto path = dir.path() / "car.txd";
  // The whole JSON output, trailing newline included, is compared exactly, so field order and
  // number formats are fixed.
  write_file_atomic(path, write_txd({lights, txd_paletted("plate", 8, false, 8, 8)}));
  const auto r = run_cli({"txd", "info", "--json", path.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, R"({"textures":[{"name":"vehiclelights128","mask":"lightsmask","width":64,"height":32,"depth":16,)"
                   R"("format":894720068,"mip_levels":2,"raster_type":4,"compression":9,"platform":9},)"
                   R"({"name":"plate","mask":"","width":8,"height":8,"depth":8,"format":1,"mip_levels":1,)"
                   R"("raster_type":4,"compression":0,"platform":8}]})"
                   "\n");
}

TEST(CliModelInfo, UnreadableAndDamagedFiles) {
  TempDir dir;
  const auto missing = (dir.path() / "missing.dff").string();
  for (const char* group : {"dff", "txd"}) {
    // Both groups get the same missing path; each must exit 1, print nothing on stdout, and name
    // the file on stderr after the "torq-cli:" prefix.
    const auto r = run_cli({group, "info", missing, "--json"});
    EXPECT_EQ(r.exit_code, 1) << group;
    EXPECT_TRUE(r.out.empty()) << group;
    EXPECT_TRUE(contains(r.err, "torq-cli:")) << group;
    EXPECT_TRUE(contains(r.err, "missing.dff")) << group;
  }
  // A geometry outside any clump.
  const auto bad_dff = dir.path() / "bad.dff";
  write_file_atomic(bad_dff, rw_chunk(0x0F, {}, kStampSA));
  const auto d = run_cli({"dff", "info", bad_dff.string()});
  EXPECT_EQ(d.exit_code, 1);
  EXPECT_TRUE(contains(d.err, "bad.dff"));

  // A dictionary cut inside its second texture: the first is listed.
  auto file = write_txd({txd_d3d8_dxt("first", 1, 8, 8, false), txd_d3d8_dxt("second", 1, 8, 8, false)});
  // Removing the last 40 bytes cuts into the second texture. The listing still prints the first
  // one to stdout before the error, and the exit code is 1.
  file.resize(file.size() - 40);
  const auto bad_txd = dir.path() / "bad.txd";
  write_file_atomic(bad_txd, file);
  const auto t = run_cli({"txd", "info", bad_txd.string(), "--json"});
  EXPECT_EQ(t.exit_code, 1);
  EXPECT_TRUE(contains(t.err, "TXD corrupt."));
  EXPECT_TRUE(contains(t.out, R"("name":"first")"));
}

TEST(CliModelInfo, UsageErrors) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"dff"},
                                                                {"dff", "list", "x"},
                                                                {"txd", "info"},
                                                                {"txd", "info", "a", "b"},
                                                                {"dff", "info", "--bogus", "x"}}) {
    const auto r = run_cli(args);
    // Each case must exit 2; the argument count is printed to tell the failing case apart.
    EXPECT_EQ(r.exit_code, 2) << args.size();
  }
  const auto help = run_cli({"dff", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(contains(help.out, "Usage: torq-cli dff info FILE [--json]"));
}

}  // namespace
}  // namespace torq
