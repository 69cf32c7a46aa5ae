/*
 * Tests for GameFolder. Each case builds a throwaway folder under TempDir, fills it with one-byte
 * files, and then checks three things: which game detect() reports, which executable it picks, and
 * how find() and resolve() map game-style paths onto the names actually on disk. Executable names
 * match ignoring case. When several executables are present, the one later in the detection order
 * wins, so San Andreas beats Vice City and Vice City beats GTA III. detect_game_kind() must always
 * agree with detect().
 */
#include "torq/gamedata/gamefolder.h"

#include <gtest/gtest.h>

#include "torq/core/file_io.h"

namespace torq {
namespace {

// Creates any missing parent folders first, so a name such as "gta_sa.exe/readme.txt" yields a
// folder called gta_sa.exe holding a file. The single byte of content is enough, since only
// existence matters here.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  write_file_atomic(p, std::string_view("x"));
}

TEST(GameFolder, DetectionTakesTheLastExecutableFound) {
  struct Case {
    std::vector<std::string> files;
    int kind;
    std::string executable;  // as named in the folder
  };
  const Case cases[] = {
      {{}, kNoGame, ""},
      {{"readme.txt"}, kNoGame, ""},
      {{"gta3.exe"}, kGta3, "gta3.exe"},
      {{"gta-vc.exe"}, kViceCity, "gta-vc.exe"},
      {{"gta_sa.exe"}, kSanAndreas, "gta_sa.exe"},
      {{"GTA_SA.EXE"}, kSanAndreas, "GTA_SA.EXE"},
      {{"gta-sa.exe"}, kSanAndreas, "gta-sa.exe"},
      {{"Gta-Sa.Exe"}, kSanAndreas, "Gta-Sa.Exe"},
      {{"gta3.exe", "gta-vc.exe"}, kViceCity, "gta-vc.exe"},
      {{"gta_sa.exe", "gta-vc.exe", "gta3.exe"}, kSanAndreas, "gta_sa.exe"},
      {{"gta3.exe", "gta_sa.exe"}, kSanAndreas, "gta_sa.exe"},
      {{"gta-vc.exe", "gta-sa.exe"}, kSanAndreas, "gta-sa.exe"},
      // gta-sa.exe comes after gta_sa.exe in the order.
      {{"gta_sa.exe", "gta-sa.exe"}, kSanAndreas, "gta-sa.exe"},
      // A folder of an executable's name is no executable.
      {{"gta_sa.exe/readme.txt"}, kNoGame, ""},
      {{"gta3.exe", "gta_sa.exe/readme.txt"}, kGta3, "gta3.exe"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Each case gets a fresh TempDir, so files from earlier cases cannot sway detection.
    for (const auto& f : c.files) touch(dir.path() / f);
    const GameDetection found = GameFolder(dir.path()).detect();
    EXPECT_EQ(found.kind, c.kind) << testing::PrintToString(c.files);
    // Only the file name is compared, and it must keep the spelling found on disk, e.g.
    // "GTA_SA.EXE" stays upper case. The parent is checked below only when an executable is
    // expected.
    EXPECT_EQ(found.executable.filename().string(), c.executable) << testing::PrintToString(c.files);
    if (!c.executable.empty()) {
      EXPECT_EQ(found.executable.parent_path(), dir.path());
    }
    EXPECT_EQ(GameFolder(dir.path()).detect_game_kind(), c.kind);
  }
}

// has_executable_of asks about one game regardless of detection order. Both San Andreas and Vice
// City answer true here, although detect() would report only San Andreas.
TEST(GameFolder, HasExecutableOfAGameWhateverElseIsThere) {
  TempDir dir;
  touch(dir.path() / "GTA-SA.EXE");
  touch(dir.path() / "gta-vc.exe");
  const GameFolder game(dir.path());
  EXPECT_TRUE(game.has_executable_of(kSanAndreas));
  EXPECT_TRUE(game.has_executable_of(kViceCity));
  EXPECT_FALSE(game.has_executable_of(kGta3));
  EXPECT_FALSE(game.has_executable_of(kNoGame));
}

TEST(GameFolder, ResolvesBackslashPathsIgnoringCase) {
  TempDir dir;
  touch(dir.path() / "DATA" / "Default.IDE");
  touch(dir.path() / "models" / "GTA3.img");
  GameFolder game(dir.path());
  // find() accepts backslash or slash paths with a leading separator, matches each component
  // ignoring case, and returns the spelling on disk. A missing file gives an empty optional.
  EXPECT_EQ(game.find("\\data\\default.ide"), dir.path() / "DATA" / "Default.IDE");
  EXPECT_EQ(game.find("\\models\\gta3.img"), dir.path() / "models" / "GTA3.img");
  EXPECT_EQ(game.find("/Models/Gta3.IMG"), dir.path() / "models" / "GTA3.img");
  EXPECT_FALSE(game.find("\\data\\carcols.dat").has_value());
  // A file about to be made keeps the real folder and the name as written.
  EXPECT_EQ(game.resolve("\\data\\TORQ.ide"), dir.path() / "DATA" / "TORQ.ide");
  // For a folder that does not exist yet ("CarBackups"), every component keeps the spelling as
  // written.
  EXPECT_EQ(game.resolve("\\CarBackups\\Backup_x.trq"), dir.path() / "CarBackups" / "Backup_x.trq");
}

TEST(GameFolder, ExactSpellingWinsOverOtherCases) {
  TempDir dir;
  touch(dir.path() / "data" / "a.dat");
  touch(dir.path() / "DATA" / "b.dat");
  GameFolder game(dir.path());
  // With both "data" and "DATA" present, the component spelled exactly as asked is taken, so a.dat
  // and b.dat are each found in their own folder.
  EXPECT_EQ(game.resolve("\\data\\a.dat"), dir.path() / "data" / "a.dat");
  EXPECT_EQ(game.resolve("\\DATA\\b.dat"), dir.path() / "DATA" / "b.dat");
}

TEST(GameFolder, ShortNamesRoundTrip) {
  // Every real game survives a round trip through its short name; an unknown name such as "gta4"
  // maps to kNoGame.
  for (int kind : {kGta3, kViceCity, kSanAndreas}) EXPECT_EQ(game_kind_from_name(game_short_name(kind)), kind);
  EXPECT_EQ(game_kind_from_name("gta4"), kNoGame);
}

}  // namespace
}  // namespace torq
