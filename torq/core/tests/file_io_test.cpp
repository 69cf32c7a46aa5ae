/*
 * Exercises the file helpers on real files inside throwaway TempDir folders: replacement with both
 * flush modes, failures that leave the target unchanged, prefix reads, TempDir cleanup and
 * placement, exclusive creation, and case-insensitive lookup.
 */
#include "torq/core/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace torq {
namespace {

std::string read_text(const fs::path& p) {
  auto b = read_file(p);
  return std::string(b.begin(), b.end());
}

TEST(FileIo, AtomicWriteCreatesAndReplacesWithoutLeavingTemporaries) {
  for (const Flush flush : {Flush::to_disk, Flush::none}) {
    TempDir dir;
    const auto target = dir.path() / "data.txt";
    write_file_atomic(target, std::string_view("first"), flush);
    EXPECT_EQ(read_text(target), "first");
    write_file_atomic(target, std::string_view("second, longer"), flush);
    EXPECT_EQ(read_text(target), "second, longer");
    // Replacing with empty content must still leave an existing zero-length file.
    write_file_atomic(target, std::string_view(""), flush);
    EXPECT_EQ(read_text(target), "");
    // A leftover hidden temporary would also be listed, so a count of one shows that each rename
    // used up its temporary.
    int files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file stays behind";
  }
}

TEST(FileIo, FailedWriteLeavesTargetUntouched) {
  TempDir dir;
  const auto target = dir.path() / "data.txt";
  write_file_atomic(target, std::string_view("old"));
  // A folder where the file should be replaced cannot be renamed over.
  const auto blocked = dir.path() / "sub";
  fs::create_directory(blocked);
  fs::create_directory(blocked / "x");
  // Renaming a file over a non-empty folder fails after the temporary is written, so that
  // temporary has to be removed; the folder stays a folder.
  EXPECT_THROW(write_file_atomic(blocked, std::string_view("new")), FileError);
  EXPECT_TRUE(fs::is_directory(blocked));
  // Here the temporary itself cannot be made, because its folder is missing.
  EXPECT_THROW(write_file_atomic(dir.path() / "missing" / "f", std::string_view("x")), FileError);
  EXPECT_EQ(read_text(target), "old");
}

TEST(FileIo, ReadErrorsNameTheFile) {
  TempDir dir;
  try {
    read_file(dir.path() / "nope.bin");
    FAIL() << "expected FileError";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("nope.bin"), std::string::npos);
  }
}

TEST(FileIo, PrefixReadStopsAtLimitOrEnd) {
  TempDir dir;
  write_file_atomic(dir.path() / "f", std::string_view("abcdef"));
  EXPECT_EQ(read_file_prefix(dir.path() / "f", 3).size(), 3u);
  EXPECT_EQ(read_file_prefix(dir.path() / "f", 100).size(), 6u);
}

TEST(FileIo, TempDirIsRemovedWithItsContents) {
  fs::path where;
  {
    TempDir dir;
    where = dir.path();
    write_file_atomic(where / "a", std::string_view("x"));
    EXPECT_TRUE(fs::exists(where));
  }
  // Leaving the scope ran the destructor, which removed the folder although it held a file.
  EXPECT_FALSE(fs::exists(where));

  // In a given parent, named after the prefix; a parent that is a file
  // cannot hold one, and the error names it.
  TempDir parent;
  {
    TempDir inner("torq-package", parent.path());
    EXPECT_EQ(inner.path().parent_path(), parent.path());
    // rfind from position 0 gives 0 only when the name starts with the prefix and its dash.
    EXPECT_EQ(inner.path().filename().string().rfind("torq-package-", 0), 0u);
    EXPECT_TRUE(fs::is_directory(inner.path()));
  }
  write_file_atomic(parent.path() / "file", std::string_view("x"));
  try {
    // Making a folder inside a file is a real error, not an existing name, so the first attempt
    // ends the loop and the message carries the parent path.
    TempDir blocked("torq-package", parent.path() / "file");
    ADD_FAILURE() << "made a folder inside a file";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find((parent.path() / "file").string()), std::string::npos) << e.what();
  }
}

TEST(FileIo, ExclusiveCreateNeverReplacesAFile) {
  TempDir dir;
  const fs::path file = dir.path() / "Backup_a.trq";
  const std::vector<std::uint8_t> first{1, 2, 3};
  EXPECT_TRUE(create_file_exclusive(file, first));
  // The name is taken, so the call returns false and the first bytes stay.
  EXPECT_FALSE(create_file_exclusive(file, std::vector<std::uint8_t>{4}));
  EXPECT_EQ(read_file(file), first);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file stays behind";
  // A missing folder makes the temporary write fail, which throws instead of returning false.
  EXPECT_THROW(create_file_exclusive(dir.path() / "missing" / "f", first), FileError);
}

TEST(FileIo, FindInDirIgnoresLetterCaseAndPrefersTheExactSpelling) {
  TempDir dir;
  write_file_atomic(dir.path() / "GTA3.DIR", std::string_view("a"));
  EXPECT_EQ(find_in_dir_icase(dir.path(), "gta3.dir"), dir.path() / "GTA3.DIR");
  write_file_atomic(dir.path() / "gta3.dir", std::string_view("b"));
  write_file_atomic(dir.path() / "Gta3.Dir", std::string_view("c"));
  EXPECT_EQ(find_in_dir_icase(dir.path(), "gta3.dir"), dir.path() / "gta3.dir");
  // No file is spelled GTA3.dir exactly, so among the three matches the byte-wise smallest wins;
  // uppercase letters sort before lowercase.
  EXPECT_EQ(find_in_dir_icase(dir.path(), "GTA3.dir"), dir.path() / "GTA3.DIR") << "the smallest spelling";
  EXPECT_EQ(find_in_dir_icase(dir.path(), "gta3.img"), std::nullopt);
  EXPECT_EQ(find_in_dir_icase(dir.path() / "missing", "x"), std::nullopt);
}

}  // namespace
}  // namespace torq
