/*
 * Tests GuestFiles, which maps guest paths written against a drive-rooted game folder onto a host
 * folder. fullPath normalises a guest path to its full form under that folder or refuses it;
 * hostPath gives the matching host path, reusing the case of entries that already exist; open,
 * read and close work on numbered handles, reporting errno values on failure.
 */
#include "../guest_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>

#include "emu_test_support.h"

namespace povcam::emu {
namespace {

TEST(GuestFiles, GuestPathsResolveInsideTheFolderOnly) {
  // fullPath is checked with a host folder that need not exist; only the guest-side form is
  // tested.
  GuestFiles files("/nowhere", "C:\\GAME");
  struct Case {
    const char* path;
    const char* full;  // nullptr: refused
  };
  // Drive and folder match whatever their case, trailing dots and spaces are dropped and doubled
  // separators collapse; refused are escapes, other drives or folders, a folder whose name only
  // begins alike, drive-relative and root-only paths, shares, device prefixes, colons, wildcards
  // and the empty path.
  const Case cases[] = {
      {"povcam.cfg", "C:\\GAME\\povcam.cfg"},
      {"sub/x.txt", "C:\\GAME\\sub\\x.txt"},
      {".\\a\\..\\b", "C:\\GAME\\b"},
      {"C:\\GAME\\x", "C:\\GAME\\x"},
      {"c:\\game\\x", "C:\\GAME\\x"},
      {"\\GAME\\x", "C:\\GAME\\x"},
      {"C:\\GAME\\..\\GAME\\x", "C:\\GAME\\x"},
      {"C:\\GAME", "C:\\GAME"},
      {"x.txt. ", "C:\\GAME\\x.txt"},
      {"a\\\\b", "C:\\GAME\\a\\b"},
      {"..\\x", nullptr},
      {"a\\..\\..\\x", nullptr},
      {"C:\\OTHER\\x", nullptr},
      {"C:\\GAMES\\x", nullptr},
      {"D:\\x", nullptr},
      {"C:x", nullptr},
      {"\\x", nullptr},
      {"\\\\server\\share\\x", nullptr},
      {"\\\\?\\C:\\GAME\\x", nullptr},
      {"a:b", nullptr},
      {"what?.txt", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<std::string> full = files.fullPath(c.path);
    if (c.full == nullptr) {
      EXPECT_FALSE(full) << *full;
    } else {
      EXPECT_EQ(full.value_or("(refused)"), c.full);
    }
  }
}

TEST(GuestFiles, NamesMatchExistingEntriesWhateverTheirCase) {
  test::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "Data");
  std::ofstream(folder.path() / "Data" / "File.TXT") << "x";
  GuestFiles files(folder.path(), "C:\\GAME");
  // An existing entry is found whatever the case written, and a new name keeps the case given
  // while its folder takes the existing one.
  EXPECT_EQ(files.hostPath("data\\file.txt"), folder.path() / "Data" / "File.TXT");
  EXPECT_EQ(files.hostPath("DATA\\new.txt"), folder.path() / "Data" / "new.txt");
  EXPECT_EQ(files.hostPath("C:\\GAME"), folder.path());
  EXPECT_FALSE(files.hostPath("..\\Data"));

  const GuestFiles::OpenResult opened = files.open("DATA\\FILE.txt", O_RDONLY);
  ASSERT_NE(opened.id, 0u);
  char byte = 0;
  EXPECT_EQ(files.read(opened.id, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  EXPECT_TRUE(files.close(opened.id));
  // A handle closes once; the second close reports failure.
  EXPECT_FALSE(files.close(opened.id));
  EXPECT_EQ(files.open("data", O_RDONLY).error, EACCES);  // a folder is no file
  EXPECT_EQ(files.open("missing.txt", O_RDONLY).error, ENOENT);
  // Even with O_CREAT, a path outside the folder opens nothing and reports ENOENT.
  EXPECT_EQ(files.open("..\\x", O_RDWR | O_CREAT).error, ENOENT);  // outside: refused
}

}  // namespace
}  // namespace povcam::emu
