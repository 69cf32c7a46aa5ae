// Reading, replacing and rebuilding synthetic archives of both layouts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "img_test_util.h"
#include "torq/archive/img_archive.h"
#include "torq/archive/img_directory.h"
#include "basics/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/img_fixture.h"

namespace torq::img {
namespace {

using ::testing::HasSubstr;
using testsupport::ImgEntryDesc;
using testutil::padded;
using testutil::pattern;

using testutil::three_entries;

// The stored directory records, one per slot, straight from the files.
std::vector<std::vector<std::uint8_t>> stored_records(const ImgArchive& a) {
  // Reads from dir_path(). For version 2 this starts with the 8-byte header, and the count is
  // taken from bytes 4 to 7 in host byte order. For version 1 every whole 32-byte record of the
  // directory counts.
  const auto bytes = read_file(a.dir_path());
  const std::size_t start = a.layout() == Layout::v2 ? 8 : 0;
  std::uint32_t n = 0;
  if (a.layout() == Layout::v2)
    std::memcpy(&n, bytes.data() + 4, 4);
  else
    n = static_cast<std::uint32_t>(bytes.size() / 32);
  std::vector<std::vector<std::uint8_t>> out;
  for (std::uint32_t i = 0; i < n; ++i)
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start + 32 * i),
                     bytes.begin() + static_cast<std::ptrdiff_t>(start + 32 * i + 32));
  return out;
}

// Parameterized over both layouts; each test body runs once per Layout value.
class LayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(LayoutTest, OpensAndReadsBackEveryEntry) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  const auto descs = three_entries();
  testutil::write_layout(GetParam(), path, descs);

  const ImgArchive a = ImgArchive::open(path);
  EXPECT_EQ(a.layout(), GetParam());
  ASSERT_EQ(a.count(), 3u);
  EXPECT_TRUE(a.warnings().empty());
  // Version 2 data begins at sector 1 because the header and records occupy sector 0. Version 1
  // data starts at sector 0 of the data file.
  const std::uint32_t first = GetParam() == Layout::v2 ? 1 : 0;
  // Offsets follow the sizes: 3, 1 and 3 sectors packed back to back.
  EXPECT_EQ(a.entry(0).offset, first);
  EXPECT_EQ(a.entry(0).size, 3u);
  EXPECT_EQ(a.entry(1).offset, first + 3);
  EXPECT_EQ(a.entry(1).size, 1u);
  EXPECT_EQ(a.entry(2).offset, first + 4);
  EXPECT_EQ(a.entry(2).size, 3u);
  for (std::size_t i = 0; i < descs.size(); ++i) {
    EXPECT_EQ(a.entry(i).name, descs[i].name);
    EXPECT_EQ(a.read(i), padded(descs[i].data)) << i;
    // The record handed to bridge callers is the stored one.
    EXPECT_EQ(std::vector<std::uint8_t>(a.entry(i).record.begin(), a.entry(i).record.end()), stored_records(a)[i]);
  }

  const auto out = dir.path() / "out";
  a.export_to(2, out);
  EXPECT_EQ(read_file(out), padded(descs[2].data));
  // Index 3 is one past the last entry, so both calls must throw rather than read.
  EXPECT_THROW(a.read(3), ImgError);
  EXPECT_THROW(a.export_to(3, out), ImgError);
}

TEST_P(LayoutTest, ReplaceSmallerAndLargerKeepsOtherEntriesByteIdentical) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  const auto descs = three_entries();
  testutil::write_layout(GetParam(), path, descs);
  ImgArchive a = ImgArchive::open(path);
  const auto records_before = stored_records(a);
  const auto data_size_before = fs::file_size(path);

  struct Step {
    std::size_t index;
    std::vector<std::uint8_t> data;
  };
  // By sectors_for, 10 bytes take one sector, 8193 take five, zero bytes take none and 2048 take
  // exactly one.
  const Step steps[] = {{1, pattern(10, 7)},            // smaller than one sector
                        {0, pattern(4 * 2048 + 1, 8)},  // larger: five sectors
                        {1, {}},                        // empty
                        {1, pattern(2048, 9)}};         // exactly one sector
  std::vector<std::vector<std::uint8_t>> expected;
  for (const auto& s : descs) expected.push_back(padded(s.data));
  std::uint64_t appended = 0;
  for (const auto& st : steps) {
    a.replace(st.index, st.data);
    expected[st.index] = padded(st.data);
    // Each replacement is appended rather than written over old data, so the file grows with every
    // step.
    appended += padded(st.data).size();

    // What this object believes and what a fresh open reads must agree.
    const ImgArchive b = ImgArchive::open(path);
    ASSERT_EQ(b.count(), 3u);
    EXPECT_TRUE(b.warnings().empty());
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(b.read(i), expected[i]) << "entry " << i;
      EXPECT_EQ(b.entry(i).name, descs[i].name);
      EXPECT_EQ(b.entry(i).record, a.entry(i).record);
    }
    // Records of entries never replaced are untouched.
    EXPECT_EQ(stored_records(b)[2], records_before[2]);
    // Names of replaced entries are untouched too.
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_TRUE(std::equal(records_before[i].begin() + 8, records_before[i].end(), stored_records(b)[i].begin() + 8));
  }
  EXPECT_EQ(fs::file_size(path), data_size_before + appended);
  // New data is appended on sector boundaries.
  EXPECT_EQ(fs::file_size(path) % 2048, 0u);
}

// What a progress sink saw, with what the archive on disk held at that
// moment.
struct SeenStep {
  std::string step;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool file_unchanged = false;  // the archive file still had its old bytes
  bool entry_old = false;       // entry 1, read afresh, still had its old bytes
};

TEST_P(LayoutTest, ReplaceAndRebuildReportTheirStepsWhileTheyRun) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  testutil::write_layout(GetParam(), path, three_entries());
  ImgArchive a = ImgArchive::open(path);
  std::vector<SeenStep> seen;
  std::vector<std::uint8_t> before = read_file(path);
  const auto old_entry = padded(three_entries()[1].data);
  // Opening the archive in the middle of a rebuild would finish the
  // rebuild's renames itself, so entries are read only during replace().
  const ProgressSink sink{{}, [&](const ProgressStep& s) {
                            EXPECT_EQ(s.operation, "archive");
                            const bool rebuilding = s.step.starts_with("rebuild");
                            seen.push_back({std::string(s.step), s.done, s.total, read_file(path) == before,
                                            !rebuilding && ImgArchive::open(path).read(1) == old_entry});
                          }};

  // 2.5 MiB: three pieces of new data.
  const auto data = pattern(2 * 1024 * 1024 + 512 * 1024, 7);
  a.replace(1, data, sink);
  struct Expected {
    const char* step;
    std::uint64_t done;
  };
  const std::uint64_t n = data.size();
  const Expected replace_steps[] = {
      {"data-chunk", 1u << 20}, {"data-chunk", 2u << 20}, {"data-chunk", n}, {"data-written", n},
      {"data-synced", n},       {"dir-written", n},       {"done", n}};
  ASSERT_EQ(seen.size(), std::size(replace_steps));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].step, replace_steps[i].step) << i;
    EXPECT_EQ(seen[i].done, replace_steps[i].done) << i;
    EXPECT_EQ(seen[i].total, n) << i;
    // Reported as it happens: the entry changes at "dir-written".
    EXPECT_EQ(seen[i].entry_old, i < 5) << i;
  }
  EXPECT_EQ(a.read(1), padded(data));

  seen.clear();
  before = read_file(path);
  a.rebuild(sink);
  std::vector<std::string> steps;
  for (const auto& s : seen) steps.push_back(s.step);
  // One report per entry, with done counting 1 to 3 of 3; only version 1 reports the data file
  // being renamed.
  std::vector<std::string> expected = {"rebuild-entry", "rebuild-entry", "rebuild-entry", "rebuild-written"};
  if (GetParam() == Layout::v1) expected.push_back("rebuild-img-renamed");
  expected.push_back("rebuild-done");
  EXPECT_EQ(steps, expected);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].done, i + 1);
    EXPECT_EQ(seen[i].total, 3u);
    // Entries are reported while they are copied, before the new archive
    // takes the old one's place.
    EXPECT_TRUE(seen[i].file_unchanged) << i;
  }
  // By the final report the rebuilt archive has replaced the old bytes.
  EXPECT_FALSE(seen.back().file_unchanged);
  // The replaced data survives the rebuild.
  EXPECT_EQ(a.read(1), padded(data));
}

TEST_P(LayoutTest, RebuildPacksLiveEntriesInDirectoryOrder) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  const auto descs = three_entries();
  testutil::write_layout(GetParam(), path, descs);
  ImgArchive a = ImgArchive::open(path);
  // Entry 0 shrinks to 300 bytes and entry 2 grows to 9000, so the rebuild must pack them into
  // fresh positions.
  a.replace(0, pattern(300, 11));
  a.replace(2, pattern(9000, 12));
  const std::vector<std::vector<std::uint8_t>> expected = {padded(pattern(300, 11)), padded(descs[1].data),
                                                           padded(pattern(9000, 12))};

  a.rebuild();
  const ImgArchive b = ImgArchive::open(path);
  for (const ImgArchive* x : std::array<const ImgArchive*, 2>{&a, &b}) {
    ASSERT_EQ(x->count(), 3u);
    std::uint32_t next = GetParam() == Layout::v2 ? 1 : 0;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(x->entry(i).name, descs[i].name);
      // After rebuilding, each offset equals the previous offset plus its size, so no gaps remain.
      EXPECT_EQ(x->entry(i).offset, next) << i;
      EXPECT_EQ(x->read(i), expected[i]) << i;
      next += x->entry(i).size;
    }
  }
  const std::uint64_t header = GetParam() == Layout::v2 ? 2048 : 0;
  // 300 bytes take 1 sector, entry 1 keeps its 1, and 9000 bytes take 5; version 2 adds one sector
  // for its header.
  EXPECT_EQ(fs::file_size(path), header + (1 + 1 + 5) * 2048u);
  // No temporary file is left beside the archive.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& item : fs::directory_iterator(dir.path())) ++files;
  // Version 2 is a single file; version 1 keeps the data file and its .dir.
  EXPECT_EQ(files, GetParam() == Layout::v2 ? 1u : 2u);
}

TEST_P(LayoutTest, NamesCompareWithoutCaseAndMayRepeat) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  // Fills the whole 24-byte name field, so the stored name has no zero byte.
  const std::string name24 = "abcdefghijklmnopqrstuvwx";  // no terminator
  ASSERT_EQ(name24.size(), 24u);
  testutil::write_layout(GetParam(), path,
                         {{"LandStal.DFF", pattern(10, 1)},
                          {"vcnmav.txd", pattern(10, 2)},
                          {"landstal.dff", pattern(10, 3)},
                          {name24, pattern(10, 4)},
                          {"caf\xE9.dff", pattern(10, 5)}});
  ImgArchive a = ImgArchive::open(path);
  ASSERT_EQ(a.count(), 5u);
  EXPECT_EQ(a.find("LANDSTAL.dff"), 0u);
  EXPECT_EQ(a.find_all("landSTAL.DFF"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(a.entry(3).name, name24);
  EXPECT_EQ(a.find("ABCDEFGHIJKLMNOPQRSTUVWX"), 3u);
  // A 23-character prefix does not match, because names compare in full.
  EXPECT_EQ(a.find("abcdefghijklmnopqrstuvw"), std::nullopt);
  // Only A-Z fold: a Latin-1 letter matches itself only.
  EXPECT_EQ(a.find("CAF\xE9.DFF"), 4u);
  EXPECT_EQ(a.find("caf\xC9.dff"), std::nullopt);
  EXPECT_EQ(a.find("missing.dff"), std::nullopt);
  EXPECT_TRUE(a.find_all("missing.dff").empty());

  // A replaced entry with a 24-character name keeps it.
  a.replace(3, pattern(5000, 6));
  const ImgArchive b = ImgArchive::open(path);
  EXPECT_EQ(b.entry(3).name, name24);
  EXPECT_EQ(b.read(3), padded(pattern(5000, 6)));
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, LayoutTest, ::testing::Values(Layout::v1, Layout::v2),
                         [](const auto& info) { return testutil::layout_name(info.param); });

TEST(ImgArchive, VersionOneFindsItsDirectoryWhateverTheCase) {
  TempDir dir;
  testsupport::write_img_v1(dir.path() / "gta3.img", {{"a.dff", pattern(10, 1)}});
  fs::rename(dir.path() / "gta3.img", dir.path() / "GTA3.IMG");
  fs::rename(dir.path() / "gta3.dir", dir.path() / "Gta3.Dir");
  const ImgArchive a = ImgArchive::open(dir.path() / "GTA3.IMG");
  EXPECT_EQ(a.layout(), Layout::v1);
  EXPECT_EQ(a.dir_path().filename(), "Gta3.Dir");
  EXPECT_EQ(a.entry(0).name, "a.dff");
  // Given the directory, the archive opens through the data file beside it.
  EXPECT_EQ(ImgArchive::open(dir.path() / "Gta3.Dir").path().filename(), "GTA3.IMG");
}

TEST(ImgArchive, RefusesWhatItCannotReadWithAClearMessage) {
  TempDir dir;
  const auto verf = dir.path() / "compressed.img";
  // An 8-byte header starting with VERF, padded to one sector.
  std::vector<std::uint8_t> verf_bytes = {'V', 'E', 'R', 'F', 1, 0, 0, 0};
  verf_bytes.resize(2048, 0x5A);
  write_file_atomic(verf, verf_bytes);
  const auto lone = dir.path() / "lone.img";
  write_file_atomic(lone, std::string_view("version https://git-lfs.github.com/spec/v1\n"));
  const auto dir_only = dir.path() / "dironly.dir";
  write_file_atomic(dir_only, std::vector<std::uint8_t>(64, 0));
  const auto short_v2 = dir.path() / "short.img";
  // Six bytes, shorter than the 8-byte version 2 header.
  write_file_atomic(short_v2, std::string_view("VER2\x01\x00", 6));

  struct Case {
    fs::path path;
    std::string message;
  };
  const Case cases[] = {
      {verf, "compressed archive (\"VERF\")"},
      {lone, "no .dir directory beside it"},
      {dir_only, "the .img file beside it is missing"},
      {dir.path() / "dironly.img", "the data file is missing (its directory dironly.dir is there)"},
      {dir.path() / "absent.img", "no such archive file"},
      {short_v2, "version 2 header is cut short"},
  };
  for (const auto& c : cases) {
    try {
      ImgArchive::open(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const ImgError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      // Every message must also name the file involved.
      EXPECT_THAT(e.what(), HasSubstr(c.path.filename().string()));
    }
  }
  // A refused open must leave the file byte-identical.
  EXPECT_EQ(read_file(verf), verf_bytes);
}

// A VER2 file from raw records: header count, then (offset, streaming size,
// archive size, name) records, padded to `file_sectors` sectors.
struct RawRecord {
  std::uint32_t offset;
  std::uint16_t size;
  std::uint16_t archive_size;
  std::string name;
};

// count is written as given and may disagree with the records that follow. Each sector after the
// first starts with its own index, so a read from the wrong sector shows up as different bytes.
std::vector<std::uint8_t> raw_v2(std::uint32_t count, const std::vector<RawRecord>& records, std::size_t file_sectors) {
  basics::ByteWriter w;
  w.raw(std::string_view("VER2"));
  w.u32(count);
  for (const auto& r : records) {
    w.u32(r.offset);
    w.u16(r.size);
    w.u16(r.archive_size);
    w.fixed_string(r.name, 24);
  }
  auto bytes = w.take();
  bytes.resize(file_sectors * 2048, 0);
  for (std::size_t s = 1; s < file_sectors; ++s) bytes[s * 2048] = static_cast<std::uint8_t>(s);
  return bytes;
}

// In the archive-size case the record says size 1 but archive size 9. The expected warning spans
// sectors 1 to 10 of a 4-sector file, so the archive size sets the extent and the entry is
// skipped.
TEST(ImgArchive, LyingVersionTwoDirectoriesSkipBadRecords) {
  struct Case {
    std::string what;
    std::vector<std::uint8_t> file;
    std::vector<std::string> names;  // entries kept, in order
    std::string warning;             // part of some warning ("" for none)
  };
  // A count of 100000 in 3 sectors leaves room for (6144 - 8) / 32 = 191 records. The walk is
  // bounded by that room, and the overstated claim is reported.
  const Case cases[] = {
      {"count larger than the file",
       raw_v2(100000, {{1, 1, 0, "a.dff"}, {2, 1, 0, "b.dff"}}, 3),
       {"a.dff", "b.dff"},
       "claims 100000 entries"},
      {"count far larger, data cut off the walk",
       raw_v2(0xFFFFFFFF, {{1, 1, 0, "a.dff"}, {2, 1, 0, "b.dff"}}, 40),
       {"a.dff", "b.dff"},
       "entry data starts after record"},
      {"entry past the end",
       raw_v2(3, {{1, 1, 0, "a.dff"}, {2, 5, 0, "far.dff"}, {2, 1, 0, "c.dff"}}, 3),
       {"a.dff", "c.dff"},
       "record 1 (\"far.dff\") skipped: its data (sectors 2 to 7) lies past"},
      {"offset overflowing sectors",
       raw_v2(2, {{0xFFFFFFFF, 0xFFFF, 0, "huge.dff"}, {1, 1, 0, "a.dff"}}, 2),
       {"a.dff"},
       "lies past the end"},
      {"data inside the directory",
       raw_v2(2, {{0, 1, 0, "dir.dff"}, {1, 1, 0, "a.dff"}}, 2),
       {"a.dff"},
       "starts inside the directory"},
      {"garbage names",
       raw_v2(3, {{1, 0, 0, ""}, {1, 0, 0, "\x01\x02"}, {1, 1, 0, "a.dff"}}, 2),
       {"a.dff"},
       "name is not text"},
      {"archive size decides the data", raw_v2(1, {{1, 1, 9, "a.dff"}}, 4), {}, "sectors 1 to 10"},
      {"empty", raw_v2(0, {}, 1), {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto path = dir.path() / "x.img";
    write_file_atomic(path, c.file);
    // An offset of 0xFFFFFFFF is multiplied in 64 bits and lands far past the end instead of
    // wrapping. Offset 0 lies inside a directory that ends at 8 + 2 * 32 = 72 bytes.
    const ImgArchive a = ImgArchive::open(path);
    std::vector<std::string> names;
    for (const auto& e : a.entries()) names.push_back(e.name);
    EXPECT_EQ(names, c.names);
    if (c.warning.empty()) {
      EXPECT_TRUE(a.warnings().empty());
    } else {
      EXPECT_THAT(a.warnings(), ::testing::Contains(HasSubstr(c.warning)));
    }
    // Every kept entry reads from inside the file.
    for (std::size_t i = 0; i < a.count(); ++i) {
      const auto bytes = a.read(i);
      const std::size_t start = std::size_t{a.entry(i).offset} * 2048;
      // Kept entries must lie wholly inside the file and match its bytes at their offset.
      ASSERT_LE(start + bytes.size(), c.file.size());
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), c.file.begin() + static_cast<std::ptrdiff_t>(start)));
    }
  }
}

TEST(ImgArchive, HugeCountReadsOnlyUpToTheFirstData) {
  // 0xFFFFFFFF claimed entries in a 40-sector file: the walk must stop at
  // the first data sector instead of reading the whole file as directory.
  const auto file = raw_v2(0xFFFFFFFF, {{1, 1, 0, "a.dff"}, {30, 2, 0, "b.dff"}}, 40);
  std::uint64_t furthest = 0;
  const auto scan = scan_v2_directory(
      [&](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset + out.size() > file.size()) return false;
        std::memcpy(out.data(), file.data() + offset, out.size());
        furthest = std::max(furthest, offset + out.size());
        return true;
      },
      file.size());
  EXPECT_EQ(scan.entries.size(), 2u);
  // 63 * 32 + 8 = 2024. The first chunk covers 1024 records from byte 8, so furthest reaches
  // 32776.
  EXPECT_LE(scan.slots_read * 32 + 8, 2048u);
  // Reads come in bounded chunks: at most one chunk past the first sector.
  EXPECT_LE(furthest, 8u + 1024u * 32u);
}

TEST(ImgArchive, VersionOneDirectoryChecks) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  testsupport::write_img_v1(path, {{"a.dff", pattern(10, 1)}, {"b.dff", pattern(10, 2)}});
  auto dir_bytes = read_file(dir.path() / "gta3.dir");
  // Third record past the end of the data file, then 5 stray bytes.
  basics::ByteWriter w;
  // A record whose data starts at sector 2, which the test expects to be skipped as lying past the
  // data.
  w.u32(2);
  w.u32(1);
  w.fixed_string("past.dff", 24);
  // Five stray bytes leave the directory 5 bytes past a whole record.
  w.raw(std::string_view("junk!"));
  dir_bytes.insert(dir_bytes.end(), w.bytes().begin(), w.bytes().end());
  write_file_atomic(dir.path() / "gta3.dir", dir_bytes);

  const ImgArchive a = ImgArchive::open(path);
  ASSERT_EQ(a.count(), 2u);
  EXPECT_THAT(a.warnings(), ::testing::Contains(HasSubstr("past.dff")));
  EXPECT_THAT(a.warnings(), ::testing::Contains(HasSubstr("5 bytes that are not a whole record")));
}

TEST(ImgArchive, VersionTwoRefusesEntriesTooLargeForTheSizeField) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  testsupport::write_img_v2(path, {{"a.dff", pattern(10, 1)}});
  const auto before = read_file(path);
  ImgArchive a = ImgArchive::open(path);
  // 65535 * 2048 + 1 bytes need 65536 sectors, one more than the 16-bit field holds.
  const std::vector<std::uint8_t> too_big(65535u * 2048u + 1u, 0x11);
  try {
    a.replace(0, too_big);
    ADD_FAILURE() << "accepted";
  } catch (const ImgError& e) {
    EXPECT_THAT(e.what(), HasSubstr("at most 65535 sectors"));
  }
  // The refused replace must leave the file byte-identical.
  EXPECT_EQ(read_file(path), before);
  // Exactly the limit fits.
  const std::vector<std::uint8_t> limit(65535u * 2048u, 0x22);
  a.replace(0, limit);
  EXPECT_EQ(ImgArchive::open(path).entry(0).size, 65535u);
}

TEST(ImgArchive, VersionOneHasNoSizeLimitOfSixteenBits) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  testsupport::write_img_v1(path, {{"a.dff", pattern(10, 1)}});
  ImgArchive a = ImgArchive::open(path);
  // 65536 sectors, which only the 32-bit version 1 size field can hold.
  a.replace(0, std::vector<std::uint8_t>(65536u * 2048u, 0x33));
  EXPECT_EQ(ImgArchive::open(path).entry(0).size, 65536u);
}

TEST(ImgArchive, StaleDirectoryOrShrunkFileFailsCleanly) {
  for (Layout layout : {Layout::v1, Layout::v2}) {
    SCOPED_TRACE(testutil::layout_name(layout));
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    testutil::write_layout(layout, path, three_entries());
    // Two objects over the same file; once the first replaces an entry, the second's directory no
    // longer matches the disk.
    ImgArchive first = ImgArchive::open(path);
    ImgArchive second = ImgArchive::open(path);
    first.replace(1, pattern(50, 5));
    const auto after_first = read_file(path);
    // The stale object must refuse rather than write over the first one's change.
    EXPECT_THROW(second.replace(1, pattern(60, 6)), ImgError);
    EXPECT_EQ(read_file(path), after_first);

    // The file shrinks behind the archive's back: reads fail, never overrun.
    const ImgArchive third = ImgArchive::open(path);
    // Only one sector remains, so entry 2's data is gone.
    fs::resize_file(path, 2048);
    EXPECT_THROW(third.read(2), ImgError);
  }
}

}  // namespace
}  // namespace torq::img
