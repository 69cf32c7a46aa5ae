/*
 * Tests the manual installer: what Install writes and logs for each game, how it refuses bad files
 * before any write, how it rolls back after a failing step, and the order in which its progress
 * sink sees lines and steps. The file also tests the helpers validate, classifyline,
 * is_whole_number, classifyfile, drop_files and clear. Each Install test builds a fresh synthetic
 * game folder through GameDir and fills InstallerFields with text lines or with paths of files
 * written beside that folder. It then runs install and compares the log in inst.output, the
 * result's status and message, and a snapshot of the folder taken before and after.
 */
#include "torq/packages/install/installer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "torq/packages/install/tests/install_fixture.h"
#include "torq/testsupport/demo_models.h"

namespace torq::install {
namespace {

using namespace torq::install::testing;
namespace ts = torq::testsupport;

// Matches whole log lines only; lines whose tail varies, such as a line number or an offset, are
// checked with mentions instead.
bool has_line(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// True when any line contains `text` anywhere, so a prefix like " >> Text Replaced: 130 at line "
// matches whatever number follows it.
bool mentions(const std::vector<std::string>& log, const std::string& text) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Owns one temporary directory holding the game folder `dir` and a sibling folder `files` for the
// mod files handed to the installer. `dir` and `files` are initialised from tmp.path(), so tmp
// must stay declared before them.
struct GameDir {
  TempDir tmp{"torq-installer"};
  fs::path dir = tmp.path() / "game";
  fs::path files = tmp.path() / "mod";
  explicit GameDir(int kind) {
    ts::write_game_folder(dir, kind);
    fs::create_directories(files);
  }
  GameFolder game() const { return GameFolder(dir); }
  // Writes the file under `files` and returns its path as a string, ready to go into one of the
  // file fields.
  std::string put(const std::string& name, const Bytes& bytes) const {
    write_bytes(files / name, bytes);
    return (files / name).string();
  }
};

// With only a model given, every other field logs its own skip line. Vice City has no carmods
// step, so the expected log has no carmods line, unlike the San Andreas list in the short-fields
// test.
TEST(InstallerInstall, OnlyModelUnderViceCityLogsEveryStep) {
  GameDir g(kViceCity);
  Installer inst;
  const Bytes model = small_dff(some_bytes(3000, 1));
  inst.fields.filedff = g.put("LandStal.dff", model);
  const auto result = inst.install(g.game());
  EXPECT_TRUE(result.succeeded());
  // The model line names the lower-cased entry landstal.dff even though the given file is
  // LandStal.dff.
  const std::vector<std::string> expected = {"installing...",
                                             "No IDE definition, skipped...",
                                             "No handling data, skipping...",
                                             "No additional handling data, skipping...",
                                             "No color information, skipping...",
                                             "Replacing model...",
                                             " >> Replacing model landstal.dff at index 0",
                                             "No replacement textures, skipping...",
                                             "No collision model to replace",
                                             "Done!"};
  EXPECT_EQ(inst.output, expected);
  // The archive returns entries padded to whole sectors, so the model is padded before comparing.
  EXPECT_EQ(entry_bytes(g.dir, "landstal.dff"), padded(model));
}

TEST(InstallerInstall, ReplacesEveryLineKindAndLogsIt) {
  for (int kind : {kGta3, kViceCity, kSanAndreas}) {
    SCOPED_TRACE(kind);
    GameDir g(kind);
    // Each game has its own id for landstal in the demo models, and the ide line must start with
    // it.
    const std::string id = std::to_string(kind == kGta3       ? ts::demo::kLandstalIdIII
                                          : kind == kViceCity ? ts::demo::kLandstalIdVC
                                                              : ts::demo::kLandstalIdSA);
    Installer inst;
    inst.fields.ideline = id + ", mycar, mycartex, car, LANDSTAL, MYCAR, null, richer, 10, 7, 0, -1, 0.8";
    inst.fields.cfgline = "landstal 1234.0 2.5 4.0 # new handling";
    inst.fields.cfg2line = "%  speeder  9.9 9.9 9.9";
    inst.fields.colorline = "mycar,1,2, 3,4";
    inst.fields.modline = "mycar, nto_b_l";
    const auto result = inst.install(g.game());
    ASSERT_TRUE(result.succeeded()) << result.message;

    // San Andreas keeps vehicles in vehicles.ide; the other two games keep them in default.ide.
    const fs::path ide = g.dir / "data" / (kind == kSanAndreas ? "vehicles.ide" : "default.ide");
    const auto ide_lines = split_lines(read_text(ide));
    EXPECT_TRUE(has_line(ide_lines, inst.fields.ideline));
    EXPECT_TRUE(mentions(inst.output, " >> Text Replaced: " + id + " at line "));
    const auto handling = split_lines(read_text(g.dir / "data" / "handling.cfg"));
    EXPECT_TRUE(has_line(handling, inst.fields.cfgline));
    EXPECT_TRUE(has_line(handling, inst.fields.cfg2line));
    EXPECT_TRUE(mentions(inst.output, " >> Special text Replaced: speeder at line "));
    const auto colours = split_lines(read_text(g.dir / "data" / "carcols.dat"));
    EXPECT_TRUE(has_line(colours, inst.fields.colorline));
    EXPECT_TRUE(mentions(inst.output, " >> Text ADDED: mycar at line "));
    // Only San Andreas has carmods.dat; for the other games no log line may even mention carmods.
    if (kind == kSanAndreas) {
      EXPECT_TRUE(has_line(split_lines(read_text(g.dir / "data" / "carmods.dat")), inst.fields.modline));
      EXPECT_TRUE(has_line(inst.output, "Replacing carmods information..."));
    } else {
      EXPECT_FALSE(mentions(inst.output, "carmods"));
    }
    // Every rewritten file ends each line with CR LF.
    const std::string text = read_text(g.dir / "data" / "carcols.dat");
    // Reads carcols.dat as the sample of a rewritten file and checks its last two characters.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  }
}

// Every field here is shorter than six characters, or empty, or blank, so each step logs a skip,
// the run still ends with "Done!", and the folder is byte-for-byte unchanged.
TEST(InstallerInstall, FieldsShorterThanSixCharactersAreSkipped) {
  GameDir g(kSanAndreas);
  const auto before = snapshot(g.dir);
  Installer inst;
  // The eight values fill InstallerFields in its declaration order.
  inst.fields = {"400,a", "abcde", "% x", "a,1,2", "ab,cd", "x.dff", "", " "};
  const auto result = inst.install(g.game());
  EXPECT_TRUE(result.succeeded());
  const std::vector<std::string> expected = {"installing...",
                                             "No IDE definition, skipped...",
                                             "No handling data, skipping...",
                                             "No additional handling data, skipping...",
                                             "No color information, skipping...",
                                             "No carmods information, skipping...",
                                             "No model to replace, skipping...",
                                             "No replacement textures, skipping...",
                                             "Done!"};
  EXPECT_EQ(inst.output, expected);
  EXPECT_EQ(snapshot(g.dir), before);
}

// A collision file with no model under San Andreas leaves no log line containing "oll", which
// covers "collision", "Collision" and "COLL" alike.
TEST(InstallerInstall, SanAndreasCollisionWithoutModelIsIgnoredSilently) {
  GameDir g(kSanAndreas);
  const auto before = snapshot(g.dir);
  Installer inst;
  inst.fields.filecol = g.put("landstal.col", col_record("landstal", 40, 9));
  EXPECT_TRUE(inst.install(g.game()).succeeded());
  EXPECT_FALSE(mentions(inst.output, "oll"));
  EXPECT_EQ(snapshot(g.dir), before);
}

// Under San Andreas the collision is merged into the given DFF file on disk, and that rewritten
// file is what goes into the archive.
TEST(InstallerInstall, SanAndreasMergesCollisionIntoModelBeforeTheArchive) {
  GameDir g(kSanAndreas);
  Installer inst;
  const Bytes col = col_record("landstal", 40, 9);
  const Bytes dff = small_dff(some_bytes(16, 3));
  inst.fields.filedff = g.put("landstal.dff", dff);
  inst.fields.filecol = g.put("landstal.col", col);
  ASSERT_TRUE(inst.install(g.game()).succeeded());
  EXPECT_TRUE(has_line(inst.output, "Adding / replacing COLL in san andreas dff model..."));
  const Bytes merged = read_file(inst.fields.filedff);
  // The merged file grows by more than the raw collision record, so more than the record's bytes
  // are added.
  EXPECT_GT(merged.size(), dff.size() + col.size());
  EXPECT_EQ(entry_bytes(g.dir, "landstal.dff"), padded(merged));
}

TEST(InstallerInstall, ViceCityCollisionIsSplicedIntoVehiclesCol) {
  GameDir g(kViceCity);
  Installer inst;
  const Bytes col = col_record("cheetah", 77, 5);
  inst.fields.filecol = g.put("cheetah.col", col);
  ASSERT_TRUE(inst.install(g.game()).succeeded());
  EXPECT_TRUE(has_line(inst.output, "Replacing collision model..."));
  EXPECT_TRUE(mentions(inst.output, " >> found Collision object cheetah at "));
  const Bytes vehicles = read_file(g.dir / "models" / "coll" / "vehicles.col");
  // The collision record's exact bytes must appear somewhere inside vehicles.col.
  EXPECT_NE(std::search(vehicles.begin(), vehicles.end(), col.begin(), col.end()), vehicles.end());
}

// Files named mycar match no archive entry, so nothing is replaced: the status is incomplete, both
// lookups fail, and the folder is unchanged.
TEST(InstallerInstall, ModelWithoutArchiveEntryReplacesNothing) {
  GameDir g(kGta3);
  const auto before = snapshot(g.dir);
  Installer inst;
  inst.fields.filedff = g.put("mycar.dff", small_dff(some_bytes(100, 2)));
  inst.fields.filetxd = g.put("mycar.txd", small_txd(100, 3));
  const InstallResult result = inst.install(g.game());
  EXPECT_EQ(result.status, InstallStatus::incomplete);
  EXPECT_TRUE(has_line(inst.output, "Can't find original DFF to replace!"));
  EXPECT_TRUE(has_line(inst.output, "Can't find original TXD to replace!"));
  // Not "Done!": the files must be named like the entries they replace.
  EXPECT_FALSE(has_line(inst.output, "Done!"));
  // Nothing was written, so nothing is rolled back: the incomplete line ends the log.
  EXPECT_EQ(inst.output.back(), logtext::kNotDone);
  EXPECT_NE(result.message.find("mycar.dff replaced nothing"), std::string::npos) << result.message;
  EXPECT_NE(result.message.find("must carry the name of the entry it replaces (for example cheetah.dff)"),
            std::string::npos);
  EXPECT_TRUE(mentions(inst.output, " >> Error: mycar.txd replaced nothing"));
  EXPECT_EQ(snapshot(g.dir), before);
}

// Each case overwrites one of three valid files with bad bytes. The install must end with the
// case's reason, skip the colours step although a colour line is set, and leave the folder, the
// DFF file and the bad file untouched.
TEST(InstallerInstall, GivenFilesAreReadFirstAndABadOneIsRefusedBeforeAnyWrite) {
  struct Case {
    const char* file;
    Bytes bytes;
    const char* why;
  };
  // A valid collision record with its last 8 bytes cut off.
  Bytes cut_col = col_record("landstal", 40, 9);
  cut_col.resize(cut_col.size() - 8);
  const std::vector<Case> cases = {
      {"landstal.dff", some_bytes(3000, 1), "landstal.dff is not a model that can be installed: "},
      {"landstal.dff", testsupport::dff_clump(0x1803FFFF, {}), "it holds no clump with a geometry"},
      {"landstal.txd", some_bytes(3000, 2), "landstal.txd is not a texture dictionary that can be installed: "},
      {"landstal.col", some_bytes(300, 3), "landstal.col holds no collision record that can be installed: "},
      {"landstal.col", cut_col, "landstal.col holds no collision record that can be installed: "},
  };
  for (int kind : {kViceCity, kSanAndreas}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.file) + " " + c.why);
      GameDir g(kind);
      const auto before = snapshot(g.dir);
      Installer inst;
      inst.fields.colorline = "landstal,1,2";
      inst.fields.filedff = g.put("landstal.dff", small_dff(some_bytes(300, 5)));
      inst.fields.filetxd = g.put("landstal.txd", small_txd(300, 6));
      inst.fields.filecol = g.put("landstal.col", col_record("landstal", 40, 9));
      // Uses the same file name as one of the three valid files, so this overwrites it.
      const std::string given = g.put(c.file, c.bytes);
      // Read after that overwrite, so in the DFF cases it holds the bad bytes.
      const Bytes dff_before = read_file(inst.fields.filedff);
      const InstallResult result = inst.install(g.game());
      EXPECT_EQ(result.status, InstallStatus::ended);
      EXPECT_NE(result.message.find(c.why), std::string::npos) << result.message;
      EXPECT_EQ(inst.output.back(), logtext::kNotDone);
      EXPECT_FALSE(has_line(inst.output, "Replacing colors..."));
      EXPECT_EQ(snapshot(g.dir), before);
      // Under San Andreas a merge would rewrite this file, so an unchanged file shows the refusal
      // comes before the merge.
      EXPECT_EQ(read_file(inst.fields.filedff), dff_before);
      EXPECT_EQ(read_file(given), c.bytes);
    }
  }
}

// The wheel warning hook runs after the IDE line has been replaced and logged but before
// default.ide is written, and its text carries the configured link.
TEST(InstallerInstall, WheelModWarningComesAfterReplacementAndBeforeTheWrite) {
  GameDir g(kViceCity);
  Installer inst;
  inst.settings.wheel_mod_url = "https://example.test/wheels";
  const fs::path ide = g.dir / "data" / "default.ide";
  const std::string old_ide = read_text(ide);
  std::string ide_before = old_ide;
  int warnings = 0;
  inst.hooks.wheel_warning = [&](const std::string& text) {
    ++warnings;
    EXPECT_NE(text.find("https://example.test/wheels"), std::string::npos);
    EXPECT_TRUE(mentions(inst.output, " >> Text Replaced: 130 at line"));
    // ide_before is refreshed before later installs, so this check always compares against the
    // file as it was when that install began.
    EXPECT_EQ(read_text(ide), ide_before);  // written only once dismissed
  };
  inst.fields.ideline = "130, landstal, landstal, car, LANDSTAL, LANDSTA, null, richer, 10, 7, 89, 251, 0.8";
  ASSERT_TRUE(inst.install(g.game()).succeeded());
  EXPECT_EQ(warnings, 1);
  EXPECT_NE(read_text(ide), old_ide);

  // With the wheel mod present, or a field that does not ask for it: no warning.
  write_bytes(g.dir / "models" / "generic" / "nowheel.dff", Bytes{1});
  inst.install(g.game());
  fs::remove(g.dir / "models" / "generic" / "nowheel.dff");
  inst.fields.ideline = "130, landstal, landstal, car, LANDSTAL, LANDSTA, null, richer, 10, 7, 0, 249, 0.8";
  ide_before = read_text(ide);
  inst.install(g.game());
  // The third install still writes default.ide.
  EXPECT_NE(read_text(ide), ide_before);
  EXPECT_EQ(warnings, 2);
}

// Without handling.cfg the handling step fails: the install ends there, the colours step never
// runs and the catalogue reload hook is never called. The IDE change made before the failing step
// is undone.
TEST(InstallerInstall, UnreadableDataFileEndsTheInstallAtItsStep) {
  GameDir g(kViceCity);
  fs::remove(g.dir / "data" / "handling.cfg");
  Installer inst;
  int reloads = 0;
  inst.hooks.reload_catalogue = [&] { ++reloads; };
  inst.fields.ideline = "130, mycar, mycar, car, LANDSTAL, LANDSTA, null, richer, 10, 7, 0, 251, 0.8";
  inst.fields.cfgline = "LANDSTAL 1.0 2.0 3.0 4.0";
  inst.fields.colorline = "mycar,1,2";
  const auto result = inst.install(g.game());
  EXPECT_EQ(result.status, InstallStatus::ended);
  EXPECT_FALSE(result.succeeded());
  EXPECT_FALSE(result.message.empty());
  EXPECT_FALSE(has_line(inst.output, "Done!"));
  EXPECT_FALSE(has_line(inst.output, "Replacing colors..."));
  EXPECT_TRUE(mentions(inst.output, " >> Error: "));
  // kNotDone is followed by one rollback line, so it sits second to last.
  EXPECT_EQ(inst.output[inst.output.size() - 2], logtext::kNotDone);
  EXPECT_EQ(reloads, 0);
  // The IDE step before it is rolled back.
  EXPECT_EQ(inst.output.back(), "Rolled back: 1 file restored");
  EXPECT_EQ(read_text(g.dir / "data" / "default.ide").find("mycar"), std::string::npos);
}

// Without gta3.img the model step fails, yet the status is not `ended`: later steps still run and
// only carcols.dat needs restoring.
TEST(InstallerInstall, FailedArchiveReplacementIsReportedAndNotDone) {
  GameDir g(kViceCity);
  fs::remove(g.dir / "models" / "gta3.img");
  Installer inst;
  inst.fields.filedff = g.put("landstal.dff", small_dff(some_bytes(100, 2)));
  inst.fields.colorline = "mycar,1,2";
  const auto result = inst.install(g.game());
  EXPECT_NE(result.status, InstallStatus::ended);
  EXPECT_FALSE(result.succeeded());
  EXPECT_FALSE(has_line(inst.output, "Done!"));
  EXPECT_EQ(inst.output[inst.output.size() - 2], logtext::kNotDone);
  EXPECT_EQ(inst.output.back(), "Rolled back: 1 file restored");  // carcols.dat
  EXPECT_TRUE(mentions(inst.output, " >> Error: "));
  // The step after the failure still ran.
  EXPECT_TRUE(has_line(inst.output, "No collision model to replace"));
}

// Steps as "operation:step done/total"; the archive's own steps (many,
// their number depends on the data) folded into one "archive" per run.
void add_step(std::vector<std::string>& steps, const ProgressStep& s) {
  // Consecutive archive steps collapse into one "archive" entry, so the expected list gets one
  // entry per run of archive steps. For example, model, archive, archive, textures gives three
  // entries.
  if (s.operation == "archive") {
    if (steps.empty() || steps.back() != "archive") steps.emplace_back("archive");
    return;
  }
  // Gives entries such as "install:model 3/6".
  steps.push_back(std::string(s.operation) + ":" + std::string(s.step) + " " + std::to_string(s.done) + "/" +
                  std::to_string(s.total));
}

// Records every log line and every step that the sink sees while the install runs, then checks
// them against the final log and against a fixed list of steps for each game.
TEST(InstallerInstall, SinkReceivesEachLineAndStepWhileTheInstallRuns) {
  struct Case {
    int kind;
    std::vector<std::string> steps;
  };
  // Both games report done counts 0 to 6. Vice City lists a collision step and San Andreas lists a
  // carmods step instead, although a collision file is given in both.
  const Case cases[] = {
      {kViceCity,
       {"install:ide 0/6", "install:handling 1/6", "install:colours 2/6", "install:model 3/6", "archive",
        "install:textures 4/6", "archive", "install:collision 5/6", "install:done 6/6"}},
      {kSanAndreas,
       {"install:ide 0/6", "install:handling 1/6", "install:colours 2/6", "install:carmods 3/6", "install:model 4/6",
        "archive", "install:textures 5/6", "archive", "install:done 6/6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    GameDir g(c.kind);
    const std::string id = std::to_string(c.kind == kViceCity ? ts::demo::kLandstalIdVC : ts::demo::kLandstalIdSA);
    const Bytes old_model = entry_bytes(g.dir, "landstal.dff");
    Installer inst;
    inst.fields.ideline = id + ", landstal, landstal, car, LANDSTAL, LANDSTA, null, richer, 10, 7, 0, -1, 0.8";
    inst.fields.colorline = "landstal,1,2";
    inst.fields.filedff = g.put("landstal.dff", small_dff(some_bytes(3000, 1)));
    inst.fields.filetxd = g.put("landstal.txd", small_txd(5000, 2));
    inst.fields.filecol = g.put("landstal.col", col_record("landstal", 100, 9));

    std::vector<std::string> lines;
    std::vector<std::string> steps;
    int model_lines = 0;
    ProgressSink sink;
    sink.on_line = [&](const std::string& line) {
      lines.push_back(line);
      // Each line arrives as it is written into the log, not afterwards.
      EXPECT_EQ(inst.output, lines);
      // rfind with position 0 tests whether the line starts with the prefix.
      if (line.rfind(" >> Replacing model ", 0) == 0) {
        ++model_lines;
        // The archive still holds the old model while its log line is reported.
        EXPECT_EQ(entry_bytes(g.dir, "landstal.dff"), old_model) << "the model is replaced after its line";
      }
    };
    sink.on_step = [&](const ProgressStep& s) { add_step(steps, s); };
    const auto result = inst.install(g.game(), sink);
    ASSERT_TRUE(result.succeeded()) << result.message;
    EXPECT_EQ(lines, inst.output);
    EXPECT_EQ(lines.back(), "Done!");
    EXPECT_EQ(model_lines, 1);
    EXPECT_EQ(steps, c.steps);
    EXPECT_NE(entry_bytes(g.dir, "landstal.dff"), old_model);
  }
}

// validate sorts mixed-up texts and paths into their fields by content, not by position. A
// 33-field handling line loses its surrounding spaces and tab, an upper-case .TXD is accepted, and
// readme.txt is dropped, so filecol stays empty.
TEST(InstallerValidate, SortsTextsAndFilesIntoTheirFields) {
  const std::string ide = "400, landstal, landstal, car, LANDSTAL, LANDSTA, null, richfamily, 10, 7, 0, -1";
  const std::string carmods = "landstal, nto_b_l, nto_b_s";
  std::string handling34 = "LANDSTAL";
  // Builds the name plus 33 values, with "D" as the 16th value.
  for (int i = 1; i < 34; ++i) handling34 += i == 16 ? " D" : " 1";
  std::string handling33 = "LANDSTAL";
  // Builds the name plus 32 values: "4" at 15, "P" at 16 and "1.5" elsewhere.
  for (int i = 1; i < 33; ++i) handling33 += i == 16 ? " P" : i == 15 ? " 4" : " 1.5";

  Installer inst;
  inst.fields = {carmods, "  " + handling33 + "\t", "%  SPEEDER 1 2", "landstal,1,2, 3,4",
                 ide,     "/mods/car.TXD",          "/mods/car.dff",  "/mods/readme.txt"};
  inst.validate();
  EXPECT_EQ(inst.fields.ideline, ide);
  EXPECT_EQ(inst.fields.cfgline, handling33);
  EXPECT_EQ(inst.fields.cfg2line, "%  SPEEDER 1 2");
  EXPECT_EQ(inst.fields.colorline, "landstal,1,2, 3,4");
  EXPECT_EQ(inst.fields.modline, carmods);
  EXPECT_EQ(inst.fields.filedff, "/mods/car.dff");
  EXPECT_EQ(inst.fields.filetxd, "/mods/car.TXD");
  EXPECT_EQ(inst.fields.filecol, "");

  // A 34-field handling line is taken for carmods; the last of a class wins.
  inst.fields = {handling34, "", "", "", "cheetah, nto_b_l", "a.col", "b.COL", ""};
  inst.validate();
  EXPECT_EQ(inst.fields.modline, "cheetah, nto_b_l");
  EXPECT_EQ(inst.fields.cfgline, "");
  EXPECT_EQ(inst.fields.filecol, "b.COL");
  EXPECT_EQ(inst.fields.filedff, "");
}

TEST(InstallerValidate, ClassifiesLinesAndNumbers) {
  struct Case {
    const char* text;
    LineClass expected;
  };
  // A first field that is a whole number, whether decimal, $-hex or 0x-hex, gives ide. "12a" is
  // not a whole number, and "landstal, 4, 1.5" goes to carmods, not to colours.
  const Case cases[] = {
      {"abcd", LineClass::dropped},
      {"   \t1234\r\n", LineClass::dropped},
      {"% SPEEDER 1 2 3", LineClass::special},
      {"400, landstal", LineClass::ide},
      {"$1F0 x", LineClass::ide},
      {"0x1F, a", LineClass::ide},
      {"12a, landstal", LineClass::carmods},
      {"landstal,4,1, 5,1", LineClass::colours},
      {"landstal", LineClass::colours},
      {"landstal, 4, 1.5", LineClass::carmods},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyline(c.text), c.expected) << c.text;

  // Leading blanks and a sign are allowed, and so is a $ prefix. A trailing blank, a bare "0x" or
  // a decimal point fails.
  EXPECT_TRUE(is_whole_number("  -12"));
  EXPECT_TRUE(is_whole_number("$ff"));
  EXPECT_FALSE(is_whole_number(""));
  EXPECT_FALSE(is_whole_number("0x"));
  EXPECT_FALSE(is_whole_number("1.0"));
  EXPECT_FALSE(is_whole_number("12 "));

  // The extension is matched case-insensitively on the last path component only, so "dir.txd/file"
  // is dropped.
  EXPECT_EQ(classifyfile("C:\\Mods\\CAR.Dff"), FileClass::dff);
  EXPECT_EQ(classifyfile("dir.txd/file"), FileClass::dropped);
  EXPECT_EQ(classifyfile("x.col"), FileClass::col);
}

// A drop on `other` changes nothing. On a file box, only the first path is taken, whatever its
// extension, and an empty drop clears that box.
TEST(InstallerDrop, FillsOnlyTheFileBoxUnderTheDropPoint) {
  InstallerFields fields;
  drop_files(fields, DropTarget::other, {"/a/car.dff"});
  EXPECT_EQ(fields, InstallerFields{});
  drop_files(fields, DropTarget::filecol, {"/a/readme.txt", "/a/car.col"});
  EXPECT_EQ(fields.filecol, "/a/readme.txt");
  drop_files(fields, DropTarget::filedff, {});
  EXPECT_EQ(fields.filedff, "");
  drop_files(fields, DropTarget::filetxd, {"/a/car.txd"});
  EXPECT_EQ(fields.filetxd, "/a/car.txd");
}

// clear resets all eight fields and empties the log.
TEST(InstallerClear, EmptiesFieldsAndLog) {
  Installer inst;
  inst.fields = {"a", "b", "c", "d", "e", "f", "g", "h"};
  inst.output = {"x"};
  inst.clear();
  EXPECT_EQ(inst.fields, InstallerFields{});
  EXPECT_TRUE(inst.output.empty());
}

}  // namespace
}  // namespace torq::install
