// The five C functions of the bridge and what the shared library exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "img_test_util.h"
#include "torq/archive/imgbridge.h"
#include "torq/core/file_io.h"

namespace torq::img {
namespace {

using testutil::padded;
using testutil::pattern;

// A 32-byte record holds a 4-byte offset at 0, a 2-byte size at 4, and the name at 8. strnlen caps
// the name at 24 bytes, so a name that fills the field with no terminator still reads correctly.
std::string record_name(const unsigned char* record) {
  const char* name = reinterpret_cast<const char*>(record + 8);
  return std::string(name, strnlen(name, 24));
}

TEST(ImgBridge, FollowsTheCatalogueAndInstallerCallingOrder) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  // This name fills all 24 bytes, leaving no room for a terminator.
  const std::string name24 = "abcdefghijklmnopqrstuvwx";
  // landstal.dff appears twice (entries 0 and 3), and LANDSTAL.txd differs from it in case and
  // extension.
  testsupport::write_img_v2(path, {{"landstal.dff", pattern(5000, 1)},
                                   {"LANDSTAL.txd", pattern(100, 2)},
                                   {name24, pattern(10, 3)},
                                   {"landstal.dff", pattern(20, 4)}});
  ASSERT_EQ(IMGLoadImg(path.string().c_str()), 1);
  ASSERT_EQ(IMGFileCount(), 4);

  std::vector<std::string> names;
  for (int i = 0; i < IMGFileCount(); ++i) {
    unsigned char record[32];
    // The 0xCC filler would show in the name if IMGGetThisFile left any name byte unwritten.
    std::memset(record, 0xCC, sizeof record);
    EXPECT_EQ(IMGGetThisFile(record, i), 1);
    names.push_back(record_name(record));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"landstal.dff", "LANDSTAL.txd", name24, "landstal.dff"}));
  unsigned char first[32];
  IMGGetThisFile(first, 0);
  std::uint32_t offset = 0;
  std::uint16_t size = 0;
  std::memcpy(&offset, first, 4);
  std::memcpy(&size, first + 4, 2);
  // Offset and size are in sectors: entry 0 starts at sector 1, after the directory's sector, and
  // its 5000 bytes span 3 sectors.
  EXPECT_EQ(offset, 1u);
  EXPECT_EQ(size, 3u);

  const auto out = dir.path() / "stfu.bmp";
  // The file already exists, so the export must overwrite it rather than fail or append.
  write_file_atomic(out, std::string_view("old contents"));
  EXPECT_EQ(IMGExportFile(1, out.string().c_str()), 1);
  EXPECT_EQ(read_file(out), padded(pattern(100, 2)));

  // The installer replaces every entry of the name.
  const auto source = dir.path() / "new.dff";
  write_file_atomic(source, pattern(7000, 9));
  // The name comparison here is exact, so only entries 0 and 3 are replaced and LANDSTAL.txd keeps
  // its data.
  for (int i = 0; i < IMGFileCount(); ++i) {
    unsigned char record[32];
    IMGGetThisFile(record, i);
    if (record_name(record) == "landstal.dff") {
      EXPECT_EQ(IMGReplaceFile(i, source.string().c_str(), 0), 1);
    }
  }
  // A fresh open checks what the replacements wrote to disk.
  const ImgArchive a = ImgArchive::open(path);
  EXPECT_EQ(a.read(0), padded(pattern(7000, 9)));
  EXPECT_EQ(a.read(1), padded(pattern(100, 2)));
  EXPECT_EQ(a.read(3), padded(pattern(7000, 9)));
  // Exports after the replacement see the new content without a new load.
  EXPECT_EQ(IMGExportFile(3, out.string().c_str()), 1);
  EXPECT_EQ(read_file(out), padded(pattern(7000, 9)));
}

TEST(ImgBridge, BadCallsChangeNothingAndNeverCrash) {
  TempDir dir;
  const auto path = dir.path() / "gta3.img";
  testsupport::write_img_v1(path, {{"a.dff", pattern(10, 1)}});
  const auto out = dir.path() / "out.bin";
  const auto missing = dir.path() / "missing.dff";
  unsigned char record[32];

  // Nothing loaded yet, or a failed load: no current archive.
  for (const char* load : {static_cast<const char*>(nullptr), "/nonexistent/gta3.img"}) {
    EXPECT_EQ(IMGLoadImg(load), 0);
    EXPECT_EQ(IMGFileCount(), 0);
    std::memset(record, 0xCC, sizeof record);
    EXPECT_EQ(IMGGetThisFile(record, 0), 0);
    // The buffer was filled with 0xCC, so an empty name means a failed call still zeroes byte 8 of
    // the record.
    EXPECT_EQ(record_name(record), "");
    EXPECT_EQ(IMGExportFile(0, out.string().c_str()), 0);
    EXPECT_EQ(IMGReplaceFile(0, path.string().c_str(), 0), 0);
  }
  EXPECT_FALSE(fs::exists(out));

  ASSERT_EQ(IMGLoadImg(path.string().c_str()), 1);
  const auto before = read_file(path);
  const auto dir_before = read_file(dir.path() / "gta3.dir");
  // The bad indices are negative, one past the single entry, far past it, and the largest int.
  for (int bad : {-1, 1, 1000000, 0x7FFFFFFF}) {
    EXPECT_EQ(IMGGetThisFile(record, bad), 0);
    EXPECT_EQ(IMGExportFile(bad, out.string().c_str()), 0);
    EXPECT_EQ(IMGReplaceFile(bad, path.string().c_str(), 0), 0);
  }
  // Null pointers, a missing source file and an export into folders that do not exist must all
  // fail without writing anything.
  EXPECT_EQ(IMGGetThisFile(nullptr, 0), 0);
  EXPECT_EQ(IMGExportFile(0, nullptr), 0);
  EXPECT_EQ(IMGReplaceFile(0, nullptr, 0), 0);
  EXPECT_EQ(IMGReplaceFile(0, missing.string().c_str(), 0), 0);
  EXPECT_EQ(IMGExportFile(0, (dir.path() / "no" / "such" / "folder").string().c_str()), 0);
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(read_file(dir.path() / "gta3.dir"), dir_before);
  EXPECT_FALSE(fs::exists(out));

  // A VERF archive is refused: count 0.
  const auto verf = dir.path() / "verf.img";
  write_file_atomic(verf, std::string_view("VERF\x01\x00\x00\x00", 8));
  // A failed load also drops the archive loaded earlier, so the count returns to 0.
  EXPECT_EQ(IMGLoadImg(verf.string().c_str()), 0);
  EXPECT_EQ(IMGFileCount(), 0);
}

TEST(ImgBridge, WindowsStylePathsWork) {
  TempDir dir;
  fs::create_directory(dir.path() / "models");
  testsupport::write_img_v1(dir.path() / "models" / "gta3.img", {{"a.dff", pattern(10, 1)}});
  const std::string game = dir.path().string();
  // The archive path uses backslashes as separators and must still open.
  ASSERT_EQ(IMGLoadImg((game + "\\models\\gta3.img").c_str()), 1);
  EXPECT_EQ(IMGFileCount(), 1);
  // Exporting to a backslash path creates the file under exactly that upper-case name.
  EXPECT_EQ(IMGExportFile(0, (game + "\\STFU.BMP").c_str()), 1);
  EXPECT_EQ(read_file(dir.path() / "STFU.BMP"), padded(pattern(10, 1)));
}

TEST(ImgBridge, SharedLibraryExportsOnlyTheFiveFunctions) {
  // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
  // rather than later.
  void* lib = ::dlopen(TORQ_IMGARCHIVE_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  for (const char* name : {"IMGLoadImg", "IMGFileCount", "IMGGetThisFile", "IMGExportFile", "IMGReplaceFile"})
    EXPECT_NE(::dlsym(lib, name), nullptr) << name;
  // The C++ class and the core helpers stay inside.
  for (const char* hidden : {"_ZN4torq3img10ImgArchive4openERKNSt10filesystem7__cxx114pathE",
                             "_ZN4torq3img17scan_v1_directoryESt4spanIKhLm18446744073709551615EEm",
                             "_ZN4torq9read_fileERKNSt10filesystem7__cxx114pathE"})
    EXPECT_EQ(::dlsym(lib, hidden), nullptr) << hidden;
  ::dlclose(lib);
}

}  // namespace
}  // namespace torq::img
