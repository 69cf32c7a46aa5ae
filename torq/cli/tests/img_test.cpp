// Black-box tests of `torq-cli img`: list, info, extract, extract-all,
// replace, add, remove, rename, rebuild and create.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "cli_runner.h"
#include "torq/archive/img_format.h"
#include "basics/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/testsupport/img_fixture.h"

namespace torq {
namespace {

using clitest::run_cli;
using testsupport::ImgEntryDesc;

std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t fill) { return std::vector<std::uint8_t>(n, fill); }

// Entries are stored in whole 2048-byte sectors, so extract returns the data zero-padded to the
// next boundary: 5000 bytes become 3 sectors, 6144 bytes.
std::vector<std::uint8_t> padded(std::vector<std::uint8_t> data) {
  data.resize(img::round_up_to_sector(data.size()), 0);
  return data;
}

// Two entries differ only in letter case, landstal.dff and LANDSTAL.DFF, to exercise
// case-insensitive lookup. The sizes 5000, 100 and 3000 take 3, 1 and 2 sectors.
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
  // Each line is index, name, sector offset and sector count. Offsets are running sums of the
  // counts 3, 1 and 2, giving 0, 3 and 4. Version 2 starts at 1 because its directory fills the
  // first sector of the .img, while version 1 keeps the directory in the .dir file.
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
  // The name byte 0xE9 is read as Latin-1 and written into JSON in its two-byte UTF-8 form. Sizes
  // of 10 and 3000 bytes give 1 and 2 sectors.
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
  // Lookup ignores letter case and takes the first match, entry 0 with 5000 bytes of 1, not
  // LANDSTAL.DFF at entry 2.
  auto r = run_cli({"img", "extract", path.string(), "LandStal.Dff", out.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(out), padded(sample()[0].data));

  // A failed extract must leave an existing output file as it was.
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

  // replace changes every entry whose name matches in any case, here both landstal.dff and
  // LANDSTAL.DFF.
  auto r = run_cli({"img", "replace", path.string(), "LANDSTAL.dff", source.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "replaced 2 entries named LANDSTAL.dff\n");
  // Both copies appended: 3 sectors each after the original 7.
  r = run_cli({"img", "list", path.string()});
  // 4097 bytes need 3 sectors, so the copies land at 7 and 10. The txd stays at 4, and the old
  // sectors 1–3 and 5–6 are left unused until rebuild.
  EXPECT_EQ(r.out, "0 landstal.dff 7 3\n1 landstal.txd 4 1\n2 LANDSTAL.DFF 10 3\n");

  const auto out = dir.path() / "out.dff";
  r = run_cli({"img", "extract", path.string(), "landstal.dff", out.string()});
  EXPECT_EQ(read_file(out), padded(bytes_of(4097, 9)));

  r = run_cli({"img", "rebuild", path.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Rebuild packs the live entries: one directory sector plus 3 + 1 + 3 sectors, 8 × 2048 = 16384
  // bytes. The offsets close up to 1, 4 and 5.
  EXPECT_EQ(fs::file_size(path), (1u + 3u + 1u + 3u) * 2048u);
  r = run_cli({"img", "list", path.string()});
  EXPECT_EQ(r.out, "0 landstal.dff 1 3\n1 landstal.txd 4 1\n2 LANDSTAL.DFF 5 3\n");
  r = run_cli({"img", "extract", path.string(), "landstal.txd", out.string()});
  EXPECT_EQ(read_file(out), padded(bytes_of(100, 2)));

  // Replacing a name that is absent exits 1 and leaves the archive byte for byte.
  const auto before = read_file(path);
  r = run_cli({"img", "replace", path.string(), "nothere.dff", source.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no entry named 'nothere.dff'"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(path), before);
}

TEST(CliImg, FailuresExitOneWithTheReason) {
  TempDir dir;
  const auto verf = dir.path() / "custom.img";
  // A header tag other than the two layouts is refused, and list must name the tag in its error.
  write_file_atomic(verf, std::string_view("VERF\x01\x00\x00\x00", 8));
  const auto big = dir.path() / "big.bin";
  write_file_atomic(big, std::string_view{});
  // 65536 sectors is one more than the largest count allowed, so replace must refuse the file.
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
  basics::ByteWriter w;
  // Each record is a 32-bit sector offset, a 16-bit sector count, a 16-bit field left zero and a
  // 24-byte name. The first record covers sector 1 for one sector.
  w.raw(std::string_view("VER2"));
  w.u32(2);
  w.u32(1);
  w.u16(1);
  w.u16(0);
  w.fixed_string("good.dff", 24);
  // The second record points at sector 900, far past the two-sector file, so list skips it with a
  // warning on stderr and still exits 0.
  w.u32(900);
  w.u16(4);
  w.u16(0);
  w.fixed_string("far.dff", 24);
  auto bytes = w.take();
  // The file is padded to two sectors: the directory sector and the one sector good.dff occupies.
  bytes.resize(2 * 2048, 0);
  write_file_atomic(path, bytes);
  const auto r = run_cli({"img", "list", path.string()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "0 good.dff 1 1\n");
  EXPECT_NE(r.err.find("warning"), std::string::npos);
  EXPECT_NE(r.err.find("far.dff"), std::string::npos) << r.err;
}

TEST(CliImg, UsageErrorsExitTwoAndHelpExitsZero) {
  // Each missing or extra argument and each unknown option exits 2, with the img usage on stderr
  // and nothing on stdout.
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
  // Each subcommand's --help exits 0 and prints its own usage line on stdout.
  for (const char* sub : {"list", "extract", "replace", "rebuild"}) {
    const auto r = run_cli({"img", sub, "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find(std::string("torq-cli img ") + sub), std::string::npos) << sub;
  }
}

// Every file of the archive (the .img, and the .dir of version 1) as bytes.
std::vector<std::vector<std::uint8_t>> archive_files(const fs::path& img) {
  std::vector<std::vector<std::uint8_t>> out{read_file(img)};
  fs::path dir = img;
  // A version 1 archive keeps its directory in a sibling .dir file. Including it lets the refusal
  // test show that neither file changed.
  dir.replace_extension(".dir");
  if (fs::exists(dir)) out.push_back(read_file(dir));
  return out;
}

void write_sample(bool v2, const fs::path& path) {
  if (v2)
    testsupport::write_img_v2(path, sample());
  else
    testsupport::write_img_v1(path, sample());
}

TEST(CliImg, AddRemoveRenameOnBothLayouts) {
  for (bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "v2" : "v1");
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    write_sample(v2, path);
    const auto file = dir.path() / "admiral.dff";
    write_file_atomic(file, bytes_of(2500, 7));
    const auto other = dir.path() / "other.bin";
    write_file_atomic(other, bytes_of(10, 8));
    const unsigned first = v2 ? 1 : 0;  // sector of the first entry
    struct Step {
      std::vector<std::string> args;
      std::string out;
      std::string list;  // `img list` afterwards, sectors relative to the first entry
    };
    // The steps run in order on the same archive, so each list follows from the previous one.
    // admiral.dff's 2500 bytes take 2 sectors at 4+2=6. --replace with 10 bytes appends one sector
    // at 8, keeping the stored spelling admiral.dff. Removing landstal.dff drops both case
    // variants and renumbers the rest, but offsets stay put because nothing is packed. Once the
    // archive is empty, add still places x.col at 9, after the last space used.
    const Step steps[] = {
        {{"add", path.string(), file.string()},
         "added admiral.dff (2500 bytes) as entry 3\n",
         "0 landstal.dff 0 3\n1 landstal.txd 3 1\n2 LANDSTAL.DFF 4 2\n3 admiral.dff 6 2\n"},
        {{"add", path.string(), other.string(), "--name", "Admiral.DFF", "--replace"},
         "replaced 1 entry named Admiral.DFF\n",
         "0 landstal.dff 0 3\n1 landstal.txd 3 1\n2 LANDSTAL.DFF 4 2\n3 admiral.dff 8 1\n"},
        {{"rename", path.string(), "LANDSTAL.TXD", "admiral.txd"},
         "renamed entry 1 landstal.txd to admiral.txd\n",
         "0 landstal.dff 0 3\n1 admiral.txd 3 1\n2 LANDSTAL.DFF 4 2\n3 admiral.dff 8 1\n"},
        {{"remove", path.string(), "landstal.dff"},
         "removed 2 entries named landstal.dff\n",
         "0 admiral.txd 3 1\n1 admiral.dff 8 1\n"},
        {{"remove", path.string(), "admiral.txd"}, "removed 1 entry named admiral.txd\n", "0 admiral.dff 8 1\n"},
        {{"remove", path.string(), "admiral.dff"}, "removed 1 entry named admiral.dff\n", ""},
        {{"add", path.string(), other.string(), "--name", "x.col"},
         "added x.col (10 bytes) as entry 0\n",
         "0 x.col 9 1\n"},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.args[0] + " " + step.args.back());
      std::vector<std::string> args{"img"};
      args.insert(args.end(), step.args.begin(), step.args.end());
      auto r = run_cli(args);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out, step.out);
      EXPECT_EQ(r.err, "");
      r = run_cli({"img", "list", path.string()});
      std::string expected;
      // Shifts each offset by `first`, so one expected table serves both layouts.
      for (const auto& line : split_lines(step.list)) {
        std::istringstream in(line);
        std::string index, name;
        unsigned offset = 0, size = 0;
        in >> index >> name >> offset >> size;
        expected += index + " " + name + " " + std::to_string(offset + first) + " " + std::to_string(size) + "\n";
      }
      EXPECT_EQ(r.out, expected);
    }
    // What was added reads back through `extract`.
    const auto out = dir.path() / "back.col";
    // X.COL in upper case finds the lower-case entry x.col.
    EXPECT_EQ(run_cli({"img", "extract", path.string(), "X.COL", out.string()}).exit_code, 0);
    EXPECT_EQ(read_file(out), padded(bytes_of(10, 8)));
  }
}

TEST(CliImg, RefusalsExitOneAndLeaveTheArchiveByteForByte) {
  for (bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "v2" : "v1");
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    write_sample(v2, path);
    const auto file = dir.path() / "landstal.txd";
    write_file_atomic(file, bytes_of(3000, 7));
    const auto big = dir.path() / "big.bin";
    write_file_atomic(big, std::string_view{});
    fs::resize_file(big, 65536u * 2048u);
    const auto before = archive_files(path);
    struct Case {
      std::vector<std::string> args;
      std::string message;
    };
    // Name clashes are checked without regard to case. Names over 23 characters and names with
    // non-ASCII bytes are refused, and create will not overwrite an existing archive of either
    // version.
    std::vector<Case> cases = {
        {{"add", path.string(), file.string()}, "an entry named 'landstal.txd' is already there"},
        {{"add", path.string(), file.string(), "--name", "LANDSTAL.DFF"}, "already there"},
        {{"add", path.string(), file.string(), "--name", "abcdefghijklmnopqrst.dff"}, "at most 23 fit"},
        {{"add", path.string(), file.string(), "--name", "caf\xC3\xA9.dff"}, "printable ASCII"},
        {{"add", path.string(), (dir.path() / "nofile").string()}, "nofile"},
        {{"rename", path.string(), "landstal.txd", "LandStal.dff"}, "already there"},
        {{"rename", path.string(), "nothere.dff", "x.dff"}, "no entry named 'nothere.dff'"},
        {{"rename", path.string(), "landstal.txd", "abcdefghijklmnopqrst.txd"}, "at most 23 fit"},
        {{"remove", path.string(), "nothere.dff"}, "no entry named 'nothere.dff'"},
        {{"create", path.string(), "--version", "2"}, "already there"},
        {{"create", path.string(), "--version", "1"}, "already there"},
    };
    // Version 2 records store the sector count in 16 bits, as the hand-built file above shows, so
    // the 65536-sector case applies to that layout.
    if (v2) cases.push_back({{"add", path.string(), big.string(), "--name", "big.dff"}, "at most 65535 sectors"});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.message);
      std::vector<std::string> args{"img"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const auto r = run_cli(args);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // After every refusal, both files must still equal the snapshot taken before the loop.
      EXPECT_EQ(archive_files(path), before);
    }
  }
}

TEST(CliImg, CreateAndInfoReportSizesAndFreeBytes) {
  TempDir dir;
  const auto v1 = dir.path() / "v1.img";
  const auto v2 = dir.path() / "v2.img";
  auto r = run_cli({"img", "create", v1.string(), "--version", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "created " + v1.string() + " (version 1, empty)\n");
  EXPECT_TRUE(fs::exists(dir.path() / "v1.dir"));
  r = run_cli({"img", "create", v2.string(), "--version=2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;

  r = run_cli({"img", "info", v1.string(), "--json"});
  // An empty version 1 archive has no data bytes; an empty version 2 archive is just its 2048-byte
  // directory sector.
  EXPECT_EQ(r.out, "{\"version\":1,\"entries\":0,\"bytes\":0,\"free_bytes\":0}\n");
  r = run_cli({"img", "info", v2.string(), "--json"});
  EXPECT_EQ(r.out, "{\"version\":2,\"entries\":0,\"bytes\":2048,\"free_bytes\":0}\n");

  const auto file = dir.path() / "a.dff";
  write_file_atomic(file, bytes_of(5000, 1));
  EXPECT_EQ(run_cli({"img", "add", v2.string(), file.string()}).exit_code, 0);
  EXPECT_EQ(run_cli({"img", "replace", v2.string(), "a.dff", file.string()}).exit_code, 0);
  r = run_cli({"img", "info", v2.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // a.dff's 5000 bytes take 3 sectors: add puts them at 1–3, and replace appends a fresh copy at
  // 4–6. The file becomes 7 sectors, 14336 bytes, and the 3 abandoned sectors are the 6144 free
  // bytes.
  EXPECT_EQ(r.out, "version 2\nentries 1\nbytes 14336\nfree_bytes 6144\n");
  EXPECT_EQ(run_cli({"img", "rebuild", v2.string()}).exit_code, 0);
  r = run_cli({"img", "info", v2.string(), "--json"});
  // After rebuild the file is the directory plus 3 sectors, 4 × 2048 = 8192 bytes, with no free
  // space left.
  EXPECT_EQ(r.out, "{\"version\":2,\"entries\":1,\"bytes\":8192,\"free_bytes\":0}\n");

  // create without --version or with version 3, and subcommands missing an argument, are usage
  // errors with exit 2. None of them may create x.img.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"img", "create", (dir.path() / "x.img").string()},
                                             {"img", "create", (dir.path() / "x.img").string(), "--version", "3"},
                                             {"img", "info"},
                                             {"img", "add", v2.string()},
                                             {"img", "rename", v2.string(), "a.dff"},
                                             {"img", "extract-all", v2.string()}}) {
    r = run_cli(args);
    EXPECT_EQ(r.exit_code, 2) << args.back();
    EXPECT_NE(r.err.find("torq-cli img"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "x.img"));
}

TEST(CliImg, ExtractAllMatchesExtractForEveryName) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  // ../b.txd is skipped as not a plain file name, and A.DFF is skipped because a.dff, equal apart
  // from case, comes first. That leaves 2 of the 4 entries written.
  testsupport::write_img_v2(path, {{"a.dff", bytes_of(5000, 1)},
                                   {"../b.txd", bytes_of(10, 2)},
                                   {"A.DFF", bytes_of(3000, 3)},
                                   {"c.txd", bytes_of(100, 4)}});
  const auto out = dir.path() / "all";
  const auto r = run_cli({"img", "extract-all", path.string(), out.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "extracted 2 of 4 entries into " + out.string() + "\n");
  // Warnings only: no progress when stderr is not a terminal.
  EXPECT_EQ(r.err,
            "torq-cli: warning: not extracted: entry 1 ('../b.txd'): not a plain file name\n"
            "torq-cli: warning: not extracted: entry 2 ('A.DFF'): an earlier entry has that name\n");
  for (const char* name : {"a.dff", "c.txd"}) {
    const auto one = dir.path() / "one";
    EXPECT_EQ(run_cli({"img", "extract", path.string(), name, one.string()}).exit_code, 0);
    EXPECT_EQ(read_file(out / name), read_file(one)) << name;
  }
  // The entry named ../b.txd must not have written a file outside the output folder.
  EXPECT_FALSE(fs::exists(dir.path() / "b.txd"));
}

// With stderr on a terminal (a pseudo-terminal made by script(1)), rebuild
// and extract-all show their progress there; stdout stays clean.
TEST(CliImg, ProgressGoesToATerminalOnly) {
  // Skips rather than fails where script(1) is not available.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  testsupport::write_img_v1(path, sample());
  const auto out = dir.path() / "stdout";
  const auto tty = dir.path() / "tty";
  struct Case {
    std::string words;
    std::string progress;
  };
  const Case cases[] = {
      {"rebuild '" + path.string() + "'", "rebuilding 3/3"},
      {"extract-all '" + path.string() + "' '" + (dir.path() / "x").string() + "'", "extracting 3/3"}};
  for (const auto& c : cases) {
    // The CLI's stdout goes to a file inside the script session, so only stderr reaches the
    // pseudo-terminal and, through it, the tty file.
    const std::string inner = std::string("'") + TORQ_CLI_PATH + "' img " + c.words + " >'" + out.string() + "'";
    // -q keeps script quiet, -e passes on the child's exit status and -c gives the command. The
    // typescript goes to /dev/null, while what the terminal shows lands in the tty file.
    const std::string cmd = "script -qec \"" + inner + "\" /dev/null >'" + tty.string() + "' </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto shown = read_file(tty);
    const std::string text(shown.begin(), shown.end());
    EXPECT_NE(text.find(c.progress), std::string::npos) << text;
    const auto printed = read_file(out);
    const std::string stdout_text(printed.begin(), printed.end());
    // Progress must never appear in the redirected stdout.
    EXPECT_EQ(stdout_text.find(c.progress), std::string::npos) << stdout_text;
  }
}

// A San Andreas folder put together from loose real files with nothing but
// `img create` and `img add`, then used as the program uses it.
TEST(CliImg, SanAndreasFolderFromLooseFiles) {
  const fs::path corpus = TORQ_CORPUS_DIR;
  const std::string cars = "crmp-vehicles/vehicles.img/";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"data/default.ide", "data/sa/star-and-stripes/data/default.ide"},
      {"data/vehicles.ide", "data/sa/star-and-stripes/data/vehicles.ide"},
      {"data/peds.ide", "data/sa/star-and-stripes/data/peds.ide"},
      {"data/carcols.dat", "data/sa/star-and-stripes/data/carcols.dat"},
      {"data/handling.cfg", "data/sa/star-and-stripes/data/handling.cfg"},
      {"models/generic/vehicle.txd", "txd/sa/star-and-stripes/models/generic/vehicle.txd"},
      {"models/generic/wheels.txd", "txd/sa/star-and-stripes/models/generic/wheels.txd"},
      {"models/generic/wheels.dff", "dff/sa/star-and-stripes/models/generic/wheels.DFF"},
      {"models/coll/vehicles.col", "col/sa/star-and-stripes/models/coll/vehicles.col"}};
  const std::vector<std::string> loose = {"dff/sa/" + cars + "alpha.dff", "txd/sa/" + cars + "alpha.txd",
                                          "dff/sa/" + cars + "hydra.dff", "txd/sa/" + cars + "hydra.txd",
                                          "dff/sa/" + cars + "bmx.dff"};
  // Skips rather than fails when corpus files are missing.
  for (const auto& f : files)
    if (!fs::exists(corpus / f.second)) GTEST_SKIP() << "corpus file not found: " << (corpus / f.second);
  for (const auto& f : loose)
    if (!fs::exists(corpus / f)) GTEST_SKIP() << "corpus file not found: " << (corpus / f);

  TempDir game;
  for (const auto& f : files) {
    fs::create_directories((game.path() / f.first).parent_path());
    fs::copy_file(corpus / f.second, game.path() / f.first);
  }
  // An empty gta_sa.exe makes the folder detect as San Andreas.
  write_file_atomic(game.path() / "gta_sa.exe", std::string_view{});
  const auto img = game.path() / "models" / "gta3.img";
  auto r = run_cli({"img", "create", img.string(), "--version", "2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string expected_list;
  for (std::size_t i = 0; i < loose.size(); ++i) {
    r = run_cli({"img", "add", img.string(), (corpus / loose[i]).string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string name = fs::path(loose[i]).filename().string();
    // rfind at position 0 checks that the output starts with "added NAME (", since the byte count
    // depends on the corpus file.
    EXPECT_EQ(r.out.rfind("added " + name + " (", 0), 0u) << r.out;
    expected_list += name + "\n";
  }
  r = run_cli({"img", "list", img.string()});
  std::string names;
  // Only the name column is compared, because offsets and sizes depend on the corpus files; the
  // names must come out in the order they were added.
  for (const auto& line : split_lines(r.out)) {
    std::istringstream in(line);
    std::string index, name;
    in >> index >> name;
    names += name + "\n";
  }
  EXPECT_EQ(names, expected_list);

  // Each entry is the loose file, padded to its sectors.
  const auto out = game.path() / "back";
  for (const auto& f : loose) {
    const std::string name = fs::path(f).filename().string();
    ASSERT_EQ(run_cli({"img", "extract", img.string(), name, out.string()}).exit_code, 0);
    EXPECT_EQ(read_file(out), padded(read_file(corpus / f))) << name;
  }

  // The program finds and loads the cars from it.
  r = run_cli({"--game", game.path().string(), "select", "cars", "alpha", "--json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Exact counts depend on the corpus, so the JSON is checked only for the absence of an error and
  // of zero geometry or texture counts.
  EXPECT_EQ(r.out.find("\"error\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"geometries\":0"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"textures\":0"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace torq
