// Real archives made by other tools: each is listed, refused with a clear
// message, or listed with its bad records skipped and named in warnings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "img_test_util.h"
#include "torq/archive/img_archive.h"
#include "torq/core/file_io.h"

namespace torq::img {
namespace {

using ::testing::HasSubstr;

// TORQ_CORPUS_DIR must be defined at build time; every corpus path below is taken relative to its
// img subfolder.
const fs::path kImgCorpus = fs::path(TORQ_CORPUS_DIR) / "img";

// The do-while wrapper makes the macro act as one statement. GTEST_SKIP returns from the enclosing
// function, so the macro must sit directly in a test body, not in a helper.
#define REQUIRE_CORPUS()                                                                               \
  do {                                                                                                 \
    if (!fs::is_directory(kImgCorpus)) GTEST_SKIP() << "corpus folder " << kImgCorpus << " is absent"; \
  } while (0)

// Every entry kept lies inside the file and reads back as the file's bytes.
void expect_entries_inside(const ImgArchive& a) {
  const auto file = read_file(a.path());
  // This rounds the file size up to whole 2048-byte sectors, because the last entry may claim a
  // padded tail the file lacks. For example, 5000 bytes gives (5000+2047)/2048*2048 = 6144.
  const std::uint64_t data_limit = (file.size() + 2047) / 2048 * 2048;
  for (std::size_t i = 0; i < a.count(); ++i) {
    const auto& e = a.entry(i);
    // Offset and data_sectors count sectors, so the entry's end in bytes is their sum times 2048.
    // ASSERT stops the loop here, so the slice below never starts past the limit.
    ASSERT_LE((std::uint64_t{e.offset} + e.data_sectors()) * 2048, data_limit) << e.name;
    const auto bytes = a.read(i);
    const std::size_t start = std::size_t{e.offset} * 2048;
    // Only the bytes actually present in the file are compared, since a read may return a padded
    // tail beyond the file's end.
    const std::size_t avail = std::min(bytes.size(), file.size() - start);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(avail),
                           file.begin() + static_cast<std::ptrdiff_t>(start)))
        << e.name;
  }
}

TEST(ImgCorpus, VersionTwoArchivesListEveryEntry) {
  REQUIRE_CORPUS();
  struct Case {
    const char* file;
    std::size_t count;
    const char* first;
    const char* last;
  };
  // A null first or last name means that end is not checked. The zero-count archives still have to
  // open as version 2 with no warnings.
  const Case cases[] = {
      {"sa/star-and-stripes/S&S/Cdimages/default/txd.img", 17, "gb_country.txd", nullptr},
      {"sa/star-and-stripes/S&S/Cdimages/default/weapons.img", 108, "ak47.dff", nullptr},
      {"sa/star-and-stripes/S&S/Cdimages/default/veh_mods.img", 195, "bbb_lr_slv1.dff", nullptr},
      {"sa/star-and-stripes/models/gta3.img", 1, "spraycan.ifp", "spraycan.ifp"},
      {"sa/star-and-stripes/models/gta_int.img", 0, nullptr, nullptr},
      {"sa/star-and-stripes/mods/player.img", 0, nullptr, nullptr},
      {"sa/star-and-stripes/mods/custom.img", 31, "rifleNew.ifp", nullptr},
      {"sa/star-and-stripes/data/Paths/carrec.img", 426, "carrec001.rrr", nullptr},
      {"sa/star-and-stripes/data/script/script.img", 79, "aaa.scm", nullptr},
      {"synthetic/renderwareio-two/input.img", 7, "cube.dff", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ImgArchive a = ImgArchive::open(kImgCorpus / c.file);
    EXPECT_EQ(a.layout(), Layout::v2);
    EXPECT_EQ(a.count(), c.count);
    // The streamed front() is evaluated only when the expectation fails, that is, when warnings is
    // non-empty.
    EXPECT_TRUE(a.warnings().empty()) << a.warnings().front();
    if (c.first) {
      EXPECT_EQ(a.entry(0).name, c.first);
    }
    if (c.last) {
      // This is reached only for the case with a last name, whose count is 1, so count() - 1 does
      // not wrap.
      EXPECT_EQ(a.entry(a.count() - 1).name, c.last);
    }
    expect_entries_inside(a);
  }
}

TEST(ImgCorpus, SpraycanAnimationReadsAsItsOwnFormat) {
  REQUIRE_CORPUS();
  const ImgArchive a = ImgArchive::open(kImgCorpus / "sa/star-and-stripes/models/gta3.img");
  // The stored name is lower case, so this lookup succeeds only if find ignores case. The optional
  // is dereferenced without a check.
  const auto bytes = a.read(*a.find("SPRAYCAN.IFP"));
  // The read returns whole sectors: 18 × 2048 = 36864 bytes.
  ASSERT_EQ(bytes.size(), 18u * 2048u);
  // Animation packages start with "ANP3"; not a RenderWare chunk.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ANP3");
}

TEST(ImgCorpus, DirectoryClaimingEntriesPastTheFileSkipsThem) {
  REQUIRE_CORPUS();
  const ImgArchive a = ImgArchive::open(kImgCorpus / "sa/star-and-stripes/S&S/Cdimages/vice/neons.img");
  // The 64 real records survive; of the 56 garbage ones only records that
  // are harmless (empty, inside the file, with a text name) may remain.
  ASSERT_GE(a.count(), 64u);
  EXPECT_EQ(a.entry(0).name, "dr_bennysign.dff");
  EXPECT_EQ(a.entry(63).name, "LODn_pmws05.dff");
  // Records kept past the 64 real ones must be empty, so they cannot point at any data.
  for (std::size_t i = 64; i < a.count(); ++i) EXPECT_EQ(a.entry(i).size, 0u) << a.entry(i).name;
  EXPECT_THAT(a.warnings(), ::testing::Contains(HasSubstr("lies past the end of the data")));
  EXPECT_THAT(a.warnings(), ::testing::Contains(HasSubstr("more bad records skipped")));
  expect_entries_inside(a);
}

TEST(ImgCorpus, CompressedArchiveIsRefusedAndLeftAlone) {
  REQUIRE_CORPUS();
  const auto path = kImgCorpus / "sa/star-and-stripes/custom/custom_mods.img";
  // The file is read before the open attempt so the test can show that the refused open wrote
  // nothing.
  const auto before = read_file(path);
  try {
    ImgArchive::open(path);
    // This line is reached only if open did not throw.
    ADD_FAILURE() << "VERF archive opened";
  } catch (const ImgError& e) {
    EXPECT_THAT(e.what(), HasSubstr("VERF"));
  }
  EXPECT_EQ(read_file(path), before);
}

TEST(ImgCorpus, VersionOneDirectoriesWithoutDataAreRefused) {
  REQUIRE_CORPUS();
  for (const char* dir : {"iii/gta3lowend/models/gta3.dir", "iii/upstateliberty/data/maps/UL/ul.dir"}) {
    SCOPED_TRACE(dir);
    // These .dir files have no .img beside them, so the open must throw.
    EXPECT_THROW(ImgArchive::open(kImgCorpus / dir), ImgError);
  }
  // A Git LFS pointer stands where the archive should be.
  try {
    ImgArchive::open(kImgCorpus / "iii/upstateliberty/data/maps/UL/ul.img.lfs-pointer");
    ADD_FAILURE() << "pointer opened";
  } catch (const ImgError& e) {
    EXPECT_THAT(e.what(), HasSubstr("no .dir directory"));
  }
}

TEST(ImgCorpus, VersionOneDirectoriesListBesideAStandInDataFile) {
  REQUIRE_CORPUS();
  struct Case {
    const char* dir;
    std::size_t count;
    const char* first;
    std::uint32_t sectors;  // end of the furthest entry
  };
  const Case cases[] = {{"iii/gta3lowend/models/gta3.dir", 3869, "3D8Ball.dff", 57001},
                        {"iii/upstateliberty/data/maps/UL/ul.dir", 2129, "gt_airport.txd", 51833}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    // Copies in a temporary folder with a sparse data file: first large
    // enough for every entry, then cut short so the tail is skipped.
    TempDir tmp;
    // The stem names both copies, so the .dir and .img are found as a pair. For example, gta3.dir
    // pairs with gta3.img.
    const auto stem = fs::path(c.dir).stem().string();
    fs::copy_file(kImgCorpus / c.dir, tmp.path() / (stem + ".dir"));
    const auto img = tmp.path() / (stem + ".img");
    write_file_atomic(img, std::string_view{});
    // Resizing an empty file fills it with zeros, making it exactly long enough for the furthest
    // entry. For example, 57001 × 2048 = 116,738,048 bytes.
    fs::resize_file(img, std::uint64_t{c.sectors} * 2048);

    const ImgArchive full = ImgArchive::open(img);
    EXPECT_EQ(full.layout(), Layout::v1);
    EXPECT_EQ(full.count(), c.count);
    EXPECT_TRUE(full.warnings().empty());
    EXPECT_EQ(full.entry(0).name, c.first);
    for (const auto& e : full.entries()) {
      EXPECT_FALSE(e.name.empty());
      EXPECT_LE(e.name.size(), 24u);
    }

    // Integer halving: 57001 becomes 28500 sectors. Entries ending beyond that point must be
    // dropped with a warning rather than kept.
    fs::resize_file(img, std::uint64_t{c.sectors / 2} * 2048);
    const ImgArchive half = ImgArchive::open(img);
    EXPECT_GT(half.count(), 0u);
    EXPECT_LT(half.count(), c.count);
    EXPECT_FALSE(half.warnings().empty());
    // The comparison treats size as a sector count, so every kept entry must end within the
    // shortened file.
    for (const auto& e : half.entries()) EXPECT_LE(std::uint64_t{e.offset} + e.size, c.sectors / 2) << e.name;
  }
}

TEST(ImgCorpus, CopiesOfRealArchivesSurviveReplaceAndRebuild) {
  REQUIRE_CORPUS();
  TempDir tmp;
  const auto path = tmp.path() / "weapons.img";
  fs::copy_file(kImgCorpus / "sa/star-and-stripes/S&S/Cdimages/default/weapons.img", path);
  ImgArchive a = ImgArchive::open(path);
  std::vector<std::vector<std::uint8_t>> before;
  // Every entry is read before any change, so entries other than the target can later be compared
  // byte for byte.
  for (std::size_t i = 0; i < a.count(); ++i) before.push_back(a.read(i));
  const std::size_t target = *a.find("AK47.DFF");
  const auto fresh = testutil::pattern(40000, 77);
  a.replace(target, fresh);
  // The expected bytes are the sector-padded form of the new data, matching how reads return whole
  // sectors.
  before[target] = testutil::padded(fresh);
  a.rebuild();
  // Reopening from disk checks what rebuild wrote, not the state held in memory by a.
  const ImgArchive b = ImgArchive::open(path);
  ASSERT_EQ(b.count(), before.size());
  for (std::size_t i = 0; i < b.count(); ++i) EXPECT_EQ(b.read(i), before[i]) << b.entry(i).name;
}

}  // namespace
}  // namespace torq::img
