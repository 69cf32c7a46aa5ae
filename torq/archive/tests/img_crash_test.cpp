// A process killed in the middle of a replacement, an addition (with the
// version 2 directory growing), a rename, a removal or a rebuild leaves an
// archive in which the entry is wholly old or wholly new and every other
// entry is unchanged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "img_test_util.h"
#include "torq/archive/img_archive.h"
#include "torq/core/file_io.h"

namespace torq::img {
namespace {

using testsupport::ImgEntryDesc;
using testutil::padded;
using testutil::pattern;

// Set in the child before it starts: stop at the n-th call of this step.
const char* g_stop_step = nullptr;
int g_stop_after = 0;

// The archive's progress sink in the child: kills it at the chosen step.
const ProgressSink& stop_at_step() {
  static const ProgressSink sink{{}, [](const ProgressStep& s) {
                                   if (g_stop_step && s.step == g_stop_step && --g_stop_after <= 0) ::raise(SIGKILL);
                                 }};
  return sink;
}

const std::vector<ImgEntryDesc>& originals() {
  static const std::vector<ImgEntryDesc> descs = {
      {"first.dff", pattern(3000, 1)}, {"target.dff", pattern(5000, 2)}, {"last.txd", pattern(7000, 3)}};
  return descs;
}

// 3.5 MiB: four chunks of appended data, so a kill can land between them.
const std::vector<std::uint8_t>& new_content() {
  static const auto data = pattern(3 * 1024 * 1024 + 512 * 1024 + 7, 99);
  return data;
}

enum class Outcome { old_content, new_content };

// Checks the reopened archive and says which version the target holds.
// The 32-byte directory records of the archive as it is now.
std::vector<std::array<std::uint8_t, 32>> directory_records(const fs::path& path) {
  std::vector<std::array<std::uint8_t, 32>> records;
  const ImgArchive archive = ImgArchive::open(path);
  for (const auto& e : archive.entries()) records.push_back(e.record);
  return records;
}

Outcome check_archive(const fs::path& path, const std::vector<std::array<std::uint8_t, 32>>& records) {
  const ImgArchive a = ImgArchive::open(path);
  EXPECT_TRUE(a.warnings().empty());
  EXPECT_EQ(a.count(), 3u);
  if (a.count() != 3u) return Outcome::old_content;
  EXPECT_EQ(a.read(0), padded(originals()[0].data));
  EXPECT_EQ(a.read(2), padded(originals()[2].data));
  EXPECT_EQ(a.entry(0).record, records[0]);
  EXPECT_EQ(a.entry(2).record, records[2]);
  EXPECT_EQ(a.entry(1).name, "target.dff");
  const auto target = a.read(1);
  if (target == padded(originals()[1].data)) {
    EXPECT_EQ(a.entry(1).record, records[1]);
    return Outcome::old_content;
  }
  EXPECT_EQ(target, padded(new_content())) << "entry is neither wholly old nor wholly new";
  return Outcome::new_content;
}

// Runs `work` (given the archive's progress sink) in a child process that
// is killed at a step the sink receives or, when `delay_us` >= 0, by the
// parent after that many microseconds.
template <class Work>
void run_child(Work work, const char* stop_step, int stop_after, int delay_us) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    g_stop_step = stop_step;
    g_stop_after = stop_after;
    try {
      work(stop_at_step());
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  if (delay_us >= 0) {
    ::usleep(static_cast<useconds_t>(delay_us));
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  if (stop_step) {
    EXPECT_TRUE(WIFSIGNALED(status)) << "child did not stop at " << stop_step;
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
  }
}

class CrashTest : public ::testing::TestWithParam<Layout> {};

TEST_P(CrashTest, ReplacementKilledAtEachStep) {
  struct Case {
    const char* step;
    int nth;
    Outcome expected;
  };
  const Case cases[] = {
      {"data-chunk", 1, Outcome::old_content},   {"data-chunk", 3, Outcome::old_content},
      {"data-written", 1, Outcome::old_content}, {"data-synced", 1, Outcome::old_content},
      {"dir-written", 1, Outcome::new_content},  {"done", 1, Outcome::new_content},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.nth));
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    testutil::write_layout(GetParam(), path, originals());
    const auto records = directory_records(path);

    run_child([&](const ProgressSink& sink) { ImgArchive::open(path).replace(1, new_content(), sink); }, c.step, c.nth,
              -1);
    EXPECT_EQ(check_archive(path, records), c.expected);

    // A later replacement on the left-over archive works normally.
    ImgArchive again = ImgArchive::open(path);
    again.replace(1, pattern(100, 5));
    EXPECT_EQ(ImgArchive::open(path).read(1), padded(pattern(100, 5)));
  }
}

TEST_P(CrashTest, ReplacementKilledAfterVariousDelays) {
  // Where a kill lands depends on the machine's speed; each outcome must
  // be a sound archive. The last run is not killed and must be new.
  int old_seen = 0;
  int new_seen = 0;
  for (int delay_us : {0, 100, 300, 1000, 2000, 4000, 8000, 20000, -1}) {
    SCOPED_TRACE("delay " + std::to_string(delay_us) + " us");
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    testutil::write_layout(GetParam(), path, originals());
    const auto records = directory_records(path);

    run_child([&](const ProgressSink& sink) { ImgArchive::open(path).replace(1, new_content(), sink); }, nullptr, 0,
              delay_us);
    const Outcome outcome = check_archive(path, records);
    (outcome == Outcome::old_content ? old_seen : new_seen)++;
    if (delay_us < 0) {
      EXPECT_EQ(outcome, Outcome::new_content);
    }
  }
  RecordProperty("old_outcomes", old_seen);
  RecordProperty("new_outcomes", new_seen);
}

TEST_P(CrashTest, RebuildKilledBetweenStepsLeavesAWholeArchive) {
  struct Case {
    const char* step;
    int nth;
    bool renamed;  // whether the rebuilt archive is in place afterwards
  };
  std::vector<Case> cases = {{"rebuild-entry", 1, false},
                             {"rebuild-entry", 2, false},
                             {"rebuild-entry", 3, false},
                             {"rebuild-written", 1, false}};
  if (GetParam() == Layout::v1) cases.push_back({"rebuild-img-renamed", 1, true});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.nth));
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    testutil::write_layout(GetParam(), path, originals());
    ImgArchive a = ImgArchive::open(path);
    a.replace(1, new_content());
    const auto before = read_file(path);

    run_child([&](const ProgressSink& sink) { ImgArchive::open(path).rebuild(sink); }, c.step, c.nth, -1);
    if (!c.renamed) {
      EXPECT_EQ(read_file(path), before);
    } else {
      EXPECT_LT(read_file(path).size(), before.size());
    }
    const ImgArchive b = ImgArchive::open(path);
    ASSERT_EQ(b.count(), 3u);
    EXPECT_EQ(b.read(0), padded(originals()[0].data));
    EXPECT_EQ(b.read(1), padded(new_content()));
    EXPECT_EQ(b.read(2), padded(originals()[2].data));
    EXPECT_EQ(b.entry(0).offset, c.renamed ? 0u : a.entry(0).offset);

    // A later rebuild clears what the stopped one left behind.
    ImgArchive(b).rebuild();
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, GetParam() == Layout::v1 ? 2u : 1u);
    EXPECT_EQ(ImgArchive::open(path).read(1), padded(new_content()));
  }
}

TEST_P(CrashTest, RebuildKilledAfterVariousDelaysKeepsEveryEntry) {
  for (int delay_us : {0, 500, 2000, 8000, 30000, -1}) {
    SCOPED_TRACE("delay " + std::to_string(delay_us) + " us");
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    testutil::write_layout(GetParam(), path, originals());
    ImgArchive a = ImgArchive::open(path);
    a.replace(1, new_content());

    run_child([&](const ProgressSink& sink) { ImgArchive::open(path).rebuild(sink); }, nullptr, 0, delay_us);
    const ImgArchive b = ImgArchive::open(path);
    ASSERT_EQ(b.count(), 3u);
    EXPECT_EQ(b.read(0), padded(originals()[0].data));
    EXPECT_EQ(b.read(1), padded(new_content()));
    EXPECT_EQ(b.read(2), padded(originals()[2].data));
  }
}

// Every entry of `descs` reads back unchanged from the reopened archive,
// in order, after which come `extra` entries; returns the extra entries.
std::vector<Entry> check_originals_kept(const fs::path& path, const std::vector<ImgEntryDesc>& descs) {
  const ImgArchive a = ImgArchive::open(path);
  EXPECT_TRUE(a.warnings().empty());
  EXPECT_GE(a.count(), descs.size());
  if (a.count() < descs.size()) return {};
  for (std::size_t i = 0; i < descs.size(); ++i) {
    EXPECT_EQ(a.entry(i).name, descs[i].name);
    EXPECT_EQ(a.read(i), padded(descs[i].data)) << descs[i].name;
  }
  return {a.entries().begin() + static_cast<std::ptrdiff_t>(descs.size()), a.entries().end()};
}

TEST_P(CrashTest, AddKilledAtEachStep) {
  struct Case {
    const char* step;
    int nth;
    bool listed;  // whether the new entry is there afterwards
  };
  std::vector<Case> cases = {{"data-chunk", 1, false},  {"data-chunk", 3, false}, {"data-written", 1, false},
                             {"data-synced", 1, false}, {"dir-written", 1, true}, {"done", 1, true}};
  if (GetParam() == Layout::v2) cases.push_back({"record-written", 1, false});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.nth));
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    testutil::write_layout(GetParam(), path, originals());

    run_child([&](const ProgressSink& sink) { ImgArchive::open(path).add("new.dff", new_content(), false, sink); },
              c.step, c.nth, -1);
    const auto added = check_originals_kept(path, originals());
    ASSERT_EQ(added.size(), c.listed ? 1u : 0u);
    if (c.listed) {
      EXPECT_EQ(added[0].name, "new.dff");
      EXPECT_EQ(ImgArchive::open(path).read(3), padded(new_content()));
    }
    // The left-over archive takes the same addition normally.
    ImgArchive again = ImgArchive::open(path);
    again.add("new.dff", pattern(100, 5), true);
    EXPECT_EQ(ImgArchive::open(path).read(3), padded(pattern(100, 5)));
  }
}

TEST_P(CrashTest, RenameAndRemoveKilledAtEachStepLoseNoEntry) {
  for (const char* step : {"dir-written", "done"}) {
    SCOPED_TRACE(step);
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    testutil::write_layout(GetParam(), path, originals());
    run_child([&](const ProgressSink& sink) { ImgArchive::open(path).rename(1, "renamed.dff", sink); }, step, 1, -1);
    auto renamed = originals();
    renamed[1].name = "renamed.dff";
    EXPECT_TRUE(check_originals_kept(path, renamed).empty());
  }
  // Removal: before the count drops (version 2) the last entry is listed
  // twice; afterwards it is gone; every other entry is always whole.
  std::vector<const char*> steps = {"dir-written", "done"};
  if (GetParam() == Layout::v2) steps.insert(steps.begin(), "records-moved");
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    testutil::write_layout(GetParam(), path, originals());
    run_child([&](const ProgressSink& sink) { ImgArchive::open(path).remove(0, sink); }, step, 1, -1);
    const std::vector<ImgEntryDesc> left(originals().begin() + 1, originals().end());
    const auto extra = check_originals_kept(path, left);
    if (std::string_view(step) == "records-moved") {
      ASSERT_EQ(extra.size(), 1u);
      EXPECT_EQ(extra[0].name, "last.txd");
    } else {
      EXPECT_TRUE(extra.empty());
    }
  }
}

// Version 2: the directory is full up to the first entry's data, so the
// addition first moves that entry to the end.
TEST(CrashTestV2, DirectoryGrowthKilledAtEachStep) {
  std::vector<ImgEntryDesc> descs;
  for (std::uint32_t i = 0; i < 63; ++i) descs.push_back({"e" + std::to_string(i) + ".dff", pattern(3000, i)});
  descs[0].data = new_content();  // a move of several chunks
  struct Case {
    const char* step;
    int nth;
    bool listed;
  };
  const Case cases[] = {{"move-chunk", 1, false},       {"move-chunk", 2, false},  {"move-synced", 1, false},
                        {"move-dir-written", 1, false}, {"data-synced", 1, false}, {"record-written", 1, false},
                        {"dir-written", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.nth));
    TempDir dir;
    const auto path = dir.path() / "gta3.img";
    testsupport::write_img_v2(path, descs);
    const auto first_at = ImgArchive::open(path).entry(0).offset;

    run_child([&](const ProgressSink& sink) { ImgArchive::open(path).add("new.dff", pattern(5000, 7), false, sink); },
              c.step, c.nth, -1);
    const auto added = check_originals_kept(path, descs);
    ASSERT_EQ(added.size(), c.listed ? 1u : 0u);
    const bool moved = std::string_view(c.step) != "move-chunk" && std::string_view(c.step) != "move-synced";
    EXPECT_EQ(ImgArchive::open(path).entry(0).offset != first_at, moved);
    if (c.listed) {
      EXPECT_EQ(ImgArchive::open(path).read(63), padded(pattern(5000, 7)));
    }
    ImgArchive again = ImgArchive::open(path);
    again.add("new.dff", pattern(10, 8), true);
    EXPECT_EQ(ImgArchive::open(path).read(63), padded(pattern(10, 8)));
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, CrashTest, ::testing::Values(Layout::v1, Layout::v2),
                         [](const auto& info) { return testutil::layout_name(info.param); });

}  // namespace
}  // namespace torq::img
