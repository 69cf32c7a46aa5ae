/*
 * Tests the VDF reader on good and damaged text, then discover_games, game_in_folder and the
 * settings reader on made-up machines. MadeUpMachine builds files and symbolic links in a
 * temporary folder, expanding $HOME and $ROOT. describe turns found and expected games into one
 * text line each, so a single string comparison shows order and every field at once.
 */
#include "torq/gamedata/game_library.h"

#include <gtest/gtest.h>

#include "torq/core/file_io.h"
#include "torq/gamedata/textparser.h"

namespace torq {
namespace {

// ------------------------------------------------------------------ VDF

TEST(Vdf, ReadsNestedBlocksBareWordsEscapesAndComments) {
  // The input mixes quoted and bare words, tab separators, a one-line block, escaped quotes, a
  // trailing comment, a platform condition and a Windows path.
  const auto entries = parse_vdf(
      "// written by Steam\n"
      "\"libraryfolders\"\n"
      "{\n"
      "\t\"0\"\n"
      "\t{\n"
      "\t\t\"path\"\t\t\"/home/p/My \\\"Games\\\"\"  // trailing comment\n"
      "\t\t\"apps\" { \"12120\" \"123\" }\n"
      "\t}\n"
      "\tcontentid 42 [$WIN32]\n"
      "\t\"win\" \"D:\\\\Games\\tX\\SteamLibrary\"\n"
      "}\n");
  ASSERT_EQ(entries.size(), 1u);
  const VdfEntry& top = entries[0];
  EXPECT_TRUE(top.is_block);
  EXPECT_EQ(top.key, "libraryfolders");
  const VdfEntry* first = top.child("0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text("path"), "/home/p/My \"Games\"");
  ASSERT_NE(first->child("apps"), nullptr);
  EXPECT_EQ(first->child("apps")->text("12120"), "123");
  // contentid is a bare key with a bare value, and the [$WIN32] condition after it is dropped.
  EXPECT_EQ(top.text("contentid"), "42");
  // Known escapes are read, unknown ones kept: Windows paths written with
  // single backslashes survive.
  EXPECT_EQ(top.text("win"), "D:\\Games\tX\\SteamLibrary");
  // A key that is absent gives nullopt rather than an empty string.
  EXPECT_EQ(top.text("missing"), std::nullopt);
}

TEST(Vdf, DamagedTextIsAnErrorNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"\"a\"\n{\n\"b\" \"c\"\n", "line 4: a block without its closing '}'"},
      {"\"a\" \"b\"\n}\n", "line 2: a '}' without its block"},
      {"\"a\"\n{\n\"b\" \"unclosed\n}\n", "line 3: a string without its closing quote"},
      {"\"a\" { \"b\" }", "\"b\" has no value"},
      {"{ \"a\" \"b\" }", "a block without a name"},
      {"\"a\" [$WIN32", "an unclosed '['"},
  };
  for (const Case& c : cases) {
    try {
      parse_vdf(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const FieldError& e) {
      // The fragment is searched for, so the error text may carry more, such as the line prefix.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Empty input and input holding only a comment give no entries rather than an error.
  EXPECT_TRUE(parse_vdf("").empty());
  EXPECT_TRUE(parse_vdf("// nothing but a comment").empty());
  // Deep nesting ends with an error, not a stack overflow.
  EXPECT_THROW(parse_vdf(std::string(100000, '{')), FieldError);
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "\"k\" {";
  EXPECT_THROW(parse_vdf(deep), FieldError);
}

// ------------------------------------------------------------------ made-up homes

// One thing in a made-up machine: a file (with text) or a symbolic link.
// "$HOME" and "$ROOT" in paths and texts stand for the home folder and the
// temporary root that holds it (other "drives" live beside it).
struct Item {
  std::string path;
  std::string text;
  // For a link, path is where the link is made and text is its target, which may be the link
  // itself.
  bool link = false;  // text is the link's target
};

struct Expected {
  int kind;
  std::string folder;  // with $HOME / $ROOT
  std::string executable;
  GameSource source;
};

class MadeUpMachine {
 public:
  // root_ is declared before home_, so the TempDir exists when home_ is built from it. Other
  // "drives" are siblings of home under that root.
  MadeUpMachine() : home_(root_.path() / "home" / "player") { fs::create_directories(home_); }

  std::string expand(std::string text) const {
    for (const auto& [word, value] : {std::pair<std::string, std::string>{"$HOME", home_.string()},
                                      std::pair<std::string, std::string>{"$ROOT", root_.path().string()}}) {
      // The search resumes after the inserted value, so a value that contains the word is not
      // expanded again.
      for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + value.size())) {
        text.replace(at, word.size(), value);
      }
    }
    return text;
  }

  void add(const Item& item) {
    const fs::path path = expand(item.path);
    fs::create_directories(path.parent_path());
    if (item.link) {
      // A directory symlink is made even when its target does not exist yet, which is how the
      // loops are built.
      fs::create_directory_symlink(expand(item.text), path);
    } else {
      write_file_atomic(path, expand(item.text));
    }
  }

  const fs::path& home() const { return home_; }

 private:
  TempDir root_;
  fs::path home_;
};

// One line per game, giving the short name, folder, executable and source name.
std::string describe(const std::vector<FoundGame>& games) {
  std::string out;
  for (const FoundGame& g : games) {
    out += game_short_name(g.kind) + " " + g.folder.string() + " " + g.executable.string() + " " +
           std::string(game_source_name(g.source)) + "\n";
  }
  return out;
}

std::string describe(const MadeUpMachine& machine, const std::vector<Expected>& games) {
  std::vector<FoundGame> found;
  // Only the folder is expanded; the executable stays the bare file name.
  for (const Expected& e : games) found.push_back({e.kind, machine.expand(e.folder), e.executable, e.source});
  return describe(found);
}

// Lists three libraries: the native Steam folder itself, a second drive with an apps block, and a
// path that does not exist. The machine test expects no note for that missing path.
const char* const kNestedVdf =
    "\"libraryfolders\"\n{\n"
    "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"$HOME/.local/share/Steam\"\n\t\t\"label\"\t\t\"\"\n\t}\n"
    "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"$ROOT/drive2/SteamLibrary\"\n"
    "\t\t\"apps\"\n\t\t{\n\t\t\t\"12120\"\t\t\"4998542418\"\n\t\t}\n\t}\n"
    "\t\"2\"\n\t{\n\t\t\"path\"\t\t\"$ROOT/unplugged-sd-card\"\n\t}\n"
    "}\n";

// The old flat form: besides the numbered library "1", it holds two other keys with number text,
// and only the drive3 game is expected from it.
const char* const kOldFlatVdf =
    "\"LibraryFolders\"\n{\n"
    "\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
    "\t\"ContentStatsID\"\t\t\"-123\"\n"
    "\t\"1\"\t\t\"$ROOT/drive3/Games\"\n"
    "}\n";

// A minimal appmanifest with appid, name and installdir.
std::string manifest(const std::string& app, const std::string& installdir) {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + app + "\"\n\t\"name\"\t\t\"A game\"\n\t\"installdir\"\t\t\"" +
         installdir + "\"\n}\n";
}

TEST(GameLibrary, FindsEveryGameOfAMachineWithSeveralLibrariesAndPrefixes) {
  MadeUpMachine machine;
  const std::vector<Item> items = {
      // Native Steam with two libraries (one on another drive) and one
      // listed library that is not there; ~/.steam/steam leads to it.
      {"$HOME/.local/share/Steam/steamapps/libraryfolders.vdf", kNestedVdf},
      {"$HOME/.steam/steam", "$HOME/.local/share/Steam", true},
      {"$HOME/.local/share/Steam/steamapps/appmanifest_12100.acf", manifest("12100", "Grand Theft Auto 3")},
      {"$HOME/.local/share/Steam/steamapps/common/Grand Theft Auto 3/gta3.exe", ""},
      {"$HOME/.local/share/Steam/steamapps/common/Some Other Game/game.exe", ""},
      // The manifest spells the folder in another case; the executable is
      // the later edition's, in upper case.
      {"$ROOT/drive2/SteamLibrary/steamapps/appmanifest_12120.acf", manifest("12120", "grand theft auto san andreas")},
      {"$ROOT/drive2/SteamLibrary/steamapps/common/Grand Theft Auto San Andreas/GTA-SA.EXE", ""},
      // A symlink loop and a link back up inside a library.
      {"$ROOT/drive2/SteamLibrary/steamapps/common/loop", "$ROOT/drive2/SteamLibrary/steamapps/common/loop", true},
      {"$ROOT/drive2/SteamLibrary/steamapps/common/up", "$ROOT/drive2/SteamLibrary/steamapps", true},
      // A Proton prefix in the second library.
      {"$ROOT/drive2/SteamLibrary/steamapps/compatdata/12110/pfx/drive_c/Program Files (x86)/Rockstar Games/"
       "Grand Theft Auto Vice City/gta-vc.exe",
       ""},
      // Flatpak Steam with the old flat library list.
      {"$HOME/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/libraryfolders.vdf", kOldFlatVdf},
      {"$ROOT/drive3/Games/steamapps/common/GTA Vice City/GTA-VC.exe", ""},
      // A wine prefix with the retail layout, one game one level deep and
      // one deeper than looked at.
      {"$HOME/.wine/drive_c/Program Files/Rockstar Games/GTA San Andreas/gta_sa.exe", ""},
      {"$HOME/.wine/drive_c/Program Files/GTA3/gta3.exe", ""},
      {"$HOME/.wine/drive_c/Program Files/Deep/Inside/gta3.exe", ""},
      {"$HOME/.wine/drive_c/users/player/Desktop/gta3.exe", ""},
      // Chosen before: one new, one already found in Steam, one without a
      // game any more.
      {"$ROOT/usb/vc/gta-vc.exe", ""},
  };
  for (const Item& item : items) machine.add(item);

  DiscoveryPlaces places;
  places.home = machine.home();
  places.remembered = {machine.expand("$ROOT/usb/vc"),
                       machine.expand("$HOME/.local/share/Steam/steamapps/common/Grand Theft Auto 3"),
                       machine.expand("$ROOT/empty-now")};
  const GameDiscovery found = discover_games(places);

  // Steam games come first. ~/.steam/steam links to the native folder, so Grand Theft Auto 3
  // appears only once. Wine games follow, with ~/.wine before the compatdata prefix and Rockstar
  // Games before the plain Program Files folders. Last come the remembered folders, where only
  // usb/vc is new. Deep/Inside and Desktop lie beyond the depth looked at, and Some Other Game has
  // no executable. The San Andreas folder and executable keep their on-disk spelling, not the
  // manifest's.
  const std::vector<Expected> expected = {
      {kGta3, "$HOME/.local/share/Steam/steamapps/common/Grand Theft Auto 3", "gta3.exe", GameSource::steam},
      {kSanAndreas, "$ROOT/drive2/SteamLibrary/steamapps/common/Grand Theft Auto San Andreas", "GTA-SA.EXE",
       GameSource::steam},
      {kViceCity, "$ROOT/drive3/Games/steamapps/common/GTA Vice City", "GTA-VC.exe", GameSource::steam},
      {kSanAndreas, "$HOME/.wine/drive_c/Program Files/Rockstar Games/GTA San Andreas", "gta_sa.exe", GameSource::wine},
      {kGta3, "$HOME/.wine/drive_c/Program Files/GTA3", "gta3.exe", GameSource::wine},
      {kViceCity,
       "$ROOT/drive2/SteamLibrary/steamapps/compatdata/12110/pfx/drive_c/Program Files (x86)/Rockstar Games/"
       "Grand Theft Auto Vice City",
       "gta-vc.exe", GameSource::wine},
      {kViceCity, "$ROOT/usb/vc", "gta-vc.exe", GameSource::remembered},
  };
  EXPECT_EQ(describe(found.games), describe(machine, expected));
  // The streamed message is only evaluated on failure, when notes is not empty, so front() has an
  // element.
  EXPECT_TRUE(found.notes.empty()) << found.notes.front();
}

TEST(GameLibrary, SmallMachines) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::vector<Expected> games;
    // The number of notes must match exactly. Each expected piece is then looked for in the note
    // at the same position.
    std::vector<std::string> notes;  // a piece of each note, in order
  };
  const Case cases[] = {
      {"nothing installed", {}, {}, {}},
      {"a damaged library list is skipped with a note; its own library still counts",
       {{"$HOME/.local/share/Steam/steamapps/libraryfolders.vdf", "\"libraryfolders\"\n{\n\"0\" { \"path\" \"x\"\n"},
        {"$HOME/.local/share/Steam/steamapps/common/GTA San Andreas/gta_sa.exe", ""}},
       {{kSanAndreas, "$HOME/.local/share/Steam/steamapps/common/GTA San Andreas", "gta_sa.exe", GameSource::steam}},
       {"libraryfolders.vdf: skipped, line 4: a block without its closing '}'"}},
      {"a library list that is a folder is skipped with a note",
       {{"$HOME/.local/share/Steam/steamapps/libraryfolders.vdf/x", ""}},
       {},
       {"libraryfolders.vdf: skipped"}},
      {"a damaged manifest is skipped; the folder is still found",
       {{"$HOME/.steam/steam/steamapps/appmanifest_12110.acf", "\"AppState\" { \"installdir\" "},
        {"$HOME/.steam/steam/steamapps/common/Vice City/gta-vc.exe", ""}},
       {{kViceCity, "$HOME/.steam/steam/steamapps/common/Vice City", "gta-vc.exe", GameSource::steam}},
       {"appmanifest_12110.acf: skipped"}},
      {"an installdir that leaves the library is refused",
       {{"$HOME/.steam/steam/steamapps/appmanifest_12120.acf", manifest("12120", "../../../outside")},
        {"$HOME/outside/gta_sa.exe", ""}},
       {},
       {"installdir is not a folder name"}},
      {"Flatpak Steam alone",
       {{"$HOME/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/GTA III/GTA3.EXE", ""}},
       {{kGta3, "$HOME/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/GTA III", "GTA3.EXE",
         GameSource::steam}},
       {}},
      {"a library listing itself and a loop",
       {{"$HOME/.local/share/Steam/steamapps/libraryfolders.vdf",
         "\"libraryfolders\" { \"0\" { \"path\" \"$HOME/.local/share/Steam\" } \"1\" { \"path\" \"$ROOT/loop\" } }"},
        {"$ROOT/loop", "$ROOT/loop", true},
        {"$HOME/.local/share/Steam/steamapps/common/sa/gta-sa.exe", ""}},
       {{kSanAndreas, "$HOME/.local/share/Steam/steamapps/common/sa", "gta-sa.exe", GameSource::steam}},
       {}},
      {"a wine prefix whose drive_c is a loop", {{"$HOME/.wine/drive_c", "$HOME/.wine/drive_c", true}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MadeUpMachine machine;
    for (const Item& item : c.items) machine.add(item);
    // Each case gets a fresh machine, and no remembered folders are given.
    const GameDiscovery found = discover_games({machine.home(), {}});
    EXPECT_EQ(describe(found.games), describe(machine, c.games));
    // ASSERT stops the case before indexing when the counts differ.
    ASSERT_EQ(found.notes.size(), c.notes.size());
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_NE(found.notes[i].find(c.notes[i]), std::string::npos) << found.notes[i];
    }
  }
}

TEST(GameLibrary, UnreadableFoldersAreSkipped) {
  MadeUpMachine machine;
  machine.add({"$HOME/.wine/drive_c/Program Files/Rockstar Games/GTA Vice City/gta-vc.exe", ""});
  machine.add({"$HOME/.wine/drive_c/Program Files/GTA3/gta3.exe", ""});
  const fs::path locked = machine.home() / ".wine/drive_c/Program Files/Rockstar Games";
  // Removes all permissions on the Rockstar Games folder, so it cannot be listed.
  fs::permissions(locked, fs::perms::none);
  // Running as root reads it anyway; the rest of the machine is still found.
  const GameDiscovery found = discover_games({machine.home(), {}});
  // Permissions are restored before the ASSERT, which could return early and leave a folder
  // TempDir cannot remove.
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_FALSE(found.games.empty());
  // The GTA3 folder outside the locked one is still found, and it is last even when the locked
  // folder can be read.
  EXPECT_EQ(found.games.back().folder, machine.home() / ".wine/drive_c/Program Files/GTA3");
}

TEST(GameLibrary, GameInFolderGivesAnAbsoluteFolder) {
  MadeUpMachine machine;
  machine.add({"$HOME/games/sa/gta-sa.exe", ""});
  // The folder is given with a trailing separator, and the result must come back without one.
  const auto game = game_in_folder(machine.home() / "games" / "sa" / "", GameSource::given);
  ASSERT_TRUE(game.has_value());
  EXPECT_EQ(game->folder, machine.home() / "games" / "sa");
  EXPECT_EQ(game->executable, "gta-sa.exe");
  EXPECT_EQ(game->kind, kSanAndreas);
  // A folder that only holds game folders below it is not searched deeper.
  EXPECT_FALSE(game_in_folder(machine.home() / "games", GameSource::given).has_value());
  // The path of the executable itself is no game folder.
  EXPECT_FALSE(game_in_folder(machine.home() / "games" / "sa" / "gta-sa.exe", GameSource::given).has_value());
}

// ------------------------------------------------------------------ remembered games

TEST(RememberedGames, ReadsTheSettingsFileAsQSettingsWritesIt) {
  TempDir dir;
  const fs::path file = settings_file(dir.path());
  EXPECT_EQ(file, dir.path() / "torq" / "torq.ini");
  // A settings file that does not exist yet gives no last game.
  EXPECT_FALSE(read_remembered_games(file).last.has_value());
  fs::create_directories(file.parent_path());
  // CRLF line ends, a "last" in [General] that must be ignored, entry 9 absent although size is
  // 10, and entry 8 an @Invalid() value that is dropped. The quoted, escaped and "@@" values test
  // unquoting and unescaping.
  write_file_atomic(file, std::string_view("[General]\r\n"
                                           "last=/not/this/one\r\n"
                                           "\r\n"
                                           "[games]\r\n"
                                           "folders\\1\\path=/a b/c\r\n"
                                           "folders\\10\\path=/ten\r\n"
                                           "folders\\2\\path=@@odd\r\n"
                                           "folders\\3\\path=\"/x,y\"\r\n"
                                           "folders\\4\\path=/tab\\there\r\n"
                                           "folders\\5\\path=\" lead\"\r\n"
                                           "folders\\6\\path=/\xC3\xBC\r\n"
                                           "folders\\7\\path=/\\x44c\r\n"
                                           "folders\\8\\path=@Invalid()\r\n"
                                           "folders\\size=10\r\n"
                                           "last=\"/home/x/My \\\"Games\\\", a=b; c\\\\d  \"\r\n"));
  const RememberedGames games = read_remembered_games(file);
  EXPECT_EQ(games.last, fs::path("/home/x/My \"Games\", a=b; c\\d  "));
  // Entries come in numeric order, so 10 follows 8 even though "10" sorts before "2" as text.
  const std::vector<fs::path> expected = {"/a b/c", "@odd",      "/x,y",      "/tab\there",
                                          " lead",  "/\xC3\xBC", "/\xD1\x8C", "/ten"};
  EXPECT_EQ(games.folders, expected);
}

}  // namespace
}  // namespace torq
