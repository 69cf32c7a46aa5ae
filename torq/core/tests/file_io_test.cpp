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
    write_file_atomic(target, std::string_view(""), flush);
    EXPECT_EQ(read_text(target), "");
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
  EXPECT_THROW(write_file_atomic(blocked, std::string_view("new")), FileError);
  EXPECT_TRUE(fs::is_directory(blocked));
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
  EXPECT_FALSE(fs::exists(where));
}

}  // namespace
}  // namespace torq
