// The pieces below the windows: the command line, the dialog helpers, the
// running-game probe and the two file associations.
#include <algorithm>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include "torq/app/options.h"
#include "torq/app/platform/dialogs.h"
#include "torq/app/platform/file_association.h"
#include "torq/app/platform/temp_folders.h"
#include "torq/app/platform/game_process.h"
#include "torq/app/tests/gui_test_support.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

// Splits on single spaces and drops empty pieces, so a test row can write a whole argument list as
// one string. There is no quoting, so no row can hold an argument that contains a space.
std::vector<std::string> words(const QString& line) {
  std::vector<std::string> out;
  for (const QString& w : line.split(' ', Qt::SkipEmptyParts)) out.push_back(w.toStdString());
  return out;
}

// Creates the parent folders first so fixtures can write deep paths in one call. The write itself
// goes through write_file_atomic.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  write_file_atomic(path, text);
}

// Turns the file's bytes into a string unchanged, so embedded NUL bytes, as in a cmdline file,
// survive the round trip.
std::string read_text(const fs::path& path) {
  const auto bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// A fake /proc entry: the command line and, optionally, the exe and cwd
// links.
void fake_process(const fs::path& proc, int pid, const std::vector<std::string>& argv, const std::string& exe = "",
                  const std::string& cwd = "") {
  // Each fake process is a folder named by its pid under the given root, following the /proc
  // layout the probe reads.
  const fs::path dir = proc / std::to_string(pid);
  std::string cmdline;
  // A NUL follows every argument, the last one included, matching how cmdline separates words. An
  // empty argv gives an empty file.
  for (const std::string& a : argv) cmdline += a + '\0';
  write_text(dir / "cmdline", cmdline);
  // A link is made only when its target is given, so a process can have a command line but no exe
  // or cwd link.
  if (!exe.empty()) fs::create_symlink(exe, dir / "exe");
  if (!cwd.empty()) fs::create_directory_symlink(cwd, dir / "cwd");
}

// A machine with San Andreas in a wine prefix (the current game), a copy
// of its executable in a backup folder and another San Andreas elsewhere.
struct GameMachine {
  // The whole machine lives under one temporary folder, which goes away together with the fixture.
  TempDir root{"torq-machine"};
  // The game folder sits under the prefix's drive_c, so Windows-style paths into it can be
  // resolved through the prefix.
  fs::path game = root.path() / "prefix/drive_c/Program Files/Rockstar Games/GTA San Andreas";
  fs::path exe = game / "gta_sa.exe";
  GameMachine() {
    // Every executable gets the same content, so the tests can tell them apart only by path.
    write_text(exe, "MZ");
    // A file with the game executable's name but in another folder, for cases that must not count
    // as the game.
    write_text(root.path() / "backups/gta_sa.exe", "MZ");
    write_text(root.path() / "other/drive_c/Games/SA/gta_sa.exe", "MZ");
    // A second executable inside the game folder, which must not match when the game executable is
    // the one watched.
    write_text(game / "gta3.exe", "MZ");
    // A drive of the prefix's own: E: is the Rockstar Games folder.
    fs::create_directories(root.path() / "prefix/dosdevices");
    // The e: link points at the game folder's parent, so a path on drive e: names files under that
    // parent.
    fs::create_directory_symlink(game.parent_path(), root.path() / "prefix/dosdevices/e:");
  }
  // "$G" the game folder, "$T" the root; "\\" in the text stays.
  std::string expand(std::string text) const {
    for (const auto& [word, value] : {std::pair<std::string, std::string>{"$G", game.string()},
                                      std::pair<std::string, std::string>{"$T", root.path().string()}}) {
      // Every occurrence is replaced, and the search resumes after the inserted value so that a
      // value containing the placeholder cannot loop. For example, "$T/backups/gta_sa.exe" becomes
      // the root path followed by "/backups/gta_sa.exe".
      for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + value.size()))
        text.replace(at, word.size(), value);
    }
    return text;
  }
};

// HKEY_CLASSES_ROOT as a map of key -> default value.
struct FakeRegistry : ClassesRegistry {
  // Keys are full backslash-joined paths such as "trqfile\\Shell\\Default". No tree is kept, so
  // nested keys are just entries that share a prefix.
  std::map<std::string, std::string> keys;
  // Counts change notifications, so tests can check how many associate and dissociate sent.
  int notifications = 0;
  // A missing key gives nullopt, which callers can tell apart from a key whose default value is
  // empty.
  std::optional<std::string> default_value(const std::string& key) override {
    const auto it = keys.find(key);
    if (it == keys.end()) return std::nullopt;
    return it->second;
  }
  // Creates or overwrites the one entry. No parent entries are created, matching the flat map.
  void set_default_value(const std::string& key, const std::string& value) override { keys[key] = value; }
  void delete_key(const std::string& key) override {
    for (auto it = keys.begin(); it != keys.end();) {
      // The key and everything below it go: an entry matches when it equals the name or starts
      // with the name plus a backslash. So deleting "trqfile" takes "trqfile\\Shell" but leaves
      // "trqfile2". The test rfind(..., 0) == 0 is a starts-with test.
      if (it->first == key || it->first.rfind(key + "\\", 0) == 0) {
        // erase returns the following iterator, which keeps the loop valid while entries are
        // removed.
        it = keys.erase(it);
      } else {
        ++it;
      }
    }
  }
  void notify_changed() override { ++notifications; }
};

}  // namespace

// Each private slot is one test. A slot with a _data twin runs once for each row that twin adds.
class PlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void commandLine_data();
  void commandLine();
  void commandLineErrors_data();
  void commandLineErrors();
  void dialogFilterAndTexts();
  void gameExecutableNames();
  void procProbeFindsRunningGames();
  void registryAssociation();
  void desktopExecArguments_data();
  void desktopExecArguments();
  void iniEditing();
  void xdgAssociationOnAndOff();
  void abandonedTempFoldersAreRemoved();
};

// In these columns "-" marks an unset environment value or no package, -1 marks no selected list
// or no position, and an invalid QSize means --size was not given.
void PlatformTest::commandLine_data() {
  QTest::addColumn<QString>("args");
  QTest::addColumn<QString>("env");  // "-" for unset
  QTest::addColumn<QString>("game");
  QTest::addColumn<QString>("package");  // "-" for none
  QTest::addColumn<QString>("screenshot");
  QTest::addColumn<int>("select_list");  // -1 none
  QTest::addColumn<QString>("select_name");
  QTest::addColumn<int>("select_position");  // -1 none
  QTest::addColumn<QSize>("size");

  // With no arguments and no environment value, the game folder falls back to the program folder
  // that commandLine passes to parse_options.
  QTest::newRow("nothing: the program's folder") << ""
                                                 << "-"
                                                 << "/opt/torq"
                                                 << "-"
                                                 << "" << -1 << "" << -1 << QSize();
  QTest::newRow("environment") << ""
                               << "/games/vc"
                               << "/games/vc"
                               << "-"
                               << "" << -1 << "" << -1 << QSize();
  QTest::newRow("--game wins over the environment") << "--game /games/sa"
                                                    << "/games/vc"
                                                    << "/games/sa"
                                                    << "-"
                                                    << "" << -1 << "" << -1 << QSize();
  QTest::newRow("package argument") << "/tmp/a.trq"
                                    << "-"
                                    << "/opt/torq"
                                    << "/tmp/a.trq"
                                    << "" << -1 << "" << -1 << QSize();
  // Only the first plain argument becomes the package. A second one neither replaces it nor causes
  // an error, and an option after them (--game /g) still applies.
  QTest::newRow("first plain argument only") << "/tmp/a.trq /tmp/b.trq --game /g"
                                             << "-"
                                             << "/g"
                                             << "/tmp/a.trq"
                                             << "" << -1 << "" << -1 << QSize();
  QTest::newRow("after -- a dash starts a file") << "-- -odd.trq"
                                                 << "-"
                                                 << "/opt/torq"
                                                 << "-odd.trq"
                                                 << "" << -1 << "" << -1 << QSize();
  QTest::newRow("screenshot") << "--screenshot /tmp/s.png"
                              << "-"
                              << "/opt/torq"
                              << "-"
                              << "/tmp/s.png" << -1 << "" << -1 << QSize();
  // The list name "weapons" maps to ListKind::weap. A selector that is not a number is taken as a
  // name, and the position stays unset.
  QTest::newRow("select by name and size")
      << "--screenshot s.png --select weapons colt45 --size 800x600"
      << "-"
      << "/opt/torq"
      << "-"
      << "s.png" << int(catalogue::ListKind::weap) << "colt45" << -1 << QSize(800, 600);
  // A numeric selector is a position, 0 being the first entry, and the name stays empty.
  QTest::newRow("select by position") << "--screenshot s.png --select peds 0"
                                      << "-"
                                      << "/opt/torq"
                                      << "-"
                                      << "s.png" << int(catalogue::ListKind::peds) << "" << 0 << QSize();
}

void PlatformTest::commandLine() {
  QFETCH(QString, args);
  QFETCH(QString, env);
  QFETCH(QString, game);
  QFETCH(QString, package);
  QFETCH(QString, screenshot);
  QFETCH(int, select_list);
  QFETCH(QString, select_name);
  QFETCH(int, select_position);
  QFETCH(QSize, size);
  // The "-" marker becomes an unset value, so the parse sees the variable as absent rather than
  // empty.
  const std::optional<std::string> env_game = env == "-" ? std::nullopt : std::optional(env.toStdString());
  // "/opt/torq" is the program folder used when neither --game nor the environment gives a game
  // folder.
  const StartOptions o = parse_options(words(args), env_game, "/opt/torq");
  QVERIFY(!o.help);
  QCOMPARE(QString::fromStdString(o.game_folder.string()), game);
  QCOMPARE(o.package.has_value(), package != "-");
  if (o.package) QCOMPARE(QString::fromStdString(*o.package), package);
  QCOMPARE(o.screenshot.has_value(), !screenshot.isEmpty());
  // Rows without a screenshot stop here, because selection and size exist only inside the
  // screenshot options.
  if (!o.screenshot) return;
  QCOMPARE(QString::fromStdString(o.screenshot->file.string()), screenshot);
  QCOMPARE(o.screenshot->select.has_value(), select_list >= 0);
  if (o.screenshot->select) {
    QCOMPARE(int(o.screenshot->select->list), select_list);
    QCOMPARE(QString::fromStdString(o.screenshot->select->name), select_name);
    // The position is optional, and value_or(-1) lets the -1 column stand for "no position".
    QCOMPARE(o.screenshot->select->position.value_or(-1), select_position);
  }
  // An absent --size leaves width and height at zero, so an invalid expected size is compared as
  // 0x0.
  QCOMPARE(QSize(o.screenshot->width, o.screenshot->height), size.isValid() ? size : QSize(0, 0));
}

// A row's message only has to appear somewhere in the error text, so rows give a telling fragment
// rather than the full message.
void PlatformTest::commandLineErrors_data() {
  QTest::addColumn<QString>("args");
  QTest::addColumn<QString>("message");
  QTest::newRow("unknown option") << "--fast"
                                  << "unknown option '--fast'";
  QTest::newRow("missing value") << "--game"
                                 << "--game needs a value";
  QTest::newRow("select without screenshot") << "--select cars landstal"
                                             << "only used with --screenshot";
  QTest::newRow("size without screenshot") << "--size 800x600"
                                           << "only used with --screenshot";
  QTest::newRow("details without screenshot") << "--details"
                                              << "--details is only used with --screenshot";
  QTest::newRow("bad list") << "--screenshot s.png --select boats x"
                            << "expected cars, weapons or peds";
  QTest::newRow("bad size") << "--screenshot s.png --size 800"
                            << "expected WIDTHxHEIGHT";
  // A zero dimension is rejected with the same message as a malformed size.
  QTest::newRow("zero size") << "--screenshot s.png --size 0x600"
                             << "expected WIDTHxHEIGHT";
}

void PlatformTest::commandLineErrors() {
  QFETCH(QString, args);
  QFETCH(QString, message);
  // parse_options must throw UsageError. Returning normally fails the row.
  try {
    parse_options(words(args), std::nullopt, "/opt/torq");
    QFAIL("no usage error");
  } catch (const UsageError& e) {
    // The thrown text is also the failure message, so a mismatch shows what was actually thrown.
    QVERIFY2(QString::fromStdString(e.what()).contains(message), e.what());
  }
  // These checks do not depend on the row, so they run again for every row of the table.
  QVERIFY(parse_options({"--help"}, std::nullopt, "/x").help);
  QVERIFY(parse_options({"--version"}, std::nullopt, "/x").version);
  // --details is accepted together with --screenshot and sets a flag in its options. Without
  // --details the flag is off.
  QVERIFY(parse_options(words("--screenshot s.png --details"), std::nullopt, "/x").screenshot->details);
  QVERIFY(!parse_options(words("--screenshot s.png"), std::nullopt, "/x").screenshot->details);
  QVERIFY(QString::fromStdString(help_text()).contains("--screenshot FILE.png"));
}

void PlatformTest::dialogFilterAndTexts() {
  // qt_name_filter turns a pipe-separated list of description and pattern pairs into Qt's syntax.
  // Each pair becomes "description (patterns)", and pairs are joined by ";;".
  QCOMPARE(qt_name_filter(QStringLiteral("Gearloft MOD|*.trq")), QStringLiteral("Gearloft MOD (*.trq)"));
  // A description that already ends in its own pattern in brackets is not given that pattern a
  // second time.
  QCOMPARE(qt_name_filter(QStringLiteral("DFF model (*.dff)|*.dff|All|*.*")),
           QStringLiteral("DFF model (*.dff);;All (*.*)"));
  // A description naming other patterns still gets its own shown.
  QCOMPARE(qt_name_filter(QStringLiteral("Model (*.dff)|*.txd")), QStringLiteral("Model (*.dff) (*.txd)"));
  // Semicolons between patterns become spaces inside the brackets.
  QCOMPARE(qt_name_filter(QStringLiteral("Images|*.bmp;*.png")), QStringLiteral("Images (*.bmp *.png)"));
  // display_text turns a lone CR, a CRLF and an LF each into one LF. Two CRs in a row therefore
  // stay two line breaks, as the next check shows.
  QCOMPARE(display_text(QStringLiteral("a\rb\r\nc\nd")), QStringLiteral("a\nb\nc\nd"));
  QCOMPARE(display_text(QStringLiteral("Installation summary:\r\rDone!")),
           QStringLiteral("Installation summary:\n\nDone!"));
}

void PlatformTest::gameExecutableNames() {
  const GameMachine machine;
  // A Windows path to the game written in other letter case. The case below expects it to match.
  const std::string windows_game = "C:\\PROGRAM FILES\\Rockstar Games\\GTA San Andreas\\GTA_SA.EXE";
  // The game's own host path written after Z: with backslashes, which the "proton" case expects to
  // match.
  std::string z_game = "Z:" + machine.game.string() + "/gta_sa.exe";
  std::replace(z_game.begin(), z_game.end(), '/', '\\');
  // A case gives a process's exe link, its argument words and its working folder, plus whether it
  // should count as running the watched executable.
  struct Case {
    const char* name;
    std::string exe;
    std::vector<std::string> words;
    std::string cwd;
    bool runs;
  };
  // The true cases name the watched file itself: as the exe link, as a host path, as a prefix
  // Windows path in any letter case, as a Z: path, through a drive link of the prefix, or as a
  // bare name with the working folder in the game folder. The false cases name other files or only
  // look like the name.
  const Case cases[] = {
      {"a shell only mentioning a copy of the executable",
       "/bin/sh",
       {"sh", "-c", "sleep 60", "x", machine.expand("$T/backups/gta_sa.exe")},
       "/",
       false},
      {"the name alone, working elsewhere",
       "/usr/bin/wine",
       {"wine", "gta_sa.exe"},
       machine.expand("$T/backups"),
       false},
      {"another San Andreas",
       "/usr/bin/wine",
       {"wine", machine.expand("$T/other/drive_c/Games/SA/gta_sa.exe")},
       "",
       false},
      {"another game's executable in the same folder",
       "/usr/bin/wine",
       {"wine", machine.expand("$G/gta3.exe")},
       "",
       false},
      {"a Windows path to another folder", "/usr/bin/wine", {"C:\\Games\\gta_sa.exe"}, "", false},
      {"a folder named like the game", "/usr/bin/ls", {"ls", machine.expand("$G/gta_sa.exe/")}, "", false},
      {"a longer name", "/usr/bin/x", {"x", machine.expand("$G/mygta_sa.exe")}, "", false},
      {"the executable itself", machine.exe.string(), {}, "", true},
      {"wine with the path of this system", "/usr/bin/wine64-preloader", {"wine", machine.exe.string()}, "", true},
      {"wine with the prefix's Windows path, other case",
       "/usr/bin/wine64-preloader",
       {windows_game, "-nointro"},
       "",
       true},
      {"proton with a Z: path", "/usr/bin/wine", {z_game}, "", true},
      {"a drive of the prefix", "/usr/bin/wine", {"e:\\gta san andreas\\gta_sa.exe"}, "", true},
      {"a drive the prefix does not have", "/usr/bin/wine", {"F:\\GTA San Andreas\\gta_sa.exe"}, "", false},
      {"the bare name in the game folder", "/usr/bin/wine", {"GTA_SA.exe"}, machine.game.string(), true},
  };
  for (const Case& c : cases) {
    // The ProcessView fields are, in order, exe, words and cwd. The case name serves as the
    // failure message.
    const ProcessView process{c.exe, c.words, c.cwd};
    QVERIFY2(runs_game_executable(process, machine.exe) == c.runs, c.name);
  }
  // An empty watched path never matches, even when the exe link is the game itself.
  QVERIFY(!runs_game_executable({machine.exe, {}, {}}, {}));
}

void PlatformTest::procProbeFindsRunningGames() {
  const GameMachine machine;
  TempDir proc("torq-proc");
  // An unrelated process with its own exe link.
  fake_process(proc.path(), 100, {"/usr/bin/bash"}, "/usr/bin/bash");
  // This process names the game folder in its arguments, not the executable. Most probes below are
  // given 200 as their own pid.
  fake_process(proc.path(), 200, {"/usr/bin/torq", "--game", machine.game.string()});
  // The false alarm players saw: a process that only names a game's
  // executable somewhere else.
  fake_process(proc.path(), 250, {"sh", "-c", "sleep 60", "x", machine.expand("$T/backups/gta_sa.exe")}, "/bin/sh",
               "/");
  // "self" is not a number, so it must be passed over even though its command line names the game
  // executable.
  write_text(proc.path() / "self" / "cmdline", machine.exe.string() + '\0');  // not a process folder
  // A plain file at the top level, like the non-process entries of /proc, which must also be
  // passed over.
  write_text(proc.path() / "meminfo", "x");
  // Nothing runs the game yet: the only mention of that executable's name is a shell argument
  // pointing at a copy elsewhere.
  QVERIFY(!ProcGameProbe(proc.path(), 200, machine.exe).game_running());

  // The game as started through a launcher: the exe link points to the launcher, the command line
  // gives a Windows path, and the working folder is the game folder.
  fake_process(proc.path(), 300, {"C:\\Program Files\\Rockstar Games\\GTA San Andreas\\gta_sa.exe"},
               "/usr/bin/wine64-preloader", machine.game.string());
  QVERIFY(ProcGameProbe(proc.path(), 200, machine.exe).game_running());
  // The program's own process is never the game.
  QVERIFY(!ProcGameProbe(proc.path(), 300, machine.exe).game_running());
  // Nothing watched, or another game watched: not running.
  QVERIFY(!ProcGameProbe(proc.path(), 200).game_running());
  // A probe built without a game watches nothing until watch_game is called. Each call replaces
  // the watched path, as the next two checks show.
  ProcGameProbe probe(proc.path(), 200);
  probe.watch_game(machine.expand("$T/other/drive_c/Games/SA/gta_sa.exe"));
  QVERIFY(!probe.game_running());
  probe.watch_game(machine.exe);
  QVERIFY(probe.game_running());

  TempDir proc2("torq-proc");
  // Here the exe link, not the command line, is the game executable.
  fake_process(proc2.path(), 400, {"wine64-preloader"}, machine.exe.string());
  // Pid 1 has no entry in this tree, so no entry is skipped as the probe's own.
  QVERIFY(ProcGameProbe(proc2.path(), 1, machine.exe).game_running());
  // A proc root that does not exist gives false rather than an error.
  QVERIFY(!ProcGameProbe(proc2.path() / "missing", 1, machine.exe).game_running());
}

void PlatformTest::registryAssociation() {
  FakeRegistry registry;
  // The association is tied to one program path. That path goes into the icon and command keys,
  // and is_associated compares against it.
  RegistryFileAssociation association(registry, "C:\\Games\\VC\\torq.exe");
  QVERIFY(!association.is_associated("trq"));

  association.associate("trq", "Gearloft MOD");
  // associate writes exactly six keys. The extension key maps to a class named by the extension
  // plus "file", and the bare extension key carries the description. The class holds the icon (the
  // program path with ",1"), a default verb and the open command, with %1 for the file.
  const std::map<std::string, std::string> expected = {
      {".trq", "trqfile"},
      {"trq", "Gearloft MOD"},
      {"trqfile\\DefaultIcon", "C:\\Games\\VC\\torq.exe,1"},
      {"trqfile\\Shell", "Default"},
      {"trqfile\\Shell\\Default", "Open"},
      {"trqfile\\Shell\\Default\\command", "C:\\Games\\VC\\torq.exe %1"},
  };
  // Whole-map equality, so no key beyond these six may be written.
  QVERIFY(registry.keys == expected);
  // All the writes together produce a single notification.
  QCOMPARE(registry.notifications, 1);
  QVERIFY(association.is_associated("trq"));
  // Another copy of the program is not this program.
  QVERIFY(!RegistryFileAssociation(registry, "D:\\other\\torq.exe").is_associated("trq"));

  association.dissociate("trq");
  // Dissociating sends exactly one more notification.
  QCOMPARE(registry.notifications, 2);
  // Unticking removes every key ticking added.
  QVERIFY(registry.keys.empty());
  QVERIFY(!association.is_associated("trq"));
}

// desktop_exec_argument writes one argument for an Exec line. Plain arguments stay bare, arguments
// with a blank or a special character are double-quoted, and a percent sign is doubled even
// without quotes.
void PlatformTest::desktopExecArguments_data() {
  QTest::addColumn<QString>("argument");
  QTest::addColumn<QString>("written");
  QTest::newRow("plain") << "/usr/bin/torq"
                         << "/usr/bin/torq";
  QTest::newRow("blank") << "/games/Vice City"
                         << "\"/games/Vice City\"";
  // The expected text is quoted, and the dollar sign and the inner quote are each preceded by two
  // backslashes: one escape for the command quoting, doubled again for the key value.
  QTest::newRow("dollar and quote") << "/g/$a\"b"
                                    << "\"/g/\\\\$a\\\\\"b\"";
  QTest::newRow("percent") << "/g/100%"
                           << "/g/100%%";
  // One backslash becomes four: it is doubled for the command quoting and doubled again for the
  // key value.
  QTest::newRow("backslash") << "/g/a\\b"
                             << "\"/g/a\\\\\\\\b\"";
}

void PlatformTest::desktopExecArguments() {
  QFETCH(QString, argument);
  QFETCH(QString, written);
  QCOMPARE(QString::fromStdString(desktop_exec_argument(argument.toStdString())), written);
}

void PlatformTest::iniEditing() {
  // A small mimeapps-style file: two sections, a blank separator line, and an existing value for
  // the key that is replaced later.
  const std::vector<std::string> lines = {
      "[Added Associations]",   "text/plain=gedit.desktop;", "",
      "[Default Applications]", "image/png=viewer.desktop",  "application/x-torq-package=old.desktop"};
  // ini_value searches only the named section, so the same key under another section is not found,
  // as the next check shows.
  QCOMPARE(ini_value(lines, "Default Applications", "image/png").value_or("-"), std::string("viewer.desktop"));
  QVERIFY(!ini_value(lines, "Added Associations", "image/png"));

  // Replacing keeps the line in place. The line count is unchanged, and lines in this section and
  // in others stay as they were.
  const auto replaced = ini_set(lines, "Default Applications", "application/x-torq-package", "torq-package.desktop");
  QCOMPARE(replaced.size(), lines.size());
  QCOMPARE(ini_value(replaced, "Default Applications", "application/x-torq-package").value_or("-"),
           std::string("torq-package.desktop"));
  QCOMPARE(replaced[1], lines[1]);
  QCOMPARE(replaced[4], lines[4]);

  // A nullopt value removes the key's line, leaving one line fewer.
  const auto removed = ini_set(replaced, "Default Applications", "application/x-torq-package", std::nullopt);
  QCOMPARE(removed.size(), lines.size() - 1);
  QVERIFY(!ini_value(removed, "Default Applications", "application/x-torq-package"));

  // A missing section is appended at the end after a blank line, with the key under it.
  const auto added = ini_set({"[Other]", "a=b"}, "Default Applications", "x", "y");
  QVERIFY(added == std::vector<std::string>({"[Other]", "a=b", "", "[Default Applications]", "x=y"}));
  // Added to the end of its section, not after the next one.
  const auto middle = ini_set({"[Default Applications]", "a=b", "[Other]", "c=d"}, "Default Applications", "x", "y");
  QVERIFY(middle == std::vector<std::string>({"[Default Applications]", "a=b", "x=y", "[Other]", "c=d"}));
}

void PlatformTest::xdgAssociationOnAndOff() {
  TempDir home("torq-xdg");
  // The XDG variables point into the temporary home, so every file written below stays inside it.
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home.path() / "data").string()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home.path() / "config").string()));
  // from_environment reads both variables, and the next two checks confirm the paths are taken as
  // given.
  const XdgFolders folders = XdgFolders::from_environment();
  QCOMPARE(folders.data_home, home.path() / "data");
  QCOMPARE(folders.config_home, home.path() / "config");
  // An existing default for another type, which both associate and dissociate must leave in place.
  write_text(folders.config_home / "mimeapps.list", "[Default Applications]\nimage/png=viewer.desktop\n");
  // The icon bytes are written as given and compared back unchanged.
  const std::string icon = "\x89PNG fake icon bytes";
  std::vector<std::string> tool_calls;
  const ToolRunner real_tools = run_tool_if_present();
  // The runner records each tool name and then hands the call to the real runner, so the calls can
  // be checked even where a tool is not installed.
  const ToolRunner tools = [&](const std::string& program, const std::vector<std::string>& args) {
    tool_calls.push_back(program);
    real_tools(program, args);
  };
  // The association's command is the program plus its arguments, including a game folder with a
  // blank. is_associated depends on this command, as the check with another game folder below
  // shows.
  XdgFileAssociation association(folders, {"/usr/bin/torq", "--game", "/games/Vice City"}, icon, tools);
  QVERIFY(!association.is_associated("trq"));

  association.associate("trq", "Gearloft MOD");
  QVERIFY(association.is_associated("trq"));
  // exec_line quotes the argument that has a blank and ends with %f, which stands for the opened
  // file.
  QCOMPARE(association.exec_line(), std::string("/usr/bin/torq --game \"/games/Vice City\" %f"));
  const std::string mime = read_text(association.mime_file());
  QVERIFY(mime.find("<mime-type type=\"application/x-torq-package\">") != std::string::npos);
  QVERIFY(mime.find("<glob pattern=\"*.trq\"/>") != std::string::npos);
  QVERIFY(mime.find("<comment>Gearloft MOD</comment>") != std::string::npos);
  QCOMPARE(read_text(association.icon_file()), icon);
  const auto desktop = read_lines(association.desktop_file());
  // The desktop entry lists the mime type followed by a semicolon.
  QCOMPARE(ini_value(desktop, "Desktop Entry", "MimeType").value_or("-"), std::string("application/x-torq-package;"));
  const auto mimeapps = read_lines(association.mimeapps_file());
  QCOMPARE(ini_value(mimeapps, "Default Applications", "application/x-torq-package").value_or("-"),
           std::string("torq-package.desktop"));
  QCOMPARE(ini_value(mimeapps, "Default Applications", "image/png").value_or("-"), std::string("viewer.desktop"));
  // associate must call the mime database tool at least once.
  QVERIFY(std::find(tool_calls.begin(), tool_calls.end(), "update-mime-database") != tool_calls.end());
  // The built database is checked only where the tool exists on this machine.
  if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
    // The tool built the user's mime database from our type.
    QVERIFY(read_text(folders.data_home / "mime" / "globs2").find("application/x-torq-package:*.trq") !=
            std::string::npos);
  }
  // The same program started for another game folder is not associated.
  QVERIFY(!XdgFileAssociation(folders, {"/usr/bin/torq", "--game", "/games/sa"}, icon, tools).is_associated("trq"));

  association.dissociate("trq");
  QVERIFY(!association.is_associated("trq"));
  // The mime definition file is deleted, and the package's default entry is removed while the
  // image/png default stays.
  QVERIFY(!fs::exists(association.mime_file()));
  QVERIFY(!ini_value(read_lines(association.mimeapps_file()), "Default Applications", "application/x-torq-package"));
  QCOMPARE(ini_value(read_lines(association.mimeapps_file()), "Default Applications", "image/png").value_or("-"),
           std::string("viewer.desktop"));
  // Unticking removes every file ticking added.
  QVERIFY(!fs::exists(association.desktop_file()));
  QVERIFY(!fs::exists(association.icon_file()));
  if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
    // Once the database is rebuilt after dissociation, it no longer contains the pattern.
    QVERIFY(read_text(folders.data_home / "mime" / "globs2").find("*.trq") == std::string::npos);
  }

  // Associated again after being removed.
  association.associate("trq", "Gearloft MOD");
  QVERIFY(association.is_associated("trq"));
  // Clears the variables so that later tests read the real environment.
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_CONFIG_HOME");
}

void PlatformTest::abandonedTempFoldersAreRemoved() {
  TempDir parent("torq-tmp");
  // Each fixture folder holds a subfolder and a file, so removal has to be recursive. An owner
  // file with the given text is added unless owner is empty.
  const auto folder = [&](const std::string& name, const std::string& owner) {
    const fs::path path = parent.path() / name;
    fs::create_directories(path / "torq-package-x");
    write_text(path / "STFU.BMP", "model");
    if (!owner.empty()) write_text(path / kOwnerFileName, owner);
    return path;
  };
  // Process 111 is gone, 222 runs.
  const ProcessAlive alive = [](long pid) { return pid == 222; };
  const fs::path killed = folder("torq-aaaaaa", "111");
  const fs::path running = folder("torq-bbbbbb", "222");
  const fs::path unowned = folder("torq-cccccc", "");
  // An owner that is not a number keeps the folder, just as a missing owner file does.
  const fs::path garbled = folder("torq-dddddd", "12ab");
  // The name lacks the given prefix, so this folder is not considered even though its owner is
  // dead.
  const fs::path other = folder("other-eeeeee", "111");
  // The caller's own folder is passed in and kept, although its recorded owner 111 counts as dead.
  const fs::path mine = folder("torq-ffffff", "111");
  // The return value is the count removed. Here only the folder owned by the dead 111 qualifies.
  QCOMPARE(remove_abandoned_temp_folders(parent.path(), "torq", mine, alive), 1);
  QVERIFY(!fs::exists(killed));
  for (const fs::path& kept : {running, unowned, garbled, other, mine}) QVERIFY2(fs::exists(kept), kept.c_str());

  // The real answer: this process runs; the claim names it.
  TempDir parent2("torq-tmp");
  // A folder with the prefix is created under parent2, and claim_temp_folder writes this process's
  // pid into its owner file.
  TempDir live("torq", parent2.path());
  claim_temp_folder(live.path());
  QCOMPARE(read_text(live.path() / kOwnerFileName), std::to_string(getpid()));
  QVERIFY(process_alive(getpid()));
  // Uses the real liveness check with an empty own folder. The live owner alone keeps the folder,
  // so nothing is removed.
  QCOMPARE(remove_abandoned_temp_folders(parent2.path(), "torq", fs::path()), 0);
  QVERIFY(fs::exists(live.path()));
}

TORQ_GUI_TEST_MAIN(PlatformTest)
#include "platform_test.moc"
