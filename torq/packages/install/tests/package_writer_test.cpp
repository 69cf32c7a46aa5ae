/*
 * Exercises package creation from start to finish against demo game folders. Each test builds a
 * Fixture, which writes a game folder of one kind and opens a Session on it, then selects a model.
 * It then runs create_package or write_backup, with a ScriptedUi supplying the save path, the
 * description and the confirmation. Written files are read back from disk and their records
 * compared with the game's own data lines, found with findline, and with archive entries. Other
 * cases cover the cancel, refusal and failure paths, and each checks that no file is left behind.
 */
#include "torq/packages/install/package_writer.h"

#include <gtest/gtest.h>

#include "torq/packages/install/backups.h"
#include "torq/packages/install/names.h"
#include "torq/packages/install/session.h"
#include "torq/packages/install/tests/install_fixture.h"
#include "torq/packages/install/tests/scripted_ui.h"
#include "torq/packages/line_replace.h"
#include "torq/testsupport/demo_models.h"

namespace torq::install {
namespace {

using namespace torq::install::testing;
namespace ts = torq::testsupport;
using catalogue::ListKind;

// The TempDir lives as long as the fixture, so every path below stays valid; the session is held
// in an optional so open() can build it in place.
struct Fixture {
  TempDir tmp{"torq-writer"};
  fs::path dir = tmp.path() / "game";
  fs::path temp = tmp.path() / "temp";
  std::optional<Session> session;

  explicit Fixture(int kind) {
    ts::write_game_folder(dir, kind);
    fs::create_directories(temp);
    open();
  }
  // The lists are reloaded right after the session is built, before any select_model call.
  void open() {
    session.emplace(GameFolder(dir), temp);
    session->reload();
  }
  // Saves to <tmp>/<name>.trq and returns the package read back from that file, so checks see what
  // was actually written and not an in-memory copy.
  Package create(ListKind list, const std::string& name, ScriptedUi& ui) {
    EXPECT_TRUE(session->select_model(list, name));
    const fs::path out = tmp.path() / (name + ".trq");
    ui.save_answer = out;
    const auto result = create_package(session->state, session->writer(), ui);
    EXPECT_EQ(result.status, CreateResult::Status::written);
    return read_package_file(out);
  }
};

// Tags in stream order as four-character names, so an expected record order can be compared as
// strings.
std::vector<std::string> tag_names(const Package& p) {
  std::vector<std::string> names;
  for (const auto& r : p.records) names.push_back(tag_name(r.tag));
  return names;
}

// The line exactly as stored, comment and spacing kept, whose field `column` equals key, or ""
// when none matches.
std::string game_line(const fs::path& file, std::string_view key, int column) {
  return findline(split_lines(read_text(file)), key, column);
}

TEST(PackageWriter, VehiclePackageHoldsTheRecordsOfItsGame) {
  struct Case {
    int kind;
    std::uint32_t game_tag;
    std::vector<std::string> tags;
  };
  // III and Vice City packages end with a COLL record; San Andreas has none and carries a CMOD
  // line after COLR instead.
  const Case cases[] = {
      {kGta3, tags::kGTA3, {"IDEL", "CFGL", "COLR", "TEXT", "MODL", "TEXD", "COLL"}},
      {kViceCity, tags::kGTVC, {"IDEL", "CFGL", "COLR", "TEXT", "MODL", "TEXD", "COLL"}},
      {kSanAndreas, tags::kGTSA, {"IDEL", "CFGL", "COLR", "CMOD", "TEXT", "MODL", "TEXD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Fixture f(c.kind);
    ScriptedUi ui;
    // Typed with a bare newline; the package must hold CR LF line ends, including a final one.
    ui.typed_description = "My car\nsecond line";
    const Package p = f.create(ListKind::cars, "landstal", ui);
    EXPECT_EQ(ui.last_caption, "Create mod");
    EXPECT_FALSE(ui.last_read_only);
    EXPECT_EQ(p.kind, tags::kCARM);
    EXPECT_EQ(p.game, c.game_tag);
    EXPECT_EQ(tag_names(p), c.tags);
    // San Andreas keeps vehicle definitions in vehicles.ide and the other games in default.ide;
    // the key is the model's id for that game.
    const fs::path ide = f.dir / "data" / (c.kind == kSanAndreas ? "vehicles.ide" : "default.ide");
    const std::string id = std::to_string(c.kind == kGta3       ? ts::demo::kLandstalIdIII
                                          : c.kind == kViceCity ? ts::demo::kLandstalIdVC
                                                                : ts::demo::kLandstalIdSA);
    EXPECT_EQ(p.text(tags::kIDEL), game_line(ide, id, 0));
    // findline returns "" on a miss, so without this check the comparison above would also pass
    // when neither side found the line.
    EXPECT_FALSE(p.text(tags::kIDEL).empty());
    EXPECT_EQ(p.text(tags::kCFGL), game_line(f.dir / "data" / "handling.cfg", "LANDSTAL", 0));
    EXPECT_EQ(p.text(tags::kCOLR), game_line(f.dir / "data" / "carcols.dat", "landstal", 0));
    EXPECT_EQ(p.text(tags::kTEXT), "My car\r\nsecond line\r\n");
    EXPECT_EQ(p.last(tags::kMODL)->bytes, entry_bytes(f.dir, "landstal.dff"));
    EXPECT_EQ(p.last(tags::kTEXD)->bytes, entry_bytes(f.dir, "landstal.txd"));
    if (c.kind == kSanAndreas) {
      EXPECT_EQ(p.text(tags::kCMOD), game_line(f.dir / "data" / "carmods.dat", "landstal", 0));
    } else {
      const Bytes coll = p.last(tags::kCOLL)->bytes;
      // A COLL payload is one whole collision record, checked here only by a minimum size and its
      // four-byte header.
      ASSERT_GE(coll.size(), 28u);
      EXPECT_EQ(std::string(coll.begin(), coll.begin() + 4), "COLL");
    }
  }
}

TEST(PackageWriter, SpecialHandlingLineOnlyWhenThereIsOne) {
  Fixture f(kViceCity);
  ScriptedUi ui;
  const Package cheetah = f.create(ListKind::cars, "cheetah", ui);
  // Column 1: the special line is found by its second field, which here follows a "%" in field 0.
  EXPECT_EQ(cheetah.text(tags::kCFG2), game_line(f.dir / "data" / "handling.cfg", "CHEETAH", 1));
  EXPECT_EQ(cheetah.text(tags::kCFG2).substr(0, 9), "%\tCHEETAH");
  // landstal has no such line, so no CFG2 record is added at all, not even an empty one.
  EXPECT_FALSE(f.create(ListKind::cars, "landstal", ui).has(tags::kCFG2));
}

TEST(PackageWriter, WeaponPackagesAndTheirIdeLookup) {
  for (int kind : {kGta3, kViceCity, kSanAndreas}) {
    SCOPED_TRACE(kind);
    Fixture f(kind);
    ScriptedUi ui;
    const Package p = f.create(ListKind::weap, "colt45", ui);
    EXPECT_EQ(p.kind, tags::kWMOD);
    EXPECT_EQ(tag_names(p), (std::vector<std::string>{"IDEL", "TEXT", "MODL", "TEXD"}));
    // San Andreas looks in vehicles.ide only, where weapons are not listed.
    EXPECT_EQ(p.text(tags::kIDEL).empty(), kind == kSanAndreas);
    // With nothing typed the TEXT record is still present, but empty, and no CR LF is added.
    EXPECT_TRUE(p.text(tags::kTEXT).empty());
  }
}

TEST(PackageWriter, PedestrianListShowingPackagesTheWeaponSelection) {
  Fixture f(kViceCity);
  ScriptedUi ui;
  ASSERT_TRUE(f.session->select_model(ListKind::weap, "colt45"));
  // With peds shown and cars active, create_package is expected to switch the active list to weap
  // and package the weapon.
  f.session->state.selection.shown_list = catalogue::ListKind::peds;
  f.session->state.selection.active_list = ListKind::cars;
  ui.save_answer = f.tmp.path() / "p.trq";
  ASSERT_EQ(create_package(f.session->state, f.session->writer(), ui).status, CreateResult::Status::written);
  EXPECT_EQ(f.session->state.selection.active_list, ListKind::weap);
  EXPECT_EQ(read_package_file(f.tmp.path() / "p.trq").kind, tags::kWMOD);
}

TEST(PackageWriter, EveryMatchingCollisionRecordIsPackaged) {
  Fixture f(kGta3);
  // Only landstal records are expected, matched ignoring case; the cheetah record between them is
  // skipped.
  const Bytes a = col_record("LandStal", 30, 1);
  const Bytes b = col_record("cheetah", 10, 2);
  Bytes c = col_record("landstal", 12, 3);
  c[8 + 8] = ' ';  // "landstal" followed by a blank: still the model
  Bytes vehicles = a;
  vehicles.insert(vehicles.end(), b.begin(), b.end());
  vehicles.insert(vehicles.end(), c.begin(), c.end());
  Bytes truncated = col_record("landstal", 40, 4);
  truncated.resize(30);  // runs past the end: the walk stops
  vehicles.insert(vehicles.end(), truncated.begin(), truncated.end());
  write_bytes(f.dir / "models" / "coll" / "vehicles.col", vehicles);
  ScriptedUi ui;
  const Package p = f.create(ListKind::cars, "landstal", ui);
  const auto colls = p.all(tags::kCOLL);
  // a and c in file order; the truncated landstal record at the end is not packaged.
  ASSERT_EQ(colls.size(), 2u);
  EXPECT_EQ(colls[0]->bytes, a);
  EXPECT_EQ(colls[1]->bytes, c);
}

TEST(PackageWriter, FileNameGetsTheTrqExtension) {
  // Any extension is replaced, an upper case .TRQ included; only the part after the last dot
  // counts.
  EXPECT_EQ(with_trq_extension("/x/my.zip"), fs::path("/x/my.trq"));
  EXPECT_EQ(with_trq_extension("/x/mycar"), fs::path("/x/mycar.trq"));
  EXPECT_EQ(with_trq_extension("/x/a.b.TRQ"), fs::path("/x/a.b.trq"));
  Fixture f(kViceCity);
  ScriptedUi ui;
  ui.save_answer = f.tmp.path() / "typed.txt";
  ASSERT_TRUE(f.session->select_model(ListKind::cars, "landstal"));
  const auto result = create_package(f.session->state, f.session->writer(), ui);
  // The typed .txt name is changed before writing, so only typed.trq exists afterwards.
  EXPECT_EQ(result.path, f.tmp.path() / "typed.trq");
  EXPECT_TRUE(fs::exists(f.tmp.path() / "typed.trq"));
  EXPECT_FALSE(fs::exists(f.tmp.path() / "typed.txt"));
}

TEST(PackageWriter, CancelledDialogsWriteNothing) {
  Fixture f(kViceCity);
  ASSERT_TRUE(f.session->select_model(ListKind::cars, "landstal"));
  ScriptedUi ui;  // no save answer: cancelled
  // The save dialog comes first; cancelling it means the description dialog is never shown.
  EXPECT_EQ(create_package(f.session->state, f.session->writer(), ui).status, CreateResult::Status::cancelled);
  EXPECT_EQ(ui.textinput_calls, 0);
  ui.save_answer = f.tmp.path() / "x.trq";
  ui.confirm = false;
  // A path with an unconfirmed description writes nothing either.
  EXPECT_EQ(create_package(f.session->state, f.session->writer(), ui).status, CreateResult::Status::cancelled);
  EXPECT_FALSE(fs::exists(f.tmp.path() / "x.trq"));
  // Nothing selected: nothing written.
  f.session->state.selection.cars_line = -1;
  ui.confirm = true;
  EXPECT_EQ(create_package(f.session->state, f.session->writer(), ui).status, CreateResult::Status::no_selection);
  EXPECT_FALSE(fs::exists(f.tmp.path() / "x.trq"));
}

TEST(PackageWriter, BackupWritesWithoutDialogsAndKeepsAnExistingOne) {
  Fixture f(kViceCity);
  ASSERT_TRUE(f.session->select_model(ListKind::cars, "landstal"));
  auto& state = f.session->state;
  const ModelSource landstal{false, *state.selected(catalogue::ListKind::cars)};
  const fs::path target = f.tmp.path() / "backup.trq";
  ASSERT_EQ(write_backup(state, f.session->writer(), landstal, target).status, CreateResult::Status::written);
  const std::string text = read_package_file(target).text(tags::kTEXT);
  // The description starts with the backup prefix, carries the time and is a single line: its only
  // CR LF is the final one.
  EXPECT_EQ(text.rfind(kBackupDescriptionPrefix, 0), 0u);
  EXPECT_NE(text.find(" time: "), std::string::npos);
  EXPECT_EQ(text.find("\r\n"), text.size() - 2);

  // An existing backup is kept as it is.
  const Bytes before = read_file(target);
  EXPECT_EQ(write_backup(state, f.session->writer(), landstal, target).status, CreateResult::Status::kept);
  EXPECT_EQ(read_file(target), before);

  // A failing backup writes nothing, and the next package still asks for
  // its file name and description.
  fs::remove(f.dir / "data" / "handling.cfg");
  // Without handling.cfg the backup throws FileError before any file is created.
  EXPECT_THROW(write_backup(state, f.session->writer(), landstal, f.tmp.path() / "other.trq"), FileError);
  EXPECT_FALSE(fs::exists(f.tmp.path() / "other.trq"));
  ScriptedUi ui;
  // The failed backup leaves nothing behind that skips the dialogs: the next package still calls
  // savetrq exactly once.
  EXPECT_EQ(create_package(state, f.session->writer(), ui).status, CreateResult::Status::cancelled);
  EXPECT_EQ(ui.save_calls, 1);
}

TEST(PackageWriter, ModelMissingFromTheArchiveIsLeftOutNotEntryZero) {
  Fixture f(kViceCity);
  ScriptedUi ui;
  ui.save_answer = f.tmp.path() / "ghost.trq";
  // A list line naming a model that is not in the archive: the package is still written, with two
  // notes and neither a MODL nor a TEXD record.
  const ModelSource ghost{false, "130, ghost, ghosttex, car, LANDSTAL"};
  const auto result = create_package(f.session->state, f.session->writer(), ghost, ui);
  ASSERT_EQ(result.status, CreateResult::Status::written);
  EXPECT_EQ(result.notes.size(), 2u);
  const Package p = read_package_file(result.path);
  EXPECT_FALSE(p.has(tags::kMODL));
  EXPECT_FALSE(p.has(tags::kTEXD));
}

TEST(PackageWriter, DescriptionLongerThanATextRecordIsRefused) {
  Fixture f(kViceCity);
  ScriptedUi ui;
  ui.save_answer = f.tmp.path() / "long.trq";
  ui.typed_description = std::string(2046, 'x');  // 2048 bytes with CR LF
  ASSERT_TRUE(f.session->select_model(ListKind::cars, "landstal"));
  // The 2048-byte TEXT payload is refused while the record stream is built, so no file ever
  // appears.
  EXPECT_THROW(create_package(f.session->state, f.session->writer(), ui), PackageError);
  EXPECT_FALSE(fs::exists(f.tmp.path() / "long.trq"));
  ui.typed_description = std::string(2045, 'x');  // exactly 2047 bytes
  EXPECT_EQ(create_package(f.session->state, f.session->writer(), ui).status, CreateResult::Status::written);
}

TEST(PackageWriter, UnsafeNamesInAListLineAreRefused) {
  Fixture f(kViceCity);
  ScriptedUi ui;
  ui.save_answer = f.tmp.path() / "evil.trq";
  // A path-like model name in the list line is refused with UnsafeNameError before anything is
  // written.
  const ModelSource evil{false, "130, ../evil, landstal, car, LANDSTAL"};
  EXPECT_THROW(create_package(f.session->state, f.session->writer(), evil, ui), UnsafeNameError);
  EXPECT_FALSE(fs::exists(f.tmp.path() / "evil.trq"));
}

}  // namespace
}  // namespace torq::install
