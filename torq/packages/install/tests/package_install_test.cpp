/*
 * Tests installing packages into a game folder and the car backups that go with it. Each test
 * builds one or more Game folders, each with its own Session and temporary folder, and writes
 * package files with package_bytes. It then calls install_package through Game::install or the
 * backup actions, with a ScriptedUi that supplies the answers and records what was shown. The
 * checks compare snapshots of the folder taken before and after, the files in CarBackups, the
 * messages and log lines, and whether any "torq-package-" entries are left in the temporary
 * folder. After a folder changes on disk, tests call Session::reload before they select a model
 * again.
 */
#include "torq/packages/install/package_install.h"

#include <gtest/gtest.h>

#include "torq/packages/compression.h"
#include "torq/packages/install/backups.h"
#include "torq/packages/install/names.h"
#include "torq/packages/install/session.h"
#include "torq/packages/install/tests/install_fixture.h"
#include "torq/packages/install/tests/scripted_ui.h"
#include "torq/testsupport/demo_models.h"

namespace torq::install {
namespace {

using namespace torq::install::testing;
namespace ts = torq::testsupport;
using catalogue::ListKind;
using Status = PackageInstallResult::Status;

// Reads only the entries directly inside data, keyed by their full path string, so tests that
// delete the archive or watch the text files mid-install can still compare the data files.
std::map<std::string, Bytes> snapshot_data(const fs::path& game) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::directory_iterator(game / "data")) files[e.path().string()] = read_file(e.path());
  return files;
}

// A game folder at root/name written for the given kind, plus a sibling name-temp folder that its
// session uses for extraction. The session is optional so that it is built in the constructor
// body, after both folders exist on disk.
struct Game {
  fs::path dir;
  fs::path temp;
  std::optional<Session> session;
  Game(const fs::path& root, const std::string& name, int kind) : dir(root / name), temp(root / (name + "-temp")) {
    ts::write_game_folder(dir, kind);
    fs::create_directories(temp);
    session.emplace(GameFolder(dir), temp);
    // Loads the folder's lists into the session state, so a model can be selected straight away.
    session->reload();
  }
  // Installs through the session's own state, writer and installer, so later checks and later
  // installs see the fields and output this install left on that installer.
  PackageInstallResult install(const fs::path& package, ScriptedUi& ui, const ProgressSink& sink = {}) {
    return install_package(session->state, session->writer(), session->installer, ui, package, sink);
  }
  // The CarBackups/Backup_<name>.trq layout, which the Backups.PathRule test also checks against
  // backup_path.
  fs::path backup(const std::string& name) const { return dir / "CarBackups" / ("Backup_" + name + ".trq"); }
  // True when no entry whose name starts with "torq-package-" remains; other entries in the
  // temporary folder are ignored. rfind with position 0 is a prefix test.
  bool temp_is_empty() const {
    for (const auto& e : fs::directory_iterator(temp)) {
      if (e.path().filename().string().rfind("torq-package-", 0) == 0) return false;
    }
    return true;
  }
};

// Text records are added first, then file records, each in the order given; kind and game take tag
// values such as kCARM and kGTVC.
Bytes package_bytes(std::uint32_t kind, std::uint32_t game,
                    const std::vector<std::pair<std::uint32_t, std::string>>& texts,
                    const std::vector<std::pair<std::uint32_t, Bytes>>& files = {}) {
  Package p;
  p.kind = kind;
  p.game = game;
  for (const auto& [tag, text] : texts) p.add_text(tag, text);
  for (const auto& [tag, bytes] : files) p.add(tag, bytes);
  return write_package(p);
}

// The MODL record of a backup file (empty when it has none).
Bytes backup_model(const fs::path& file) {
  // The first MODL record wins. An empty MODL record also yields empty bytes, so callers cannot
  // tell it apart from a missing one.
  for (const PackageRecord& r : read_package_file(file).records)
    if (r.tag == tags::kMODL) return r.bytes;
  return {};
}

// Any kind other than kGta3 or kViceCity gets the San Andreas id.
int kind_id(int kind) {
  return kind == kGta3       ? ts::demo::kLandstalIdIII
         : kind == kViceCity ? ts::demo::kLandstalIdVC
                             : ts::demo::kLandstalIdSA;
}

// A modified landstal in folder `a` (new model, textures and lines),
// packaged, installed into a fresh folder `b`, then b's backup restored:
// b is byte for byte what it was.
TEST(PackageInstall, RoundTripThroughPackageAndBackup) {
  for (int kind : {kGta3, kViceCity, kSanAndreas}) {
    SCOPED_TRACE(kind);
    TempDir tmp("torq-roundtrip");
    // Two independent folders of the same kind: a is changed and packaged, and b's snapshot is
    // what the final restore must reproduce.
    Game a(tmp.path(), "a", kind);
    Game b(tmp.path(), "b", kind);
    const auto original = snapshot(b.dir);

    // Change landstal in a.
    Installer manual;
    const std::string id = std::to_string(kind_id(kind));
    manual.fields.ideline = id + ", landstal, landstal, car, LANDSTAL, LANDSTA, null, richer, 10, 7, 0, -1, 0.9";
    manual.fields.cfgline = "LANDSTAL 2500.0 1.0 2.0 3.0 4.0 # tuned";
    manual.fields.colorline = "landstal,1,1, 2,2";
    write_bytes(tmp.path() / "landstal.dff", small_dff(some_bytes(5000, 7)));
    write_bytes(tmp.path() / "landstal.txd", small_txd(9000, 9));
    write_bytes(tmp.path() / "landstal.col", col_record("landstal", 64, 0x5A));
    manual.fields.filedff = (tmp.path() / "landstal.dff").string();
    manual.fields.filetxd = (tmp.path() / "landstal.txd").string();
    manual.fields.filecol = (tmp.path() / "landstal.col").string();
    ASSERT_TRUE(manual.install(GameFolder(a.dir)).succeeded());
    a.session->reload();

    ScriptedUi ui;
    ui.typed_description = "Tuned landstal";
    // The answer has no extension; the install below reads tuned.trq from the same place.
    ui.save_answer = tmp.path() / "tuned";
    ASSERT_TRUE(a.session->select_model(ListKind::cars, "landstal"));
    ASSERT_EQ(create_package(a.session->state, a.session->writer(), ui).status, CreateResult::Status::written);

    // Select another car in b: the backup must still hold landstal.
    ASSERT_TRUE(b.session->select_model(ListKind::cars, "cheetah"));
    // With cheetah selected, any landstal backup must come from the package's IDE line, not from
    // the selection.
    const auto result = b.install(tmp.path() / "tuned.trq", ui);
    ASSERT_EQ(result.status, Status::installed) << result.message;
    // The typed description "Tuned landstal" is shown back with "\r\n" at its end, read-only,
    // under the install caption.
    EXPECT_EQ(ui.last_shown, "Tuned landstal\r\n");
    EXPECT_EQ(ui.last_caption, "Install mod");
    EXPECT_TRUE(ui.last_read_only);
    EXPECT_TRUE(result.backup_written);
    EXPECT_EQ(result.summary.rfind("Installation summary:\r\r", 0), 0u);
    EXPECT_EQ(ui.messages.back(), result.summary);
    EXPECT_EQ(result.log.back(), "Done!");
    EXPECT_TRUE(b.temp_is_empty());
    // After the install the session installer holds no output and default fields, so a later
    // manual install does not inherit the package's lines.
    EXPECT_TRUE(b.session->installer.output.empty());
    EXPECT_EQ(b.session->installer.fields, InstallerFields{});

    // b now holds a's landstal.
    EXPECT_EQ(entry_bytes(b.dir, "landstal.dff"), entry_bytes(a.dir, "landstal.dff"));
    EXPECT_EQ(entry_bytes(b.dir, "landstal.txd"), entry_bytes(a.dir, "landstal.txd"));
    EXPECT_EQ(read_file(b.dir / "data" / "handling.cfg"), read_file(a.dir / "data" / "handling.cfg"));
    EXPECT_EQ(read_file(b.dir / "data" / "carcols.dat"), read_file(a.dir / "data" / "carcols.dat"));
    // b's entries now equal a's, and the whole folder differs from its starting snapshot.
    EXPECT_NE(snapshot(b.dir), original);

    // The backup is named after landstal and holds b's original IDE line for it.
    const Package backup = read_package_file(b.backup("landstal"));
    EXPECT_NE(backup.text(tags::kIDEL).find("landstal"), std::string::npos);

    // Restore through the menu action.
    b.session->reload();
    ASSERT_TRUE(b.session->select_model(ListKind::cars, "landstal"));
    EXPECT_TRUE(backup_menu_state(b.session->state, b.session->game).restore_enabled);
    const auto restored = restore_backup(b.session->state, b.session->writer(), b.session->installer, ui);
    ASSERT_EQ(restored.status, Status::installed) << restored.message;
    // A restore writes no backup of its own, and the backup file it used stays in place.
    EXPECT_FALSE(restored.backup_written);
    EXPECT_EQ(ui.last_shown.rfind("This backup was automaticly created at: ", 0), 0u);
    EXPECT_EQ(snapshot(b.dir), original);
    EXPECT_TRUE(fs::exists(b.backup("landstal")));
  }
}

TEST(PackageInstall, RefusesOtherKindsAndGamesWithoutChanges) {
  TempDir tmp("torq-refuse");
  struct Case {
    int game_kind;
    std::uint32_t kind;
    std::uint32_t game;
    Status status;
    const char* message;
  };
  // Each case pairs the folder's game kind with a package kind tag and game tag, and gives the one
  // message the user must see.
  const Case cases[] = {
      {kViceCity, tags::kGTSA, tags::kGTSA, Status::refused, kNotCarOrWeaponMessage},
      {kViceCity, tags::kCARM, tags::kGTSA, Status::refused, kNotForSanAndreasMessage},
      {kGta3, tags::kCARM, tags::kGTSA, Status::refused, kNotForSanAndreasMessage},
      {kSanAndreas, tags::kWMOD, tags::kGTVC, Status::refused, kNotForViceCityMessage},
  };
  // n gives each case its own folder (g0, g1, ...), so one case's result cannot hide another's;
  // the package file p.trq is simply overwritten.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Game g(tmp.path(), "g" + std::to_string(n++), c.game_kind);
    const auto before = snapshot(g.dir);
    const fs::path file = tmp.path() / "p.trq";
    write_bytes(file, package_bytes(c.kind, c.game, {{tags::kIDEL, "130, landstal, landstal"}}));
    ScriptedUi ui;
    const auto result = g.install(file, ui);
    EXPECT_EQ(result.status, c.status);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], c.message);
    // No prompt is shown and neither the folder nor a CarBackups folder changes: refusal comes
    // before any question or write.
    EXPECT_EQ(ui.textinput_calls, 0);
    EXPECT_EQ(snapshot(g.dir), before);
    EXPECT_FALSE(fs::exists(g.dir / "CarBackups"));
  }

  // Not a package at all: zlib's message, nothing changed.
  Game g(tmp.path(), "z", kViceCity);
  const auto before = snapshot(g.dir);
  // A short byte string that is no valid package; only a non-empty message and an untouched folder
  // are required.
  write_bytes(tmp.path() / "junk.trq", Bytes{10, 0, 0, 0, 1, 2, 3, 4, 5, 6});
  ScriptedUi ui;
  const auto result = g.install(tmp.path() / "junk.trq", ui);
  EXPECT_EQ(result.status, Status::unreadable);
  EXPECT_FALSE(result.message.empty());
  EXPECT_EQ(snapshot(g.dir), before);
}

// Calls install_package directly with a WriterContext whose temporary folder is a plain file.
// Extraction fails, the message names that path and is the last one shown, and no backup exists,
// which shows that extraction runs before the backup step.
TEST(PackageInstall, ATemporaryFolderThatTakesNoFilesIsReportedAsSuchWithoutChanges) {
  TempDir tmp("torq-extract");
  Game g(tmp.path(), "g", kViceCity);
  const auto before = snapshot(g.dir);
  write_bytes(tmp.path() / "p.trq", package_bytes(tags::kCARM, tags::kGTVC, {{tags::kIDEL, "130, landstal, landstal"}},
                                                  {{tags::kMODL, small_dff(some_bytes(100, 1))}}));
  // A file where the temporary folder should be: nothing can be made in it.
  const fs::path not_a_folder = tmp.path() / "temp-file";
  write_bytes(not_a_folder, Bytes{1});
  ScriptedUi ui;
  const auto result = install_package(g.session->state, WriterContext{GameFolder(g.dir), not_a_folder},
                                      g.session->installer, ui, tmp.path() / "p.trq");
  EXPECT_EQ(result.status, Status::extract_failed);
  EXPECT_NE(result.message.find(not_a_folder.string()), std::string::npos) << result.message;
  EXPECT_EQ(ui.messages.back(), result.message);
  EXPECT_EQ(ui.textinput_calls, 0);
  EXPECT_EQ(snapshot(g.dir), before);
  EXPECT_FALSE(fs::exists(g.backup("landstal")));
}

// A package tagged GTA3 that carries only a colour line installs into Vice City and San Andreas
// folders; p.trq is rewritten on each pass.
TEST(PackageInstall, GtaThreePackageInstallsAnywhere) {
  TempDir tmp("torq-gta3");
  for (int kind : {kViceCity, kSanAndreas}) {
    Game g(tmp.path(), "g" + std::to_string(kind), kind);
    write_bytes(tmp.path() / "p.trq", package_bytes(tags::kCARM, tags::kGTA3, {{tags::kCOLR, "landstal,7,7"}}));
    ScriptedUi ui;
    EXPECT_EQ(g.install(tmp.path() / "p.trq", ui).status, Status::installed);
  }
}

// The package carries a TEXT record, a model and a collision record; declining at the shown text
// must leave no folder change and no backup, and it must still clear the extracted files and reset
// the installer fields.
TEST(PackageInstall, CancelInstallsNothingAndRemovesExtractedFiles) {
  TempDir tmp("torq-cancel");
  Game g(tmp.path(), "g", kViceCity);
  const auto before = snapshot(g.dir);
  write_bytes(
      tmp.path() / "p.trq",
      package_bytes(tags::kCARM, tags::kGTVC, {{tags::kIDEL, "130, landstal, landstal"}, {tags::kTEXT, "hello\r\n"}},
                    {{tags::kMODL, small_dff(some_bytes(100, 1))}, {tags::kCOLL, col_record("landstal", 20, 1)}}));
  ScriptedUi ui;
  ui.confirm = false;
  const auto result = g.install(tmp.path() / "p.trq", ui);
  EXPECT_EQ(result.status, Status::cancelled);
  EXPECT_EQ(ui.last_shown, "hello\r\n");
  EXPECT_EQ(snapshot(g.dir), before);
  EXPECT_FALSE(fs::exists(g.backup("landstal")));
  EXPECT_TRUE(g.temp_is_empty());
  EXPECT_EQ(g.session->installer.fields, InstallerFields{});
}

TEST(PackageInstall, HostileNamesAreRefusedBeforeAnythingIsWritten) {
  TempDir tmp("torq-hostile");
  Game g(tmp.path(), "g", kViceCity);
  const auto before = snapshot(g.dir);
  // Parent references, both separator kinds, a drive prefix, a DEL character and a ".." inside a
  // name: every one must be refused.
  const std::string names[] = {"../../escape", "..", "sub/dir", "sub\\dir", "C:evil", "bad\x7Fname", "a..b"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Each name is tried once as the model name and once as the texture name, the second and third
    // IDE fields.
    for (const std::string& ide : {"130, " + name + ", landstal", "130, landstal, " + name}) {
      // The package carries a model, textures and a collision record, so every file would be
      // extracted under those names if a name got through.
      write_bytes(tmp.path() / "p.trq", package_bytes(tags::kCARM, tags::kGTVC, {{tags::kIDEL, ide}},
                                                      {{tags::kMODL, small_dff(some_bytes(100, 1))},
                                                       {tags::kTEXD, small_txd(100, 2)},
                                                       {tags::kCOLL, col_record("x", 20, 1)}}));
      ScriptedUi ui;
      const auto result = g.install(tmp.path() / "p.trq", ui);
      EXPECT_EQ(result.status, Status::refused);
      ASSERT_EQ(ui.messages.size(), 1u);
      // Exactly one message, saying the name cannot be a file name, and no text prompt.
      EXPECT_NE(ui.messages[0].find("cannot be used as a file name"), std::string::npos);
      EXPECT_EQ(ui.textinput_calls, 0);
    }
  }
  EXPECT_EQ(snapshot(g.dir), before);
  EXPECT_FALSE(fs::exists(g.dir / "CarBackups"));
  // Nothing was written anywhere near the game or temporary folders.
  for (const auto& e : fs::recursive_directory_iterator(tmp.path())) {
    const std::string n = e.path().filename().string();
    EXPECT_EQ(n.find("escape"), std::string::npos) << e.path();
    EXPECT_EQ(n.find("evil"), std::string::npos) << e.path();
  }
  EXPECT_TRUE(g.temp_is_empty());
}

TEST(PackageInstall, BackupHoldsTheReplacedModelOrIsSkippedWhenTheGameHasNone) {
  TempDir tmp("torq-backup");
  Game g(tmp.path(), "g", kViceCity);
  ASSERT_TRUE(g.session->select_model(ListKind::cars, "cheetah"));
  // The game's own tab-separated IDE line for model 130; the backup must keep it exactly as the
  // game has it.
  const std::string landstal_line =
      "130,\tlandstal,\tlandstal,\tcar,\tLANDSTAL,\tLANDSTA,\tnull,\tricher,\t10,\t7,\t0,\t251,\t0.8";
  // Package names model 130 "mycar": the backup is named after mycar and
  // holds the game's model 130 (landstal), not the selected cheetah.
  write_bytes(tmp.path() / "p.trq", package_bytes(tags::kCARM, tags::kGTVC,
                                                  {{tags::kIDEL, "130, mycar, mycar"}, {tags::kCOLR, "mycar,1,2"}}));
  ScriptedUi ui;
  auto result = g.install(tmp.path() / "p.trq", ui);
  ASSERT_EQ(result.status, Status::installed) << result.message;
  // The backup file takes the package's name mycar, while its IDE text and model come from the
  // game's landstal.
  const Package backup = read_package_file(g.backup("mycar"));
  EXPECT_EQ(backup.text(tags::kIDEL), landstal_line);
  EXPECT_EQ(backup.last(tags::kMODL)->bytes, entry_bytes(g.dir, "landstal.dff"));
  const Bytes first_backup = read_file(g.backup("mycar"));

  // A second installation keeps the first backup.
  result = g.install(tmp.path() / "p.trq", ui);
  EXPECT_FALSE(result.backup_written);
  EXPECT_EQ(read_file(g.backup("mycar")), first_backup);

  // An unknown model number falls back to the model name.
  write_bytes(tmp.path() / "c.trq", package_bytes(tags::kCARM, tags::kGTVC, {{tags::kIDEL, "777, Cheetah, cheetah"}}));
  // Model 777 is not in the game, but "Cheetah" matches the game's cheetah despite the capital
  // letter. The file takes the package's spelling and holds the game's line for model 145.
  result = g.install(tmp.path() / "c.trq", ui);
  EXPECT_EQ(result.status, Status::installed);
  EXPECT_EQ(read_package_file(g.backup("Cheetah")).text(tags::kIDEL).substr(0, 12), "145,\tcheetah");

  // A model the game does not have: no backup, and the log says so.
  write_bytes(tmp.path() / "q.trq", package_bytes(tags::kCARM, tags::kGTVC, {{tags::kIDEL, "999, ghost, ghost"}}));
  // Model 999 and the name ghost match nothing, yet the install still runs. The note stands first
  // in the log and also appears in the summary.
  result = g.install(tmp.path() / "q.trq", ui);
  EXPECT_EQ(result.status, Status::installed);
  EXPECT_FALSE(fs::exists(g.backup("ghost")));
  ASSERT_FALSE(result.log.empty());
  EXPECT_NE(result.log[0].find("No backup written"), std::string::npos);
  EXPECT_NE(result.summary.find("No backup written"), std::string::npos);
}

TEST(PackageInstall, SinkReceivesTheLogAndStepsWhileThePackageInstalls) {
  TempDir tmp("torq-sink");
  Game g(tmp.path(), "g", kViceCity);
  // Model 999 is not in the game: the backup step writes a note line.
  write_bytes(tmp.path() / "p.trq", package_bytes(tags::kCARM, tags::kGTVC,
                                                  {{tags::kIDEL, "999, ghost, ghost"}, {tags::kCOLR, "ghost,1,2"}}));
  const auto before = snapshot_data(g.dir);
  std::vector<std::string> lines;
  std::vector<std::string> steps;
  // One entry per step: whether every data file still equals the snapshot taken before the
  // install.
  std::vector<bool> data_unchanged;  // at each step: the data files as before
  ProgressSink sink;
  sink.on_line = [&](const std::string& line) { lines.push_back(line); };
  // Each step is recorded as "operation:step done/total".
  sink.on_step = [&](const ProgressStep& s) {
    steps.push_back(std::string(s.operation) + ":" + std::string(s.step) + " " + std::to_string(s.done) + "/" +
                    std::to_string(s.total));
    data_unchanged.push_back(snapshot_data(g.dir) == before);
    // The installer's lines come only once the installer runs.
    if (s.step == "install" && s.operation == "package") {
      EXPECT_EQ(lines.size(), 1u);
    }
  };
  ScriptedUi ui;
  const auto result = g.install(tmp.path() / "p.trq", ui, sink);
  ASSERT_EQ(result.status, Status::installed) << result.message;
  EXPECT_EQ(lines, result.log);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("No backup written"), std::string::npos);
  EXPECT_EQ(lines[1], "installing...");
  // Four package steps, with the installer's six ide-to-done steps nested inside package step 3/4,
  // then package done 4/4.
  const std::vector<std::string> expected = {"package:read 0/4",      "package:extract 1/4", "package:backup 2/4",
                                             "package:install 3/4",   "install:ide 0/6",     "install:handling 1/6",
                                             "install:colours 2/6",   "install:model 3/6",   "install:textures 4/6",
                                             "install:collision 5/6", "install:done 6/6",    "package:done 4/4"};
  EXPECT_EQ(steps, expected);
  // carcols.dat changes at the colours step, so the steps before it saw the
  // old files and the ones after it the new.
  const std::vector<bool> unchanged = {true, true, true, true, true, true, true, false, false, false, false, false};
  EXPECT_EQ(data_unchanged, unchanged);
}

// An empty IDEL text in a GTA3 folder: the IDE step is skipped and neither the model nor the
// textures find an original entry to replace.
TEST(PackageInstall, EmptyIdeRecordFindsNoEntries) {
  TempDir tmp("torq-empty");
  Game g(tmp.path(), "g", kGta3);
  const auto before_entries = entry_bytes(g.dir, "landstal.dff");
  write_bytes(tmp.path() / "p.trq",
              package_bytes(tags::kCARM, tags::kGTA3, {{tags::kIDEL, ""}},
                            {{tags::kMODL, small_dff(some_bytes(64, 1))}, {tags::kTEXD, small_txd(64, 2)}}));
  ScriptedUi ui;
  const auto result = g.install(tmp.path() / "p.trq", ui);
  // A model that replaces nothing leaves the installation incomplete;
  // nothing was written, so nothing is rolled back.
  ASSERT_EQ(result.status, Status::failed);
  const auto& log = result.log;
  EXPECT_EQ(log.back(), logtext::kNotDone);
  EXPECT_NE(std::find(log.begin(), log.end(), "No IDE definition, skipped..."), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Can't find original DFF to replace!"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Can't find original TXD to replace!"), log.end());
  EXPECT_EQ(entry_bytes(g.dir, "landstal.dff"), before_entries);
}

TEST(PackageInstall, FailedReplacementIsInTheSummaryWithoutDone) {
  TempDir tmp("torq-fail");
  Game g(tmp.path(), "g", kViceCity);
  write_bytes(tmp.path() / "p.trq", package_bytes(tags::kCARM, tags::kGTVC, {{tags::kIDEL, "130, landstal, landstal"}},
                                                  {{tags::kMODL, small_dff(some_bytes(64, 1))}}));
  // With the archive gone, the backup step cannot read the model, so the install stops at
  // backup_failed and writes neither a backup nor any data file.
  fs::remove(g.dir / "models" / "gta3.img");
  const auto before = snapshot_data(g.dir);
  ScriptedUi ui;
  // The backup cannot read the model: nothing is installed.
  auto result = g.install(tmp.path() / "p.trq", ui);
  EXPECT_EQ(result.status, Status::backup_failed);
  EXPECT_FALSE(fs::exists(g.backup("landstal")));
  EXPECT_EQ(snapshot_data(g.dir), before);

  // With the backup there already, the broken archive is first met by the
  // replacement.
  ensure_backup_folder(g.session->game);
  // A one-byte non-package file stands as the existing backup and is kept, as the hollow-backup
  // test shows. The install therefore goes past the backup step and fails at the replacement.
  write_bytes(g.backup("landstal"), Bytes{1});
  result = g.install(tmp.path() / "p.trq", ui);
  EXPECT_EQ(result.status, Status::failed);
  // The summary carries an error marker and no "Done!", and the temporary folder is still emptied.
  EXPECT_NE(result.summary.find(" >> Error: "), std::string::npos);
  EXPECT_EQ(result.summary.find("Done!"), std::string::npos);
  EXPECT_TRUE(g.temp_is_empty());
}

TEST(PackageInstall, RefusedFileRollsBackButTheBackupStays) {
  TempDir tmp("torq-refused");
  Game g(tmp.path(), "g", kSanAndreas);
  // The TEXD record is raw bytes, not a texture dictionary, so the installer refuses it after the
  // backup has been written.
  write_bytes(
      tmp.path() / "p.trq",
      package_bytes(tags::kCARM, tags::kGTSA, {{tags::kIDEL, "400, landstal, landstal"}, {tags::kCOLR, "landstal,5,5"}},
                    {{tags::kMODL, small_dff(some_bytes(64, 1))}, {tags::kTEXD, some_bytes(600, 2)}}));
  const auto before = snapshot(g.dir);
  ScriptedUi ui;
  const auto result = g.install(tmp.path() / "p.trq", ui);
  EXPECT_EQ(result.status, Status::failed);
  EXPECT_NE(result.summary.find("landstal.txd is not a texture dictionary that can be installed"), std::string::npos)
      << result.summary;
  EXPECT_EQ(result.log.back(), logtext::kNotDone);
  // The whole folder is rolled back to its snapshot, but the backup stays and holds the unchanged
  // model, which after rollback equals the current entry.
  EXPECT_TRUE(snapshot(g.dir) == before);
  EXPECT_TRUE(result.backup_written);
  EXPECT_EQ(backup_model(g.backup("landstal")), entry_bytes(g.dir, "landstal.dff"));
}

TEST(Backups, MenuRuleCreateAndRestore) {
  TempDir tmp("torq-menu");
  Game g(tmp.path(), "g", kSanAndreas);
  auto& state = g.session->state;
  ASSERT_TRUE(g.session->select_model(ListKind::cars, "landstal"));
  // Before any backup exists, create is enabled and restore is disabled.
  auto menu = backup_menu_state(state, g.session->game);
  EXPECT_TRUE(menu.create_enabled);
  EXPECT_FALSE(menu.restore_enabled);

  ScriptedUi ui;
  // Restore without a backup shows one message and changes nothing.
  auto restore = restore_backup(state, g.session->writer(), g.session->installer, ui);
  EXPECT_EQ(restore.status, Status::no_backup);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"This car has no backup."});

  auto created = create_backup(state, g.session->writer());
  EXPECT_EQ(created.status, BackupResult::Status::created);
  EXPECT_EQ(created.path, g.backup("landstal"));
  // After a backup is created the flags swap, and a second create reports exists and leaves the
  // file's bytes alone.
  menu = backup_menu_state(state, g.session->game);
  EXPECT_FALSE(menu.create_enabled);
  EXPECT_TRUE(menu.restore_enabled);
  const Bytes kept = read_file(created.path);
  EXPECT_EQ(create_backup(state, g.session->writer()).status, BackupResult::Status::exists);
  EXPECT_EQ(read_file(created.path), kept);

  // With the pedestrian list showing the backup actions do nothing.
  state.selection.shown_list = catalogue::ListKind::peds;
  EXPECT_EQ(create_backup(state, g.session->writer()).status, BackupResult::Status::not_showing);
  EXPECT_EQ(restore_backup(state, g.session->writer(), g.session->installer, ui).status, Status::not_showing);
}

TEST(Backups, PathRuleAndExclusiveCreateInTheBackupFolder) {
  TempDir tmp("torq-path");
  // A bare temporary folder serves as the game folder: only path building and file creation are
  // exercised.
  const GameFolder game(tmp.path());
  EXPECT_EQ(backup_path(game, "LandStal"), tmp.path() / "CarBackups" / "Backup_LandStal.trq");
  // An empty name still gives a path, Backup_.trq; a name with a parent reference throws.
  EXPECT_EQ(backup_path(game, ""), tmp.path() / "CarBackups" / "Backup_.trq");
  EXPECT_THROW(backup_path(game, "../x"), UnsafeNameError);
  ensure_backup_folder(game);
  const fs::path file = backup_path(game, "a");
  // The first exclusive create succeeds. The second returns false and keeps the first bytes, and
  // the folder holds exactly that one entry afterwards.
  EXPECT_TRUE(create_file_exclusive(file, Bytes{1, 2, 3}));
  EXPECT_FALSE(create_file_exclusive(file, Bytes{4}));
  EXPECT_EQ(read_file(file), (Bytes{1, 2, 3}));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(Backups, OnlyWholeBackupsAreWrittenAndOnlyAHollowOneIsReplaced) {
  TempDir tmp("torq-whole");
  {
    SCOPED_TRACE("archive missing");
    Game g(tmp.path(), "missing", kSanAndreas);
    fs::remove(g.dir / "models" / "gta3.img");
    g.session->reload();
    ASSERT_TRUE(g.session->select_model(ListKind::cars, "landstal"));
    ScriptedUi ui;
    // With the archive missing, the backup would lack the model, so it is not written and the
    // CarBackups folder is not even created.
    const BackupResult result = create_backup(g.session->state, g.session->writer());
    EXPECT_EQ(result.status, BackupResult::Status::not_written);
    EXPECT_NE(result.message.find("Backup_landstal.trq was not written: it would not hold the model"),
              std::string::npos)
        << result.message;
    EXPECT_FALSE(fs::exists(g.dir / "CarBackups"));
  }
  Game g(tmp.path(), "g", kSanAndreas);
  ASSERT_TRUE(g.session->select_model(ListKind::cars, "landstal"));
  ScriptedUi ui;
  ensure_backup_folder(g.session->game);
  // Hollow: no MODL record, or an empty one. Each is replaced by a whole
  // backup; the whole one is then kept.
  for (const Bytes& model : {Bytes{}, Bytes{0}}) {
    std::vector<std::pair<std::uint32_t, Bytes>> files;
    if (model.size() == 1) files.push_back({tags::kMODL, Bytes{}});
    write_bytes(g.backup("landstal"),
                package_bytes(tags::kCARM, tags::kGTSA, {{tags::kIDEL, "400, landstal, landstal"}}, files));
    EXPECT_TRUE(is_hollow_backup(g.backup("landstal")));
    // A hollow backup is replaced by a whole one that holds the current model; the next create
    // finds it whole and reports exists.
    const BackupResult result = create_backup(g.session->state, g.session->writer());
    EXPECT_EQ(result.status, BackupResult::Status::created);
    EXPECT_EQ(backup_model(g.backup("landstal")), entry_bytes(g.dir, "landstal.dff"));
    const Bytes whole = read_file(g.backup("landstal"));
    EXPECT_EQ(create_backup(g.session->state, g.session->writer()).status, BackupResult::Status::exists);
    EXPECT_EQ(read_file(g.backup("landstal")), whole);
  }
  // A file that is no package is not known to be hollow: kept.
  write_bytes(g.backup("landstal"), Bytes{1});
  EXPECT_FALSE(is_hollow_backup(g.backup("landstal")));
  EXPECT_EQ(create_backup(g.session->state, g.session->writer()).status, BackupResult::Status::exists);
  EXPECT_EQ(read_file(g.backup("landstal")), Bytes{1});
}

TEST(Backups, ManualInstallBacksUpTheModelBeforeItsFirstWrite) {
  TempDir tmp("torq-manual-backup");
  Game g(tmp.path(), "g", kViceCity);
  const Bytes original = entry_bytes(g.dir, "landstal.dff");
  Installer& inst = g.session->installer;
  const auto put = [&](const std::string& name, const Bytes& bytes) {
    write_bytes(tmp.path() / name, bytes);
    return (tmp.path() / name).string();
  };

  // A refused file writes nothing, not even the backup.
  const auto before = snapshot(g.dir);
  // Raw bytes that are not a DFF: the installer refuses them, ends with status ended, and neither
  // the CarBackups folder nor any game file changes.
  inst.fields.filedff = put("landstal.dff", some_bytes(500, 1));
  InstallResult result = install_with_backup(g.session->state, g.session->writer(), inst);
  EXPECT_EQ(result.status, InstallStatus::ended);
  EXPECT_FALSE(fs::exists(g.dir / "CarBackups"));
  EXPECT_EQ(snapshot(g.dir), before);

  // The backup is written first and holds the model as it was.
  std::vector<std::string> seen_at_first_step;
  // on_line is left empty; on_step records, at the installer's first step, whether the backup
  // already exists.
  const ProgressSink sink{{}, [&](const ProgressStep& s) {
                            if (s.operation == "install" && s.step == "ide")
                              seen_at_first_step.push_back(fs::exists(g.backup("landstal")) ? "backup" : "none");
                          }};
  inst.fields.filedff = put("landstal.dff", small_dff(some_bytes(500, 2)));
  result = install_with_backup(g.session->state, g.session->writer(), inst, sink);
  ASSERT_TRUE(result.succeeded()) << result.message;
  // The backup existed at the ide step, the first one, and holds the model as it was before the
  // install.
  EXPECT_EQ(seen_at_first_step, std::vector<std::string>{"backup"});
  EXPECT_EQ(backup_model(g.backup("landstal")), original);
  // When a backup is written there is no note, so the log starts with "installing...".
  EXPECT_EQ(inst.output.front(), "installing...");

  // It is never overwritten by the next install.
  const Bytes kept = read_file(g.backup("landstal"));
  // A third model goes in, and the backup still holds the first install's original.
  inst.fields.filedff = put("landstal.dff", small_dff(some_bytes(500, 3)));
  ASSERT_TRUE(install_with_backup(g.session->state, g.session->writer(), inst).succeeded());
  EXPECT_EQ(read_file(g.backup("landstal")), kept);

  // A model the game does not list: said in the log.
  inst.fields.filedff = put("nosuchcar.dff", small_dff(some_bytes(500, 4)));
  result = install_with_backup(g.session->state, g.session->writer(), inst);
  // The model name in the note, nosuchcar, is taken from the DFF file's name, since no IDE line is
  // set.
  EXPECT_EQ(inst.output.front(), "No backup written: the game has no model nosuchcar to back up.");
}

}  // namespace
}  // namespace torq::install
