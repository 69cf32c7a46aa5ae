// Black-box tests of torq-cli package info.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/package_fixture.h"

namespace torq {
namespace {

using clitest::run_cli;
using testsupport::Bytes;
using testsupport::RecordStreamBuilder;

// Writes packages built by the fixtures to disk and runs `package info` on them, checking the
// exact JSON and text listings of one sample record stream. The error cases cover text, truncated,
// inconsistent and foreign-kind packages; each must exit 1 with an empty stdout and a message on
// stderr in both output modes. Usage errors must exit 2 with their message, and help must exit 0.
fs::path write(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  const auto p = dir.path() / name;
  write_file_atomic(p, bytes);
  return p;
}

// Six records: four text tags, the binary MODL and the unknown ZZZZ. The COLR text is built with
// an explicit length of 18 so that its embedded NUL and the bytes after it survive.
Bytes sample_stream() {
  return RecordStreamBuilder("CARM", "GTVC")
      .text("IDEL", "400, landstal, landstal, car # \xE9t\xE9")
      .text("CFGL", "LANDSTAL 1700.0")
      .text("TEXT", "Line one\r\n\"quoted\"\r\n")
      .record("MODL", Bytes(300, 0xAB))
      .record("ZZZZ", Bytes{1, 2})
      .text("COLR", std::string("landstal, 1,1\0tail", 18))
      .bytes();
}

TEST(CliPackage, InfoJsonListsEveryRecordWithTextsOfTextRecords) {
  TempDir dir;
  const auto file = write(dir, "landstal.trq", testsupport::stored_package(sample_stream()));
  const auto r = run_cli({"package", "info", file.string(), "--json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Only text records get a "text" field. IDEL's length is 34: "400, landstal, landstal, car # "
  // has 31 bytes, plus the three bytes at its end. In the JSON each \xE9 byte appears as a
  // two-byte sequence. COLR keeps its full length of 18, but its text ends at the NUL, leaving
  // "landstal, 1,1".
  EXPECT_EQ(r.out,
            "{\"kind\":\"CARM\",\"game\":\"GTVC\",\"records\":["
            "{\"tag\":\"IDEL\",\"length\":34,\"text\":\"400, landstal, landstal, car # \xC3\xA9t\xC3\xA9\"},"
            "{\"tag\":\"CFGL\",\"length\":15,\"text\":\"LANDSTAL 1700.0\"},"
            "{\"tag\":\"TEXT\",\"length\":20,\"text\":\"Line one\\r\\n\\\"quoted\\\"\\r\\n\"},"
            "{\"tag\":\"MODL\",\"length\":300},"
            "{\"tag\":\"ZZZZ\",\"length\":2},"
            "{\"tag\":\"COLR\",\"length\":18,\"text\":\"landstal, 1,1\"}]}\n");
  EXPECT_TRUE(r.err.empty());
}

TEST(CliPackage, InfoListingIsReadable) {
  TempDir dir;
  const auto file = write(dir, "landstal.trq", testsupport::stored_package(sample_stream()));
  const auto r = run_cli({"package", "info", file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Tags are padded to a column and lengths are right-aligned. Carriage returns and line feeds are
  // shown as \r and \n escapes while quotes stay as they are, and the high bytes are printed
  // unchanged.
  EXPECT_EQ(r.out,
            "kind: CARM (vehicle)\n"
            "game: GTVC (Vice City)\n"
            "records: 6\n"
            "  IDEL       34  400, landstal, landstal, car # \xE9t\xE9\n"
            "  CFGL       15  LANDSTAL 1700.0\n"
            "  TEXT       20  Line one\\r\\n\"quoted\"\\r\\n\n"
            "  MODL      300\n"
            "  ZZZZ        2\n"
            "  COLR       18  landstal, 1,1\n");
}

TEST(CliPackage, BadPackagesFailWithAClearMessage) {
  TempDir dir;
  const Bytes good = testsupport::stored_package(sample_stream());
  // Dropping the last 30 bytes leaves a package that cannot be unpacked. The damaged case gives
  // MODL 10 bytes while its header claims 5000, and the message gives its offset as 8.
  const Bytes truncated(good.begin(), good.end() - 30);
  const Bytes damaged = testsupport::stored_package(
      RecordStreamBuilder("CARM", "GTVC").record_claiming("MODL", 5000, Bytes(10, 1)).bytes());
  const Bytes foreign = testsupport::stored_package(RecordStreamBuilder("TXDM", "GTVC").bytes());
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  };
  const Case cases[] = {
      {"text file", testsupport::to_bytes("hello, this is not a package"),
       "not a package or damaged: data error (incorrect header check)"},
      {"truncated", truncated, "not a package or damaged: buffer error"},
      {"damaged records", damaged, "damaged package: record MODL at offset 8 claims 5000 bytes but only 10 remain"},
      {"foreign kind", foreign, "this is not a car or weapon package, please upgrade TORQ to newer version."},
  };
  for (const auto& c : cases) {
    // Every case is written to the same p.trq, overwriting the previous one.
    const auto file = write(dir, "p.trq", c.bytes);
    for (const char* json : {"", "--json"}) {
      std::vector<std::string> args = {"package", "info", file.string()};
      // An empty string stands for text mode, so only the second pass adds --json.
      if (*json) args.push_back(json);
      const auto r = run_cli(args);
      EXPECT_EQ(r.exit_code, 1) << c.name;
      EXPECT_TRUE(r.out.empty()) << c.name;
      // The message must start with "torq-cli: ", then the path, then the reason.
      EXPECT_NE(r.err.find("torq-cli: " + file.string() + ": " + c.message), std::string::npos)
          << c.name << ": " << r.err;
    }
  }
  const auto missing = run_cli({"package", "info", (dir.path() / "none.trq").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("none.trq"), std::string::npos);
}

TEST(CliPackage, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"package"}, "missing subcommand (info"},
      {{"package", "frob"}, "unknown subcommand 'frob' (info"},
      {{"package", "info"}, "FILE"},
      {{"package", "info", "a", "b"}, "unexpected argument 'b'"},
  };
  for (const auto& c : cases) {
    // Usage errors exit 2, and the text must contain the part that names the mistake.
    const auto r = run_cli(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  const auto help = run_cli({"package", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: torq-cli package info FILE [--json]"), std::string::npos);
}

}  // namespace
}  // namespace torq
