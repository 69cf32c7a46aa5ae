// Black-box tests of `torq-cli img`: list, extract, replace, rebuild.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "torq/archive/img_format.h"
#include "torq/core/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/img_fixture.h"

namespace torq {
namespace {

using clitest::run_cli;
using testsupport::ImgEntryDesc;

std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t fill) { return std::vector<std::uint8_t>(n, fill); }

std::vector<std::uint8_t> padded(std::vector<std::uint8_t> data) {
  data.resize(img::round_up_to_sector(data.size()), 0);
  return data;
}

const std::vector<ImgEntryDesc>& sample() {
  static const std::vector<ImgEntryDesc> descs = {
      {"landstal.dff", bytes_of(5000, 1)}, {"landstal.txd", bytes_of(100, 2)}, {"LANDSTAL.DFF", bytes_of(3000, 3)}};
  return descs;
}

TEST(CliImg, ListsBothLayoutsAsStored) {
  struct Case {
    bool v2;
    std::string expected;
  };
  const Case cases[] = {
      {false, "0 landstal.dff 0 3\n1 landstal.txd 3 1\n2 LANDSTAL.DFF 4 2\n"},
      {true, "0 landstal.dff 1 3\n1 landstal.txd 4 1\n2 LANDSTAL.DFF 5 2\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    if (c.v2)
      testsupport::write_img_v2(path, sample());
    else
      testsupport::write_img_v1(path, sample());
    const auto r = run_cli({"img", "list", path.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
  }
}

TEST(CliImg, ListJsonWritesHighBytesAsLatinOne) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  testsupport::write_img_v2(path, {{"caf\xE9.dff", bytes_of(10, 1)}, {"b.txd", bytes_of(3000, 2)}});
  const auto r = run_cli({"img", "list", path.string(), "--json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "[{\"index\":0,\"name\":\"caf\xC3\xA9.dff\",\"offset\":1,\"size\":1},"
            "{\"index\":1,\"name\":\"b.txd\",\"offset\":2,\"size\":2}]\n");
}

TEST(CliImg, ExtractWritesTheFirstEntryOfTheName) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  testsupport::write_img_v1(path, sample());
  const auto out = dir.path() / "model.dff";
  auto r = run_cli({"img", "extract", path.string(), "LandStal.Dff", out.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(out), padded(sample()[0].data));

  r = run_cli({"img", "extract", path.string(), "missing.dff", out.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no entry named 'missing.dff'"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(out), padded(sample()[0].data));
}

TEST(CliImg, ReplaceChangesEveryEntryOfTheNameAndRebuildPacks) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  testsupport::write_img_v2(path, sample());
  const auto source = dir.path() / "new.dff";
  write_file_atomic(source, bytes_of(4097, 9));

  auto r = run_cli({"img", "replace", path.string(), "LANDSTAL.dff", source.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "replaced 2 entries named LANDSTAL.dff\n");
  // Both copies appended: 3 sectors each after the original 7.
  r = run_cli({"img", "list", path.string()});
  EXPECT_EQ(r.out, "0 landstal.dff 7 3\n1 landstal.txd 4 1\n2 LANDSTAL.DFF 10 3\n");

  const auto out = dir.path() / "out.dff";
  r = run_cli({"img", "extract", path.string(), "landstal.dff", out.string()});
  EXPECT_EQ(read_file(out), padded(bytes_of(4097, 9)));

  r = run_cli({"img", "rebuild", path.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(fs::file_size(path), (1u + 3u + 1u + 3u) * 2048u);
  r = run_cli({"img", "list", path.string()});
  EXPECT_EQ(r.out, "0 landstal.dff 1 3\n1 landstal.txd 4 1\n2 LANDSTAL.DFF 5 3\n");
  r = run_cli({"img", "extract", path.string(), "landstal.txd", out.string()});
  EXPECT_EQ(read_file(out), padded(bytes_of(100, 2)));

  const auto before = read_file(path);
  r = run_cli({"img", "replace", path.string(), "nothere.dff", source.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no entry named 'nothere.dff'"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(path), before);
}

TEST(CliImg, FailuresExitOneWithTheReason) {
  TempDir dir;
  const auto verf = dir.path() / "custom.img";
  write_file_atomic(verf, std::string_view("VERF\x01\x00\x00\x00", 8));
  const auto big = dir.path() / "big.bin";
  write_file_atomic(big, std::string_view{});
  fs::resize_file(big, 65536u * 2048u);
  const auto v2 = dir.path() / "gta3.img";
  testsupport::write_img_v2(v2, sample());

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"img", "list", verf.string()}, "VERF"},
      {{"img", "list", (dir.path() / "absent.img").string()}, "no such archive file"},
      {{"img", "replace", v2.string(), "landstal.txd", big.string()}, "at most 65535 sectors"},
      {{"img", "replace", v2.string(), "landstal.txd", (dir.path() / "nofile").string()}, "nofile"},
  };
  for (const auto& c : cases) {
    const auto r = run_cli(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(CliImg, WarnsAboutSkippedRecordsOnStderr) {
  TempDir dir;
  const auto path = dir.path() / "lying.img";
  ByteWriter w;
  w.raw(std::string_view("VER2"));
  w.u32(2);
  w.u32(1);
  w.u16(1);
  w.u16(0);
  w.fixed_string("good.dff", 24);
  w.u32(900);
  w.u16(4);
  w.u16(0);
  w.fixed_string("far.dff", 24);
  auto bytes = w.take();
  bytes.resize(2 * 2048, 0);
  write_file_atomic(path, bytes);
  const auto r = run_cli({"img", "list", path.string()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "0 good.dff 1 1\n");
  EXPECT_NE(r.err.find("warning"), std::string::npos);
  EXPECT_NE(r.err.find("far.dff"), std::string::npos) << r.err;
}

TEST(CliImg, UsageErrorsExitTwoAndHelpExitsZero) {
  const std::vector<std::vector<std::string>> usage = {
      {"img"},
      {"img", "frob"},
      {"img", "list"},
      {"img", "list", "a.img", "extra"},
      {"img", "list", "a.img", "--bogus"},
      {"img", "extract", "a.img", "x.dff"},
      {"img", "replace", "a.img"},
      {"img", "rebuild"},
  };
  for (const auto& args : usage) {
    const auto r = run_cli(args);
    EXPECT_EQ(r.exit_code, 2) << args.size();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("torq-cli img"), std::string::npos) << r.err;
  }
  for (const char* sub : {"list", "extract", "replace", "rebuild"}) {
    const auto r = run_cli({"img", sub, "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find(std::string("torq-cli img ") + sub), std::string::npos) << sub;
  }
}

}  // namespace
}  // namespace torq
