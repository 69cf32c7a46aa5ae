// TorqSession, the one owner of the main window's state: its signals
// around reloads, selections, colour picks and installations, and the list
// models over the engine's lists (checked by Qt's model tester).
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "torq/app/entry_list_model.h"
#include "torq/app/tests/gui_test_support.h"
#include "torq/app/torq_session.h"
#include "torq/app/windows/entry_list_view.h"
#include "torq/app/windows/main_window.h"
#include "torq/catalogue/selection.h"
#include "torq/core/text.h"
#include "torq/gamedata/gamefolder.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

// Builds the demo game first and then the session over its folder and temp folder. The session
// reads game.dir and game.temp in its initializer, so game must stay declared before session. It
// is also destroyed after the session.
struct Session {
  explicit Session(int kind) : game(kind), session(GameFolder(game.dir), game.temp) {}
  DemoGame game;
  TorqSession session;
};

// Collects the display text of every row in row order, so a whole list can be compared with one
// expected name list.
QStringList rows(const EntryListModel& model) {
  QStringList names;
  for (int r = 0; r < model.rowCount(); ++r) names << model.index(r).data().toString();
  return names;
}

}  // namespace

class SessionTest : public QObject {
  Q_OBJECT

 private slots:
  void reloadRefillsTheModels();
  void selectionsSignalWhatChanged();
  void colourPickChangesTheBodyColours();
  void installerReportsLinesAndSteps();
  void unreadableArchiveEndsTheProgram();
};

// Each reload must emit exactly one about-to-refill, one refilled and one model reset. The model
// testers check that every reset leaves the models consistent.
void SessionTest::reloadRefillsTheModels() {
  Session s(kViceCity);
  EntryListModel cars(s.session, ListKind::cars);
  EntryListModel weap(s.session, ListKind::weap);
  QAbstractItemModelTester cars_tester(&cars, QAbstractItemModelTester::FailureReportingMode::QtTest);
  QAbstractItemModelTester weap_tester(&weap, QAbstractItemModelTester::FailureReportingMode::QtTest);
  QSignalSpy about(&s.session, &TorqSession::lists_about_to_be_refilled);
  QSignalSpy refilled(&s.session, &TorqSession::lists_refilled);
  QSignalSpy reset(&cars, &QAbstractItemModel::modelReset);
  // A model made before the first reload has no rows.
  QCOMPARE(cars.rowCount(), 0);

  s.session.reload();
  QCOMPARE(about.count(), 1);
  QCOMPARE(refilled.count(), 1);
  QCOMPARE(reset.count(), 1);
  QCOMPARE(rows(cars), QStringList({"landstal", "cheetah", "maverick"}));
  QCOMPARE(rows(weap), QStringList({"colt45", "cellphone"}));
  // The line role gives the engine's raw line; its first comma field is the id, 130 for landstal.
  QCOMPARE(cars.index(0).data(EntryListModel::LineRole).toString().section(',', 0, 0), QStringLiteral("130"));

  // The model reads the engine's lines: a car added to the game shows after
  // the next reload without any copying by the window.
  const fs::path ide = s.game.dir / "data" / "default.ide";
  std::vector<std::string> lines = read_lines(ide);
  // Inserts the new car right after the first "cars" header, so it becomes the list's first row.
  // Without such a header nothing is inserted and the next comparison fails.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "cars") {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                   "131, pony, pony, car, PONY, PONY, null, worker, 10, 7, 0, 251, 0.8");
      break;
    }
  }
  write_lines(ide, lines);
  s.session.reload();
  QCOMPARE(rows(cars), QStringList({"pony", "landstal", "cheetah", "maverick"}));
  QCOMPARE(reset.count(), 2);

  // A failed reload still ends the refill.
  fs::remove(s.game.dir / "data" / "carcols.dat");
  // Removing the colour file makes this third reload throw. Both refill counts still reach 3
  // because the refill end is emitted on the failure path too.
  QVERIFY_THROWS_EXCEPTION(catalogue::CatalogueError, s.session.reload());
  QCOMPARE(about.count(), 3);
  QCOMPARE(refilled.count(), 3);
}

void SessionTest::selectionsSignalWhatChanged() {
  Session s(kViceCity);
  // Reloading before the model is built means the model starts filled, with no reset to wait for.
  s.session.reload();
  EntryListModel cars(s.session, ListKind::cars);
  QAbstractItemModelTester tester(&cars, QAbstractItemModelTester::FailureReportingMode::QtTest);
  QSignalSpy shown(&s.session, &TorqSession::list_shown);
  QSignalSpy changed(&s.session, &TorqSession::selection_changed);
  QSignalSpy loaded(&s.session, &TorqSession::selection_loaded);
  QSignalSpy colours(&s.session, &TorqSession::colours_changed);
  QSignalSpy data_changed(&cars, &QAbstractItemModel::dataChanged);

  // Showing the cars list emits list_shown with the kind, loads the first row's model and its
  // colours, and marks row 0 selected.
  s.session.show_list(ListKind::cars);
  QCOMPARE(shown.count(), 1);
  QCOMPARE(shown.at(0).at(0).value<ListKind>(), ListKind::cars);
  QCOMPARE(loaded.count(), 1);
  QCOMPARE(colours.count(), 1);
  QVERIFY(cars.index(0).data(EntryListModel::SelectedRole).toBool());
  QVERIFY(data_changed.count() >= 1);

  s.session.click_entry(ListKind::cars, 2);
  // Row 2 is the third car; its caption joins the display name and the id.
  QCOMPARE(s.session.state().selection.caption(), std::string("Maverick (217)"));
  QVERIFY(cars.index(2).data(EntryListModel::SelectedRole).toBool());
  QVERIFY(!cars.index(0).data(EntryListModel::SelectedRole).toBool());
  QCOMPARE(loaded.count(), 2);

  // Nothing to load: the selection changes, nothing is loaded.
  s.session.click_entry(ListKind::cars, 99);
  QCOMPARE(s.session.state().selection.cars_line, -1);
  QCOMPARE(loaded.count(), 2);
  QCOMPARE(changed.last().at(0).value<ListKind>(), ListKind::cars);

  // A search without a match changes nothing at all.
  const int changes = changed.count();
  s.session.find_in_list(QStringLiteral("zz"));
  QCOMPARE(changed.count(), changes);
  s.session.find_in_list(QStringLiteral("CHEE"));
  QCOMPARE(s.session.state().selection.cars_line, 1);
  QCOMPARE(s.session.row_of_model(ListKind::weap, QStringLiteral("COLT45")), 0);
  QCOMPARE(s.session.row_of_model(ListKind::weap, QStringLiteral("rocket")), -1);

  // Weapons load no colours.
  const int colour_changes = colours.count();
  s.session.show_list(ListKind::weap);
  QCOMPARE(colours.count(), colour_changes);
}

void SessionTest::colourPickChangesTheBodyColours() {
  Session s(kViceCity);
  s.session.reload();
  s.session.show_list(ListKind::cars);
  const catalogue::CatalogueState& state = s.session.state();
  QVERIFY(state.colour_grid().has_value());
  QVERIFY(state.colour_grid()->columns >= 2);
  // Looks up the selected car's colour set in the given column and returns the palette colours of
  // its first two indices. It reads state by reference, so each call sees the current selection.
  const auto set_colours = [&](int column) {
    const auto& car = state.catalogue.car_colours.cars[static_cast<std::size_t>(state.selection.colours.car)];
    const auto& set = car.sets[static_cast<std::size_t>(column)];
    return std::make_pair(state.catalogue.car_colours.colour_at(set[0]), state.catalogue.car_colours.colour_at(set[1]));
  };
  QSignalSpy colours(&s.session, &TorqSession::colours_changed);
  // Column 1 with no overrides takes both body colours from set 1.
  s.session.colour_pick(1, {});
  QCOMPARE(colours.count(), 1);
  QCOMPARE(std::make_pair(state.selection.colours.primary, state.selection.colours.secondary), set_colours(1));

  catalogue::ColourOverrides overrides;
  overrides.override_primary = true;
  overrides.primary = 0x00123456;
  // Passing the current set keeps set 1, so only the overridden primary changes and the secondary
  // stays set 1's.
  s.session.colour_pick(state.selection.colours.set, overrides);
  QCOMPARE(colours.count(), 2);
  QCOMPARE(state.selection.colours.primary, 0x00123456u);
  QCOMPARE(state.selection.colours.secondary, set_colours(1).second);
}

void SessionTest::installerReportsLinesAndSteps() {
  Session s(kViceCity);
  s.session.reload();
  QSignalSpy lines(&s.session, &TorqSession::log_line);
  QSignalSpy steps(&s.session, &TorqSession::progress);
  QSignalSpy installer(&s.session, &TorqSession::installer_changed);
  QSignalSpy refilled(&s.session, &TorqSession::lists_refilled);
  // A handling line for LANDSTAL whose second field, 1900.0, is looked for in the game's handling
  // file at the end.
  s.session.installer().fields.cfgline =
      "LANDSTAL 1900.0 2.5 4.0 2.2 0.0 0.0 -0.3 85 0.75 0.85 0.5 5 160.0 25.0 4 D 6.2 0.60 0 35.0 2.4 0.08 0.0 "
      "0.28 25000 0.25 -0.17 0.5 0.0 20002 0 1 1";
  const install::InstallResult result = s.session.run_installer();
  QVERIFY(result.succeeded());
  QCOMPARE(installer.count(), 1);
  // Every line of the log went out as it was written, in order.
  QStringList emitted;
  for (const QList<QVariant>& args : lines) emitted << args.at(0).toString();
  QStringList log;
  for (const std::string& line : s.session.installer().output) log << QString::fromStdString(line);
  // Only the first log.size() emitted lines are compared, so lines emitted after the installer's
  // log do not fail the check. On failure, all emitted lines are printed joined by bars.
  QVERIFY2(emitted.mid(0, log.size()) == log, qPrintable(emitted.join('|')));
  QCOMPARE(log.last(), QStringLiteral("Done!"));
  bool install_done = false;
  // Keeps the result of the last install/done step seen; the install counts as finished only if
  // that step's done equals its total.
  for (const QList<QVariant>& args : steps) {
    if (args.at(0).toString() == QStringLiteral("install") && args.at(1).toString() == QStringLiteral("done")) {
      install_done = args.at(2).toULongLong() == args.at(3).toULongLong();
    }
  }
  QVERIFY(install_done);
  // The Install reloaded the catalogue at its end.
  QCOMPARE(refilled.count(), 1);
  QVERIFY(line_starting(s.game.dir / "data" / "handling.cfg", "LANDSTAL").find("1900.0") != std::string::npos);
}

void SessionTest::unreadableArchiveEndsTheProgram() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  QSignalSpy lost(w.session(), &TorqSession::access_lost);
  // The archive is emptied behind the program's back.
  write_file_atomic(game.dir / "models" / "gta3.img", std::string());
  EntryListView* cars = w.list_view(ListKind::cars);
  // Clicking the second car asks for a model from the emptied archive. The session must report
  // lost access once, show the export-failure error and end the program with code 1.
  QTest::mouseClick(cars->viewport(), Qt::LeftButton, {}, cars->visualRect(cars->model()->index(1, 0)).center());
  QCOMPARE(lost.count(), 1);
  QCOMPARE(h.dialogs.errors, QStringList({QString::fromLatin1(catalogue::kExportFailedMessage)}));
  QCOMPARE(h.terminations, QList<int>({1}));
}

TORQ_GUI_TEST_MAIN(SessionTest)
#include "session_test.moc"
