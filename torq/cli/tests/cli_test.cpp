// Black-box tests of torq-cli's shared behaviour: help, usage errors,
// game detection.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "torq/core/file_io.h"
#include "torq/version.h"

namespace torq {
namespace {

using clitest::run_cli;

// Detection in these tests is driven by empty files, so only the file name matters.
void touch(const fs::path& p) { write_file_atomic(p, std::string_view{}); }

TEST(CliGeneral, HelpListsCommandsAndExitsZero) {
  auto r = run_cli({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("detect"), std::string::npos);
  auto cmd = run_cli({"detect", "--help"});
  EXPECT_EQ(cmd.exit_code, 0);
  EXPECT_NE(cmd.out.find("Usage: torq-cli [--game DIR] detect"), std::string::npos);
}

TEST(CliGeneral, VersionNeedsNoGame) {
  // --version must succeed even when --game names a folder that does not exist, printing exactly
  // one line on stdout and nothing on stderr.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"--game", "/nonexistent/folder", "--version"}}) {
    const auto r = run_cli(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string("torq-cli ") + kVersion + "\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
  EXPECT_NE(run_cli({"--help"}).out.find("--version"), std::string::npos);
}

TEST(CliGeneral, UsageErrorsExitTwoWithMessageOnStderr) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Every kind of usage error must exit 2 with stdout empty; only the message expected on stderr
  // differs.
  const Case cases[] = {
      {{}, "Usage:"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--bogus", "detect"}, "unknown option '--bogus'"},
      {{"--game"}, "option --game needs a value"},
      {{"detect", "extra"}, "unexpected argument 'extra'"},
  };
  for (const auto& c : cases) {
    auto r = run_cli(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_TRUE(r.out.empty()) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(CliDetect, PrintsTheLastGameFoundAndHonoursGameOption) {
  struct Case {
    std::vector<std::string> exes;
    std::string expected;
  };
  // Whatever order the files are created in, the later game wins: sa over vc over gta3, as the
  // pairs show. Names match in any letter case, and gta-sa.exe counts as San Andreas as well as
  // gta_sa.exe.
  const Case cases[] = {
      {{"gta3.exe"}, "gta3\n"},
      {{"GTA-VC.EXE"}, "vc\n"},
      {{"gta3.exe", "gta-vc.exe"}, "vc\n"},
      {{"gta_sa.exe", "gta3.exe"}, "sa\n"},
      // The Steam edition of San Andreas.
      {{"gta-sa.exe"}, "sa\n"},
      {{"GTA-SA.EXE", "gta-vc.exe"}, "sa\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& exe : c.exes) touch(dir.path() / exe);
    // The same folder is given once through --game and once as the working folder, and both ways
    // must print the same game.
    auto by_option = run_cli({"--game", dir.path().string(), "detect"});
    EXPECT_EQ(by_option.exit_code, 0);
    EXPECT_EQ(by_option.out, c.expected);
    auto by_cwd = run_cli({"detect"}, dir.path());
    EXPECT_EQ(by_cwd.out, c.expected);
  }
}

// An empty folder holds none of the three executables, so detect fails with exit 2 and an install
// message that names them.
TEST(CliDetect, NoGameExitsTwoWithTheInstallMessage) {
  TempDir dir;
  auto r = run_cli({"--game", dir.path().string(), "detect"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("Please follow instructions in \"TORQ.TXT\" to install program first."), std::string::npos);
  EXPECT_NE(r.err.find("(\"gta3.exe\", \"gta-vc.exe\" or \"gta_sa.exe\") is."), std::string::npos);
}

}  // namespace
}  // namespace torq
