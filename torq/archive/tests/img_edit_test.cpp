// Adding, removing, renaming and extracting entries, the free space figure
// and a cancelled rebuild, on both layouts; every result is read back
// through a freshly opened archive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "img_test_util.h"
#include "torq/archive/img_archive.h"
#include "torq/core/file_io.h"

namespace torq::img {
namespace {

using ::testing::HasSubstr;
using testsupport::ImgEntryDesc;
using testutil::padded;
using testutil::pattern;

using testutil::three_entries;

// A version 2 directory whose first sector is full (63 records): one more
// record runs into the first entry's data.
std::vector<ImgEntryDesc> full_first_sector() {
  // Each entry gets its own size and seed, so a moved or swapped entry shows in the bytes; entry 0
  // is only 100 bytes, so it fills one sector, which the last test relies on.
  std::vector<ImgEntryDesc> out;
  // By the directory size used in ManyAddsGrowTheDirectoryAgainAndAgain (8 bytes plus 32 per
  // record), 63 records take 8 + 63 * 32 = 2024 bytes, and a 64th makes 2056.
  for (std::uint32_t i = 0; i < 63; ++i)
    out.push_back({"e" + std::to_string(i) + ".dff", pattern(100 + i * 700, 10 + i)});
  return out;
}

// The archive's files as bytes, to show that a refusal changed nothing.
std::vector<std::vector<std::uint8_t>> files_of(const fs::path& img) {
  // The image comes first; the companion .dir is added only when it exists, so comparing two
  // results compares every file of the archive byte for byte.
  std::vector<std::vector<std::uint8_t>> out{read_file(img)};
  fs::path dir = img;
  dir.replace_extension(".dir");
  if (fs::exists(dir)) out.push_back(read_file(dir));
  return out;
}

// Name and padded bytes of each entry, in directory order.
using Contents = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The contents as a fresh open of the archive sees them.
Contents contents(const fs::path& img) {
  // A new object reads the files again, so this checks what was written to disk rather than what
  // an edited object holds in memory.
  const ImgArchive a = ImgArchive::open(img);
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty vector.
  EXPECT_TRUE(a.warnings().empty()) << a.warnings().front();
  Contents out;
  for (std::size_t i = 0; i < a.count(); ++i) out.emplace_back(a.entry(i).name, a.read(i));
  return out;
}

// Builds the expected contents the way entries read back: each entry's data padded to whole
// sectors, kept in the given order.
Contents padded_all(const std::vector<ImgEntryDesc>& descs) {
  Contents out;
  for (const auto& d : descs) out.emplace_back(d.name, padded(d.data));
  return out;
}

class EditTest : public ::testing::TestWithParam<Layout> {
 protected:
  // Every archive is gta3.img in the same temp folder, so loop cases must delete both possible
  // files before the next case. An empty list goes through ImgArchive::create; any other list is
  // written by the test-support writer for the parameter's layout.
  fs::path make(const std::vector<ImgEntryDesc>& descs) {
    const auto path = dir_.path() / "gta3.img";
    if (descs.empty())
      ImgArchive::create(path, GetParam());
    else
      testutil::write_layout(GetParam(), path, descs);
    return path;
  }
  // Owns the folder that every archive of a test is written into.
  TempDir dir_;
};

TEST_P(EditTest, AddCases) {
  // Selects the archive a case starts from: three_entries(), a newly created empty one, or
  // full_first_sector().
  enum class Start { three, empty, full_sector };
  struct Case {
    const char* what;
    Start start;
    std::string name;
    bool replace;
    const char* refusal;  // nullptr: accepted
  };
  // The 23-character name is 19 letters plus ".dff"; one more letter makes 24 and must be refused.
  // "LANDSTAL.TXD" differs from entry 1 only in case, so it counts as a duplicate. Refusals are
  // matched by substring of the error text.
  const Case cases[] = {
      {"new name", Start::three, "admiral.dff", false, nullptr},
      {"into an empty archive", Start::empty, "admiral.dff", false, nullptr},
      {"23 characters", Start::three, "abcdefghijklmnopqrs.dff", false, nullptr},
      {"directory runs into the first entry's data", Start::full_sector, "new.dff", false, nullptr},
      {"duplicate, other case", Start::three, "LANDSTAL.TXD", false, "already there"},
      {"duplicate replaced", Start::three, "LANDSTAL.TXD", true, nullptr},
      {"24 characters", Start::three, "abcdefghijklmnopqrst.dff", false, "at most 23 fit"},
      {"non-ASCII", Start::three, "caf\xE9.dff", false, "printable ASCII"},
      {"control character", Start::three, "a\tb.dff", false, "printable ASCII"},
      {"empty", Start::three, "", false, "empty"},
  };
  // At 9000 bytes, the added data is not a whole number of sectors, so each expectation also
  // checks the padding.
  const auto data = pattern(9000, 77);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ImgEntryDesc> before;
    if (c.start == Start::three) before = three_entries();
    if (c.start == Start::full_sector) before = full_first_sector();
    const auto path = make(before);
    // The snapshot is taken before the archive is opened, so a refused edit can be shown to leave
    // every file untouched.
    const auto files = files_of(path);
    ImgArchive a = ImgArchive::open(path);

    if (c.refusal) {
      try {
        a.add(c.name, data, c.replace);
        // Reached only when add returned instead of throwing.
        ADD_FAILURE() << "accepted";
      } catch (const ImgError& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.refusal));
      }
      EXPECT_EQ(files_of(path), files);
      // The next case writes to the same path, so this case's files go first; a missing gta3.dir
      // simply makes fs::remove return false.
      fs::remove(path);
      fs::remove(dir_.path() / "gta3.dir");
      continue;
    }
    a.add(c.name, data, c.replace);
    auto expected = padded_all(before);
    if (c.replace) {
      // Only the duplicate case replaces, and its match is entry 1 (landstal.txd). The entry keeps
      // its place and the count stays the same.
      expected[1].second = padded(data);
    } else {
      expected.emplace_back(c.name, padded(data));
    }
    EXPECT_EQ(contents(path), expected);
    // The object is up to date with the files.
    ASSERT_EQ(a.count(), expected.size());
    EXPECT_EQ(a.read(a.count() - 1), expected.back().second);
    fs::remove(path);
    fs::remove(dir_.path() / "gta3.dir");
  }
}

TEST_P(EditTest, ManyAddsGrowTheDirectoryAgainAndAgain) {
  const auto path = make({});
  ImgArchive a = ImgArchive::open(path);
  Contents expected;
  // Two hundred records overflow the first directory sector several times over, so the directory
  // has to grow again and again during the loop.
  for (std::uint32_t i = 0; i < 200; ++i) {
    ImgEntryDesc d{"m" + std::to_string(i) + ".txd", pattern(1 + i * 37, i)};
    a.add(d.name, d.data);
    expected.emplace_back(d.name, padded(d.data));
  }
  EXPECT_EQ(contents(path), expected);
  // Entries moved out of the directory's way left their old sectors free.
  const std::uint64_t used_dir = GetParam() == Layout::v2 ? round_up_to_sector(8 + 200 * 32) : 0;
  std::uint64_t used = used_dir;
  for (const auto& d : expected) used += d.second.size();
  // Whatever is neither directory nor padded entry data must be the sectors that moved entries
  // left behind.
  EXPECT_EQ(a.free_space(), fs::file_size(path) - used);
  // rebuild returns true when it runs to the end; only then should the free space drop to zero.
  ASSERT_TRUE(a.rebuild());
  EXPECT_EQ(a.free_space(), 0u);
  EXPECT_EQ(contents(path), expected);
}

TEST_P(EditTest, RemoveCases) {
  struct Case {
    const char* what;
    std::vector<std::size_t> remove;  // indices, one after the other
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"middle", {1}, {"landstal.dff", "idaho.dff"}},
      {"first", {0}, {"landstal.txd", "idaho.dff"}},
      {"last", {2}, {"landstal.dff", "landstal.txd"}},
      {"every entry", {2, 0, 0}, {}},
  };
  // Each case starts from a new copy of three_entries().
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = make(three_entries());
    ImgArchive a = ImgArchive::open(path);
    const auto size_before = fs::file_size(path);
    // The indices are applied one after another, so {2, 0, 0} removes the last entry and then the
    // first twice, because the remaining entries shift down each time.
    for (std::size_t index : c.remove) a.remove(index);
    Contents expected;
    // Filtering the original list keeps the expected entries in directory order.
    for (const auto& d : padded_all(three_entries()))
      if (std::find(c.left.begin(), c.left.end(), d.first) != c.left.end()) expected.push_back(d);
    EXPECT_EQ(contents(path), expected);
    EXPECT_EQ(a.count(), expected.size());
    // The bytes stay until a rebuild; then they are gone.
    EXPECT_EQ(fs::file_size(path), size_before);
    std::uint64_t removed = 0;
    for (const auto& d : padded_all(three_entries()))
      if (std::find(c.left.begin(), c.left.end(), d.first) == c.left.end()) removed += d.second.size();
    // The free space equals the padded sizes of exactly the removed entries.
    EXPECT_EQ(a.free_space(), removed);
    // An index equal to count() is one past the end.
    EXPECT_THROW(a.remove(a.count()), ImgError);
    a.rebuild();
    EXPECT_EQ(contents(path), expected);
    EXPECT_EQ(a.free_space(), 0u);
    // An emptied archive takes new entries.
    a.add("again.dff", pattern(10, 1));
    EXPECT_EQ(ImgArchive::open(path).count(), expected.size() + 1);
    fs::remove(path);
    fs::remove(dir_.path() / "gta3.dir");
  }
}

// Each case renames one entry of a new three_entries() archive; a null refusal means the rename
// must be accepted.
TEST_P(EditTest, RenameCases) {
  struct Case {
    std::size_t index;
    std::string name;
    const char* refusal;
  };
  // The byte name is refused because it is not printable ASCII. Index 3 is one past the three
  // entries.
  const Case cases[] = {
      {1, "admiral.txd", nullptr},
      {0, "LANDSTAL.DFF", nullptr},  // its own name in other letters
      {2, "abcdefghijklmnopqrs.dff", nullptr},
      {2, "landstal.txd", "already there"},
      {2, "abcdefghijklmnopqrst.dff", "at most 23 fit"},
      {2, "\xC3\xA9t\xC3\xA9.dff", "printable ASCII"},
      {3, "x.dff", "no entry 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = make(three_entries());
    const auto files = files_of(path);
    ImgArchive a = ImgArchive::open(path);
    if (c.refusal) {
      try {
        a.rename(c.index, c.name);
        ADD_FAILURE() << "accepted";
      } catch (const ImgError& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.refusal));
      }
      EXPECT_EQ(files_of(path), files);
    } else {
      a.rename(c.index, c.name);
      auto expected = padded_all(three_entries());
      // Only the name at that index changes; order and data stay the same.
      expected[c.index].first = c.name;
      EXPECT_EQ(contents(path), expected);
      EXPECT_EQ(a.entry(c.index).name, c.name);
      // Only the name changed: same size, no free space.
      EXPECT_EQ(files_of(path).front().size(), files.front().size());
      EXPECT_EQ(a.free_space(), 0u);
    }
    fs::remove(path);
    fs::remove(dir_.path() / "gta3.dir");
  }
}

TEST_P(EditTest, ChangesRefuseADirectoryChangedBehindTheirBack) {
  const auto path = make(three_entries());
  ImgArchive a = ImgArchive::open(path);
  // A second, temporary object renames entry 0 on disk, so the directory that a loaded no longer
  // matches the files.
  ImgArchive::open(path).rename(0, "other.dff");
  const auto files = files_of(path);
  // Each kind of edit on the stale object must throw, and none may write anything.
  EXPECT_THROW(a.add("new.dff", pattern(10, 1)), ImgError);
  EXPECT_THROW(a.remove(1), ImgError);
  EXPECT_THROW(a.rename(1, "x.txd"), ImgError);
  EXPECT_EQ(files_of(path), files);
}

TEST_P(EditTest, FreeSpaceCountsWhatReplacementsLeaveBehind) {
  const auto path = make(three_entries());
  ImgArchive a = ImgArchive::open(path);
  EXPECT_EQ(a.free_space(), 0u);
  a.replace(0, pattern(10, 9));  // frees the old 3 sectors
  // free_space is in bytes: the three sectors left by entry 0 times the sector size.
  EXPECT_EQ(a.free_space(), 3u * kSectorSize);
  a.replace(2, pattern(10, 9));  // and 3 more
  EXPECT_EQ(a.free_space(), 6u * kSectorSize);
  a.rebuild();
  EXPECT_EQ(a.free_space(), 0u);
}

TEST_P(EditTest, ExtractAllWritesPlainNamesOnceAndStopsWhenAsked) {
  const std::vector<ImgEntryDesc> descs = {{"a.dff", pattern(10, 1)},      {"../up.dff", pattern(20, 2)},
                                           {"dir\\b.txd", pattern(30, 3)}, {"A.DFF", pattern(40, 4)},
                                           {"..", pattern(50, 5)},         {"c.col", pattern(3000, 6)},
                                           {"what?.dff", pattern(60, 7)},  {"dot.", pattern(70, 8)}};
  // Only a.dff and c.col are written. The other six names are skipped: they point outside the
  // folder, contain a separator, repeat an earlier name in other letters, name a parent folder,
  // contain '?', or end in a dot.
  const auto path = make(descs);
  const ImgArchive a = ImgArchive::open(path);
  // The out and out/nested folders do not exist yet; the count below shows that extract_all
  // creates nested.
  const auto out = dir_.path() / "out" / "nested";
  std::vector<std::uint64_t> done;
  // The sink's second member sees every progress step. It records the running count of
  // extract-entry steps and checks that the total is always the entry count.
  const ProgressSink sink{{}, [&](const ProgressStep& s) {
                            if (s.step == "extract-entry") done.push_back(s.done);
                            EXPECT_EQ(s.total, descs.size());
                          }};
  const ExtractResult r = a.extract_all(out, sink);
  EXPECT_EQ(r.written, 2u);
  EXPECT_FALSE(r.cancelled);
  ASSERT_EQ(r.skipped.size(), 6u);
  EXPECT_THAT(r.skipped[0], HasSubstr("../up.dff"));
  // Entry A.DFF differs from a.dff only in case. It is third in the skip list, after ../up.dff and
  // dir\b.txd.
  EXPECT_THAT(r.skipped[2], HasSubstr("an earlier entry has that name"));
  // There is one extract-entry step per entry, skipped entries included, numbered 1 to 8.
  EXPECT_EQ(done, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(read_file(out / "a.dff"), padded(descs[0].data));
  EXPECT_EQ(read_file(out / "c.col"), padded(descs[5].data));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& f : fs::recursive_directory_iterator(dir_.path() / "out")) ++files;
  EXPECT_EQ(files, 3u);  // the folder "nested" and the two files
  // ../up.dff would have landed in out itself, one level above the target; nothing may escape the
  // target folder.
  EXPECT_FALSE(fs::exists(dir_.path() / "out" / "up.dff"));

  int asked = 0;
  const auto out2 = dir_.path() / "out2";
  // The stop callback says no once and yes after that, so only a.dff is written before the stop
  // takes effect.
  const ExtractResult stopped = a.extract_all(out2, {}, [&] { return ++asked > 1; });
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.written, 1u);
  EXPECT_TRUE(fs::exists(out2 / "a.dff"));
}

TEST_P(EditTest, CancelledRebuildLeavesTheArchiveAsItWas) {
  const auto path = make(three_entries());
  ImgArchive a = ImgArchive::open(path);
  // Making entry 1 larger moves it and leaves its old sector free, so a completed rebuild has
  // something to shrink.
  a.replace(1, pattern(9000, 5));
  const auto files = files_of(path);
  // Asked before each of the three entries and once before the rename.
  for (int stop_at : {1, 2, 4}) {
    SCOPED_TRACE(stop_at);
    int asked = 0;
    // rebuild returns false when stopped.
    EXPECT_FALSE(a.rebuild({}, [&] { return ++asked == stop_at; }));
    // Once the callback says stop, rebuild asks nothing more.
    EXPECT_EQ(asked, stop_at);
    EXPECT_EQ(files_of(path), files);
    std::size_t left = 0;
    // Only the archive's own files may remain in the folder (gta3.img and gta3.dir for v1,
    // gta3.img alone for v2), so no working file is left behind.
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir_.path())) ++left;
    EXPECT_EQ(left, GetParam() == Layout::v1 ? 2u : 1u);
    EXPECT_EQ(a.count(), 3u);
  }
  int asked = 0;
  // This callback would say stop only on a fifth ask, which never comes, so the rebuild completes
  // and the file shrinks.
  EXPECT_TRUE(a.rebuild({}, [&] { return ++asked > 4; }));
  EXPECT_LT(fs::file_size(path), files.front().size());
}

TEST_P(EditTest, CreateMakesAnEmptyArchiveAndNeverReplacesOne) {
  const auto path = dir_.path() / "new.img";
  const ImgArchive a = ImgArchive::create(path, GetParam());
  EXPECT_EQ(a.layout(), GetParam());
  EXPECT_EQ(a.count(), 0u);
  EXPECT_EQ(a.free_space(), 0u);
  EXPECT_EQ(ImgArchive::open(path).count(), 0u);
  // An empty version 2 archive is one sector holding its header. A version 1 image starts empty,
  // with its directory in new.dir.
  EXPECT_EQ(fs::file_size(path), GetParam() == Layout::v2 ? kSectorSize : 0u);
  const auto files = files_of(path);
  // Creating over an existing archive is refused for either layout, and the refusal leaves its
  // files unchanged.
  EXPECT_THROW(ImgArchive::create(path, Layout::v1), ImgError);
  EXPECT_THROW(ImgArchive::create(path, Layout::v2), ImgError);
  EXPECT_EQ(files_of(path), files);
  if (GetParam() == Layout::v1) {
    // A lone .dir of the name (any letter case) is not replaced either.
    fs::remove(path);
    fs::rename(dir_.path() / "new.dir", dir_.path() / "NEW.DIR");
    EXPECT_THROW(ImgArchive::create(path, Layout::v1), ImgError);
    EXPECT_FALSE(fs::exists(path));
  }
}

// Names the instances by layout, so test names end in v1 or v2.
INSTANTIATE_TEST_SUITE_P(BothLayouts, EditTest, ::testing::Values(Layout::v1, Layout::v2),
                         [](const auto& info) { return testutil::layout_name(info.param); });

TEST(ImgArchiveEdit, VersionTwoGrowthMovesOnlyTheFirstEntry) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  const auto descs = full_first_sector();
  testsupport::write_img_v2(path, descs);
  ImgArchive a = ImgArchive::open(path);
  const auto size_before = fs::file_size(path);
  std::vector<std::string> steps;
  const ProgressSink sink{{}, [&](const ProgressStep& s) {
                            // Consecutive repeats of a step name collapse into one, so the vector
                            // records the order of the phases.
                            if (steps.empty() || steps.back() != s.step) steps.emplace_back(s.step);
                          }};
  a.add("new.dff", pattern(5000, 1), false, sink);
  // Entry 0 is moved and synced, and the directory is rewritten to point at its new place, before
  // the new entry's data is written. That data is synced before its record and the directory are
  // written.
  EXPECT_EQ(steps, (std::vector<std::string>{"move-chunk", "move-synced", "move-dir-written", "data-chunk",
                                             "data-written", "data-synced", "record-written", "dir-written", "done"}));
  // Entry 0 (one sector at sector 1) now sits at the old end; the rest kept
  // their places; the new entry follows it.
  EXPECT_EQ(a.entry(0).offset, size_before / kSectorSize);
  // Entry 1 still starts at sector 2, directly after entry 0's old single sector.
  EXPECT_EQ(a.entry(1).offset, 2u);
  // The new entry, at index 63, follows the moved entry 0, which is one sector long.
  EXPECT_EQ(a.entry(63).offset, size_before / kSectorSize + 1);
  // Sector 1 now holds the 64th record; the rest of it is free.
  EXPECT_EQ(a.free_space(), 0u);
  auto expected = padded_all(descs);
  expected.emplace_back("new.dff", padded(pattern(5000, 1)));
  EXPECT_EQ(contents(path), expected);
}

}  // namespace
}  // namespace torq::img
