// Packages and backups through the main window: a package dropped on it,
// named on the command line, or chosen in the open dialog; a package
// created through the save dialog and the description window; a backup
// restored. The description window is the real one, answered by the test.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "torq/app/tests/gui_test_support.h"
#include "torq/app/view/model_view.h"
#include "torq/app/windows/click_area.h"
#include "torq/app/windows/entry_list_view.h"
#include "torq/app/windows/main_window.h"
#include "torq/app/windows/textinput_window.h"
#include "torq/core/text.h"
#include "torq/gamedata/gamefolder.h"
#include "torq/packages/install/journal.h"
#include "torq/packages/install/package_writer.h"
#include "torq/packages/install/session.h"
#include "torq/packages/install/tests/scripted_ui.h"
#include "torq/packages/package.h"
#include "torq/archive/img_archive.h"
#include "torq/testsupport/demo_models.h"
#include "torq/testsupport/game_fixture.h"
#include "torq/testsupport/img_fixture.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

// Typed as the description when make_package builds a package, and checked as the start of the
// text the install window shows.
const char* const kDescription = "Tuned landstal, lowered and faster";

// The handling line of landstal in a game folder.
std::string landstal_handling(const fs::path& game) {
  // Tests read this before and after an install or restore, and compare the results to tell
  // whether the package's handling line reached the game folder.
  return line_starting(game / "data" / "handling.cfg", "LANDSTAL");
}

// A package of landstal made in its own folder of the same game, whose
// handling line was changed first (and, with `cheetah_model`, whose model
// is the cheetah's). Returns the changed line.
std::string make_package(int kind, const fs::path& root, const fs::path& package, bool cheetah_model = false) {
  // The package is built from a separate copy of the game under root, so game.dir keeps its
  // original handling line and the two can be told apart.
  const fs::path source = root / "source";
  testsupport::write_game_folder(source, kind);
  if (cheetah_model) {
    // Every entry is kept except landstal.dff, whose bytes become the cheetah's; after an install,
    // the game's archive entry landstal.dff then starts with the cheetah's bytes.
    std::vector<testsupport::ImgEntryDesc> entries = testsupport::demo_archive_entries(kind);
    for (auto& e : entries)
      if (e.name == "landstal.dff") e.data = demo_entry(kind, "cheetah.dff");
    const fs::path img = source / "models" / "gta3.img";
    // San Andreas archives are written in the v2 layout; the other games use v1.
    if (kind == kSanAndreas) {
      testsupport::write_img_v2(img, entries);
    } else {
      testsupport::write_img_v1(img, entries);
    }
  }
  const fs::path handling = source / "data" / "handling.cfg";
  std::vector<std::string> lines = read_lines(handling);
  std::string changed;
  for (std::string& line : lines) {
    // rfind with position 0 only matches at the start of the line, so any line that does not begin
    // with LANDSTAL is left as it is.
    if (line.rfind("LANDSTAL", 0) != 0) continue;
    // The second field is replaced, and the separators around it are kept: for "LANDSTAL 1700.0
    // 5000.0", mass is 8, the next field starts at 9 and ends at 15, giving "LANDSTAL\t2345.0
    // 5000.0".
    const std::size_t mass = line.find_first_of(" \t");
    const std::size_t end = line.find_first_of(" \t", line.find_first_not_of(" \t", mass));
    line = line.substr(0, mass) + "\t2345.0" + line.substr(end);
    // If no line matches, changed stays empty, which droppedPackageIsInstalled checks for. If
    // several lines match, it holds the last one.
    changed = line;
  }
  // The changed line is written back before the session is built, so the session reads it when it
  // loads the source folder.
  write_lines(handling, lines);
  const fs::path temp = root / "source-temp";
  fs::create_directories(temp);
  // The session's temp folder is its own, separate from the game's temp, so the harness started
  // later does not share it.
  install::Session session{GameFolder(source), temp};
  // The source folder is read before the car is selected, so the selection refers to the freshly
  // loaded catalogue with the changed line.
  session.reload();
  session.select_model(catalogue::ListKind::cars, "landstal");
  // The scripted UI answers the save dialog with the package path and supplies the description, so
  // create_package runs without any window.
  install::testing::ScriptedUi ui;
  ui.save_answer = package;
  ui.typed_description = kDescription;
  // The package is created from the selected landstal through session.writer(). The changed line
  // is returned so callers can compare the game folder with it after an install.
  install::create_package(session.state, session.writer(), ui);
  return changed;
}

// Drops these paths on the window as a file manager would.
void drop_on(QWidget& window, const QList<QUrl>& urls) {
  // The mime data lives on the stack and both events point at it, so it must outlive both sends.
  QMimeData data;
  data.setUrls(urls);
  // The same point is used for the enter and the drop events.
  const QPoint at(300, 200);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  // On failure, QVERIFY returns from this function, so no drop is sent to a window that refused
  // the drag.
  QVERIFY(enter.isAccepted());
  // The drop event takes a floating-point position, unlike the enter event.
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &drop);
}

// Answers the description window: checks what it shows, takes a picture,
// then presses the continue button (or Exit).
struct DescriptionAnswer {
  // Chooses which button ends the window: continue when true, Exit when false.
  bool confirm = true;
  // Name for save_screenshot. When empty, no picture is taken.
  QString screenshot;
  // This field and the four after it are filled by the handler while the window is open. The test
  // reads them after the menu action or drop returns.
  QString shown_text;
  QString caption;
  QString summary;  // the line above the text, when shown
  bool read_only = false;
  bool main_window_ready = false;  // the cars list was loaded when it came
  QString typed;                   // typed into it first, when editable

  // The lambda captures this, so the DescriptionAnswer must outlive every dialog it answers. Pass
  // main only when main_window_ready should be measured.
  std::function<int(QDialog&)> handler(MainWindow* main = nullptr) {
    return [this, main](QDialog& dialog) {
      auto* window = qobject_cast<TextInputWindow*>(&dialog);
      // A dialog other than the text input window is rejected without being inspected, and the
      // fields keep their previous values.
      if (window == nullptr) return int(QDialog::Rejected);
      // Showing the dialog and waiting until it is exposed makes isVisible on the summary label
      // and the screenshot reflect what a player sees. If it is never exposed, the dialog is
      // rejected.
      dialog.show();
      if (!QTest::qWaitForWindowExposed(&dialog)) return int(QDialog::Rejected);
      shown_text = window->textbox->toPlainText();
      caption = window->btncontinue->text();
      // A hidden summary line gives an empty string. confirmationSaysWhatThePackageWillDo relies
      // on this for the create window.
      summary = window->summary->isVisible() ? window->summary->text() : QString();
      read_only = window->textbox->isReadOnly();
      if (main != nullptr) {
        main_window_ready = main->isVisible() && main->session()->state().selection.cars_line == 0 &&
                            main->caption_label()->text().startsWith(QStringLiteral("Landstal"));
      }
      if (!typed.isEmpty()) {
        window->textbox->setFocus();
        // Lines are typed one at a time with a Return key between them, so the text box gets real
        // line breaks; the stored package text then ends each line with CR LF.
        const QStringList lines = typed.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
          if (i > 0) QTest::keyClick(window->textbox, Qt::Key_Return);
          QTest::keyClicks(window->textbox, lines[i]);
        }
      }
      if (!screenshot.isEmpty()) save_screenshot(dialog, screenshot);
      // The button click closes the dialog, so result() returns the code that button set.
      QTest::mouseClick(confirm ? window->btncontinue : window->btnexit, Qt::LeftButton);
      return dialog.result();
    };
  }
};

// Opens the pop-up menu under the install button and returns whether
// "Create backup" and "Restore from backup" are enabled; closes it again.
std::pair<bool, bool> backup_items(MainWindow& w) {
  // A click at the centre of the install button's click area opens its pop-up menu.
  ClickArea* button = w.click_area(QStringLiteral("installbtn"));
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  QMenu* menu = w.popup_menu();
  // Waits up to three seconds. On a timeout, {false, false} is returned, which matches neither
  // pair the tests expect, so the failure shows in the comparison.
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000)) return {false, false};
  const std::pair<bool, bool> states{w.menu_item(QStringLiteral("Createbackup"))->isEnabled(),
                                     w.menu_item(QStringLiteral("Restorebackup"))->isEnabled()};
  // The menu is closed and awaited, so a later open_menu_and_click starts from a closed menu.
  menu->hide();
  if (!QTest::qWaitFor([menu] { return !menu->isVisible(); }, 3000)) return {false, false};
  return states;
}

// The triangles of the model the 3D view draws now; -1 when it draws
// nothing new in time.
int drawn_triangles(MainWindow& w) {
  ModelView* view = w.model_view();
  // A window without a 3D view gives -1, the same as a timeout.
  if (view == nullptr) return -1;
  const auto frames = view->frames_drawn();
  // Waits for more than two new frames within five seconds, so the count comes from a frame drawn
  // after the last change, not one already under way.
  if (!QTest::qWaitFor([&] { return view->frames_drawn() > frames + 2; }, 5000)) return -1;
  // The count is read from the session's viewer state, not from the view widget.
  return w.session()->viewer().triangle_count;
}

// A finished install's message starts with "Installation summary:" and two carriage returns, and
// ends with "Done!". The failed install's summary has the same start but not this end.
bool is_summary(const QString& text) {
  return text.startsWith(QStringLiteral("Installation summary:\r\r")) && text.endsWith(QStringLiteral("Done!"));
}

}  // namespace

// Each private slot is one test. Each slot ending in _data fills the rows for the test of the same
// name without it, and TORQ_GUI_TEST_MAIN runs them.
class PackagesTest : public QObject {
  Q_OBJECT

 private slots:
  void droppedPackageIsInstalled();
  void droppedFolderAloneIsNoDrop();
  void commandLinePackageAfterTheCarsList_data();
  void commandLinePackageAfterTheCarsList();
  void commandLineArgumentThatIsNoFileIsIgnored();
  void installFromTheMenuAndCancel();
  void createPackageThroughTheDialogs();
  void restoreFromBackup();
  void everyPackageActionOnEachGame_data();
  void everyPackageActionOnEachGame();
  void failedInstallShowsTheFailureAndNeverDone();
  void stoppedInstallIsRolledBackAtStartWithANotice();
  void confirmationSaysWhatThePackageWillDo();
  void aDamagedPackageIsToldWithAWarning();
};

void PackagesTest::droppedPackageIsInstalled() {
  DemoGame game(kViceCity);
  const fs::path package = game.root.path() / "landstal.trq";
  // The package is built in a separate source folder, so game.dir still holds the original line,
  // which the check below requires to differ from the package's.
  const std::string changed = make_package(kViceCity, game.root.path(), package);
  const std::string original = landstal_handling(game.dir);
  QVERIFY(!changed.empty() && changed != original);

  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  DescriptionAnswer answer;
  answer.screenshot = QStringLiteral("description-window-install");
  // No main window is passed, so main_window_ready is not measured here.
  h.dialogs.on_exec = answer.handler();

  // A folder, a missing file, the package and another file: the first
  // existing file is the package.
  const fs::path other = game.root.path() / "notes.txt";
  write_file_atomic(other, std::string("not a package"));
  drop_on(w, {QUrl::fromLocalFile(QString::fromStdString(game.temp.string())),
              QUrl::fromLocalFile(QStringLiteral("/no/such/file.trq")),
              QUrl::fromLocalFile(QString::fromStdString(package.string())),
              QUrl::fromLocalFile(QString::fromStdString(other.string()))});

  // Exactly one description window came up, so the folder, the missing path and notes.txt opened
  // nothing of their own.
  QCOMPARE(h.dialogs.shown_windows, QStringList({QStringLiteral("wnd_textinput")}));
  QCOMPARE(answer.caption, QStringLiteral("Install mod"));
  QVERIFY(answer.read_only);
  QVERIFY2(answer.shown_text.startsWith(QString::fromLatin1(kDescription)), qPrintable(answer.shown_text));
  // The game files changed, the backup was made, the summary shown.
  QCOMPARE(landstal_handling(game.dir), changed);
  // The automatic backup is named after the car, Backup_ followed by its name, and is stored in
  // the game's CarBackups folder.
  QVERIFY(fs::exists(game.dir / "CarBackups" / "Backup_landstal.trq"));
  QCOMPARE(h.dialogs.messages.size(), 1);
  QVERIFY2(is_summary(h.dialogs.messages[0]), qPrintable(h.dialogs.messages[0]));
  QVERIFY(h.dialogs.errors.isEmpty());
  // The lists show the catalogue as it is now, the selection kept.
  QCOMPARE(w.session()->state().selection.cars_line, 0);
  // The caption still names Landstal, so the reload after the install kept the selected car.
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Landstal (130)"));
}

void PackagesTest::droppedFolderAloneIsNoDrop() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  // drop_on checks that the drag enter was accepted even for a lone folder. What is tested is that
  // the drop itself leads to no window or message.
  drop_on(*h.windows.torq, {QUrl::fromLocalFile(QString::fromStdString(game.dir.string()))});
  QVERIFY(h.dialogs.shown_windows.isEmpty());
  QVERIFY(h.dialogs.messages.isEmpty());
  QVERIFY(h.dialogs.errors.isEmpty());
}

// One row per game kind, filled by add_game_rows.
void PackagesTest::commandLinePackageAfterTheCarsList_data() { add_game_rows(); }

void PackagesTest::commandLinePackageAfterTheCarsList() {
  QFETCH(int, kind);
  DemoGame game(kind);
  const fs::path package = game.root.path() / "landstal.trq";
  const std::string changed = make_package(kind, game.root.path(), package);

  Harness h;
  DescriptionAnswer answer;
  // The handler is built inside the lambda, at exec time, because h.windows.torq does not exist
  // until start_and_show has run.
  h.dialogs.on_exec = [&](QDialog& dialog) { return answer.handler(h.windows.torq.get())(dialog); };
  // The package path is passed as the command-line argument, and the description window must not
  // come before the cars list is loaded.
  QVERIFY(h.start_and_show(options_for(game.dir, package.string()), game.temp));

  QCOMPARE(h.dialogs.shown_windows, QStringList({QStringLiteral("wnd_textinput")}));
  QVERIFY(answer.main_window_ready);
  QCOMPARE(landstal_handling(game.dir), changed);
  QCOMPARE(h.dialogs.messages.size(), 1);
  QVERIFY2(is_summary(h.dialogs.messages[0]), qPrintable(h.dialogs.messages[0]));
}

void PackagesTest::commandLineArgumentThatIsNoFileIsIgnored() {
  DemoGame game(kViceCity);
  const std::string original = landstal_handling(game.dir);
  Harness h;
  // Two starts in one harness: the first names a missing file, the second a folder. Neither may
  // open a window, show a message or touch the game.
  QVERIFY(h.start_and_show(options_for(game.dir, (game.root.path() / "missing.trq").string()), game.temp));
  QVERIFY(h.start_and_show(options_for(game.dir, game.dir.string()), game.temp));  // a folder
  QVERIFY(h.dialogs.shown_windows.isEmpty());
  QVERIFY(h.dialogs.messages.isEmpty());
  QVERIFY(h.dialogs.errors.isEmpty());
  QCOMPARE(landstal_handling(game.dir), original);
}

void PackagesTest::installFromTheMenuAndCancel() {
  DemoGame game(kViceCity);
  const fs::path package = game.root.path() / "landstal.trq";
  const std::string changed = make_package(kViceCity, game.root.path(), package);
  const std::string original = landstal_handling(game.dir);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;

  // Cancelled in the open dialog: nothing is asked.
  h.dialogs.open_answers = {QString()};
  open_menu_and_click(w, "InstallTRQ1");
  // The filter is given as description, bar, then pattern.
  QCOMPARE(h.dialogs.open_filters, QStringList({QStringLiteral("Gearloft MOD|*.trq")}));
  QVERIFY(h.dialogs.shown_windows.isEmpty());

  // Cancelled in the description window: nothing installed, no backup.
  DescriptionAnswer cancel;
  cancel.confirm = false;
  h.dialogs.on_exec = cancel.handler();
  // The answers list is set again before each menu click, so every attempt gets its own path.
  h.dialogs.open_answers = {QString::fromStdString(package.string())};
  open_menu_and_click(w, "InstallTRQ1");
  QCOMPARE(h.dialogs.shown_windows.size(), 1);
  QCOMPARE(landstal_handling(game.dir), original);
  // Not even the CarBackups folder exists, so the backup is only made after the window is
  // confirmed.
  QVERIFY(!fs::exists(game.dir / "CarBackups"));
  QVERIFY(h.dialogs.messages.isEmpty());

  DescriptionAnswer confirm;
  h.dialogs.on_exec = confirm.handler();
  h.dialogs.open_answers = {QString::fromStdString(package.string())};
  open_menu_and_click(w, "InstallTRQ1");
  QCOMPARE(landstal_handling(game.dir), changed);
  QCOMPARE(h.dialogs.messages.size(), 1);
  QVERIFY(is_summary(h.dialogs.messages[0]));
}

void PackagesTest::createPackageThroughTheDialogs() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  EntryListView* cars = w.list_view(ListKind::cars);
  // Row 1 of the cars list is the cheetah. The click lands at the centre of that row.
  QTest::mouseClick(cars->viewport(), Qt::LeftButton, {},
                    cars->visualRect(cars->model()->index(1, 0)).center());  // cheetah

  // Cancelled in the save dialog: no description window, no file.
  h.dialogs.save_answers = {QString()};
  open_menu_and_click(w, "Createpackage1");
  QCOMPARE(h.dialogs.save_filters, QStringList({QStringLiteral("Gearloft MOD|*.trq")}));
  QVERIFY(h.dialogs.shown_windows.isEmpty());

  // The name is given with a .pkg extension. The checks below show the file is written as .trq
  // instead, and no .pkg file is made.
  const fs::path chosen = game.root.path() / "my cheetah.pkg";
  h.dialogs.save_answers = {QString::fromStdString(chosen.string())};
  DescriptionAnswer answer;
  answer.typed = QStringLiteral("My cheetah\nwith new wheels");
  answer.screenshot = QStringLiteral("description-window-create");
  h.dialogs.on_exec = answer.handler();
  open_menu_and_click(w, "Createpackage1");

  QCOMPARE(answer.caption, QStringLiteral("Create mod"));
  QVERIFY(!answer.read_only);
  // The create window starts with an empty, editable text box, unlike the install window.
  QVERIFY(answer.shown_text.isEmpty());
  const fs::path written = game.root.path() / "my cheetah.trq";
  QVERIFY(fs::exists(written));
  QVERIFY(!fs::exists(chosen));
  const Package p = read_package_file(written);
  QCOMPARE(p.kind, tags::kCARM);
  QCOMPARE(p.game, tags::kGTVC);
  // Each typed line is stored ending in CR LF, the last one included.
  QCOMPARE(QString::fromStdString(p.text(tags::kTEXT)), QStringLiteral("My cheetah\r\nwith new wheels\r\n"));
  // The package carries the selected car's IDE line taken from the catalogue.
  QVERIFY(QString::fromStdString(p.text(tags::kIDEL)).startsWith(QStringLiteral("145,")));
  QVERIFY(h.dialogs.errors.isEmpty());
}

void PackagesTest::restoreFromBackup() {
  DemoGame game(kViceCity);
  const fs::path package = game.root.path() / "landstal.trq";
  const std::string changed = make_package(kViceCity, game.root.path(), package);
  const std::string original = landstal_handling(game.dir);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  DescriptionAnswer install;
  h.dialogs.on_exec = install.handler();
  // The package is installed first, so the automatic backup exists for the restore below.
  drop_on(w, {QUrl::fromLocalFile(QString::fromStdString(package.string()))});
  QCOMPARE(landstal_handling(game.dir), changed);

  DescriptionAnswer restore;
  restore.screenshot = QStringLiteral("description-window-restore");
  h.dialogs.on_exec = restore.handler();
  open_menu_and_click(w, "Restorebackup");
  QVERIFY2(restore.shown_text.startsWith(QStringLiteral("This backup was automaticly created at: ")),
           qPrintable(restore.shown_text));
  QVERIFY(restore.read_only);
  QCOMPARE(landstal_handling(game.dir), original);
  // The second message is the restore's summary; the first is the install's.
  QCOMPARE(h.dialogs.messages.size(), 2);
  QVERIFY(is_summary(h.dialogs.messages[1]));
  // The backup stays, and is the state before the package.
  QVERIFY(fs::exists(game.dir / "CarBackups" / "Backup_landstal.trq"));
}

// Each row pairs a game kind with the game tag that its packages and backups must carry.
void PackagesTest::everyPackageActionOnEachGame_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<quint32>("game_tag");
  QTest::newRow("gta3") << kGta3 << quint32(tags::kGTA3);
  QTest::newRow("vc") << kViceCity << quint32(tags::kGTVC);
  QTest::newRow("sa") << kSanAndreas << quint32(tags::kGTSA);
}

void PackagesTest::everyPackageActionOnEachGame() {
  QFETCH(int, kind);
  QFETCH(quint32, game_tag);
  DemoGame game(kind);
  const fs::path package = game.root.path() / "landstal.trq";
  // With true, the package also carries the cheetah's model, so the archive and the 3D view change
  // too.
  const std::string changed = make_package(kind, game.root.path(), package, true);
  const std::string original = landstal_handling(game.dir);
  const std::vector<std::uint8_t> landstal_dff = demo_entry(kind, "landstal.dff");
  const std::vector<std::uint8_t> cheetah_dff = demo_entry(kind, "cheetah.dff");
  // Before anything runs, the game's archive still holds landstal's own model. starts_with_bytes
  // compares only a prefix.
  QVERIFY(starts_with_bytes(archive_entry(game.dir, "landstal.dff"), landstal_dff));
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  const fs::path backups = game.dir / "CarBackups";

  // No backup yet: only "Create backup" is offered.
  QCOMPARE(backup_items(w), std::make_pair(true, false));
  // The landstal triangle count is kept to tell the later models apart.
  const int landstal_triangles = drawn_triangles(w);
  QVERIFY(landstal_triangles > 0);

  // Install from the menu, confirmed: the automatic backup of the state
  // before, the game files and the archive changed, the summary.
  DescriptionAnswer confirm;
  h.dialogs.on_exec = confirm.handler();
  h.dialogs.open_answers = {QString::fromStdString(package.string())};
  open_menu_and_click(w, "InstallTRQ1");
  QCOMPARE(landstal_handling(game.dir), changed);
  QVERIFY(starts_with_bytes(archive_entry(game.dir, "landstal.dff"), cheetah_dff));
  QCOMPARE(h.dialogs.messages.size(), 1);
  const QString summary = h.dialogs.messages[0];
  QVERIFY2(is_summary(summary), qPrintable(summary));
  for (const char* line : {"installing...", "Replacing IDE entries...", "Replacing handling data...",
                           "Replacing model...", "Replacing textures..."}) {
    QVERIFY2(summary.contains(QString::fromLatin1(line)), line);
  }
  QVERIFY(summary.contains(QStringLiteral(" >> Replacing model landstal.dff at index ")));
  const fs::path backup = backups / "Backup_landstal.trq";
  QVERIFY(fs::exists(backup));
  // The backup must hold the state before the install: the original handling line, the game's tag,
  // the automatic note and a model record.
  const Package saved = read_package_file(backup);
  QCOMPARE(saved.kind, tags::kCARM);
  QCOMPARE(saved.game, std::uint32_t(game_tag));
  QCOMPARE(saved.text(tags::kCFGL), original);
  QVERIFY(QString::fromStdString(saved.text(tags::kTEXT))
              .startsWith(QStringLiteral("This backup was automaticly created at: ")));
  QVERIFY(saved.has(tags::kMODL));
  // Writing and reading the backup leaves the installed model in the archive.
  QVERIFY(starts_with_bytes(archive_entry(game.dir, "landstal.dff"), cheetah_dff));
  QCOMPARE(backup_items(w), std::make_pair(false, true));

  // The list shows the new state and the view draws the new model.
  QCOMPARE(w.caption_label()->text().left(8), QStringLiteral("Landstal"));
  const int installed_triangles = drawn_triangles(w);
  // A count that differs from landstal's shows that the view reloaded the model after the install.
  QVERIFY(installed_triangles > 0 && installed_triangles != landstal_triangles);

  // Restore from the menu: the state before the package again.
  const auto backup_bytes = read_file(backup);
  DescriptionAnswer restore;
  h.dialogs.on_exec = restore.handler();
  open_menu_and_click(w, "Restorebackup");
  QVERIFY(restore.shown_text.startsWith(QStringLiteral("This backup was automaticly created at: ")));
  QCOMPARE(landstal_handling(game.dir), original);
  QVERIFY(starts_with_bytes(archive_entry(game.dir, "landstal.dff"), landstal_dff));
  QCOMPARE(h.dialogs.messages.size(), 2);
  QVERIFY(is_summary(h.dialogs.messages[1]));
  QCOMPARE(read_file(backup), backup_bytes);
  // After the restore, the view draws landstal's model again, with its first triangle count.
  QCOMPARE(drawn_triangles(w), landstal_triangles);

  // "Create backup" of another car, then the menu turns around for it.
  EntryListView* cars = w.list_view(ListKind::cars);
  // Row 1 selects the cheetah, which has no backup yet, so the menu offers only Create backup
  // again.
  QTest::mouseClick(cars->viewport(), Qt::LeftButton, {}, cars->visualRect(cars->model()->index(1, 0)).center());
  QCOMPARE(backup_items(w), std::make_pair(true, false));
  open_menu_and_click(w, "Createbackup");
  const fs::path cheetah_backup = backups / "Backup_cheetah.trq";
  QVERIFY(fs::exists(cheetah_backup));
  QCOMPARE(backup_items(w), std::make_pair(false, true));

  // "Create TRQ package" of it, under a name typed without extension.
  h.dialogs.save_answers = {QString::fromStdString((game.root.path() / "cheetah").string())};
  DescriptionAnswer describe;
  describe.typed = QStringLiteral("Cheetah as it was");
  h.dialogs.on_exec = describe.handler();
  open_menu_and_click(w, "Createpackage1");
  const Package made = read_package_file(game.root.path() / "cheetah.trq");
  QCOMPARE(made.game, std::uint32_t(game_tag));
  QCOMPARE(made.text(tags::kTEXT), std::string("Cheetah as it was\r\n"));
  // last() gives the package's final model record, which must be the cheetah's model as it is in
  // the game now.
  QVERIFY(starts_with_bytes(made.last(tags::kMODL)->bytes, cheetah_dff));
  // San Andreas packages carry the carmods line, the older games the
  // collision records.
  QCOMPARE(made.has(tags::kCMOD), kind == kSanAndreas);
  QCOMPARE(made.has(tags::kCOLL), kind != kSanAndreas);
  QVERIFY(h.dialogs.errors.isEmpty());
}

void PackagesTest::failedInstallShowsTheFailureAndNeverDone() {
  DemoGame game(kSanAndreas);
  const fs::path package = game.root.path() / "landstal.trq";
  const std::string changed = make_package(kSanAndreas, game.root.path(), package);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  DescriptionAnswer confirm;
  h.dialogs.on_exec = confirm.handler();
  drop_on(w, {QUrl::fromLocalFile(QString::fromStdString(package.string()))});
  // The first install succeeds and leaves the backup in place for the second one.
  QCOMPARE(h.dialogs.messages.size(), 1);

  // The backup exists; carmods.dat, which the catalogue does not need, is
  // gone: the install ends at its step, after the handling line.
  const fs::path handling = game.dir / "data" / "handling.cfg";
  // The handling line is set to a known value, so the check afterwards can show that the second
  // install's handling step was undone.
  std::vector<std::string> lines = read_lines(handling);
  for (std::string& line : lines)
    if (line == changed) line = "LANDSTAL 1.0 2.0 3.0 4.0 5.0";
  write_lines(handling, lines);
  // Removing carmods.dat makes the install's step for that file fail.
  fs::remove(game.dir / "data" / "carmods.dat");
  drop_on(w, {QUrl::fromLocalFile(QString::fromStdString(package.string()))});

  QCOMPARE(h.dialogs.messages.size(), 2);
  const QString summary = h.dialogs.messages[1];
  QVERIFY2(summary.startsWith(QStringLiteral("Installation summary:\r\r")), qPrintable(summary));
  QVERIFY2(summary.contains(QStringLiteral(" >> Error: ")) && summary.contains(QStringLiteral("carmods.dat")),
           qPrintable(summary));
  QVERIFY2(summary.contains(QStringLiteral("Installation incomplete: a step failed, see above.\r\nRolled back: ")),
           qPrintable(summary));
  QVERIFY2(summary.endsWith(QStringLiteral(" restored")), qPrintable(summary));
  QVERIFY(!summary.contains(QStringLiteral("Done!")));
  // The step that failed comes before the model step, so the model is never replaced.
  QVERIFY(!summary.contains(QStringLiteral("Replacing model...")));
  // The steps before it are rolled back.
  QCOMPARE(landstal_handling(game.dir), std::string("LANDSTAL 1.0 2.0 3.0 4.0 5.0"));
  // The program goes on: the lists are loaded, the same car selected.
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Landstal (400)"));
}

// A journal left by an installation that was stopped: the program rolls
// it back before it reads the game's files, and says so in a notice.
void PackagesTest::stoppedInstallIsRolledBackAtStartWithANotice() {
  DemoGame game(kViceCity);
  const fs::path carcols = game.dir / "data" / "carcols.dat";
  const std::vector<std::uint8_t> before = read_file(carcols);
  // The journal is written while carcols.dat still holds its original bytes, then the file is
  // overwritten, as an install that stopped midway would leave it.
  install::Journal journal;
  journal.add_file(carcols);
  journal.write(install::journal_path(game.dir));
  write_file_atomic(carcols, std::string("half installed\r\n"));

  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  // The only message at start is the rollback notice, which names one restored file.
  QCOMPARE(h.dialogs.messages.size(), 1);
  QVERIFY2(h.dialogs.messages[0].contains(QStringLiteral("Rolled back: 1 file restored")),
           qPrintable(h.dialogs.messages[0]));
  QVERIFY(read_file(carcols) == before);
  // After the rollback, the journal file is removed, so the next start has nothing to roll back.
  QVERIFY(!fs::exists(install::journal_path(game.dir)));
}

void PackagesTest::confirmationSaysWhatThePackageWillDo() {
  DemoGame game(kSanAndreas);
  const fs::path package = game.root.path() / "landstal.trq";
  // Only the package file is needed here; the changed line is not used.
  make_package(kSanAndreas, game.root.path(), package);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  DescriptionAnswer confirm;
  confirm.screenshot = QStringLiteral("package-confirmation");
  h.dialogs.on_exec = confirm.handler();
  drop_on(w, {QUrl::fromLocalFile(QString::fromStdString(package.string()))});
  // The summary line above the text names the game, the car and the kinds of data the package
  // replaces.
  QVERIFY2(confirm.summary.startsWith(QStringLiteral("For San Andreas: replaces the car landstal (400) with data "
                                                     "lines (IDE, handling")),
           qPrintable(confirm.summary));
  QVERIFY2(confirm.summary.contains(QStringLiteral("a model")) && confirm.summary.contains(QStringLiteral("textures")),
           qPrintable(confirm.summary));
  QCOMPARE(h.dialogs.messages.size(), 1);
  QVERIFY(is_summary(h.dialogs.messages[0]));

  // Creating a package shows no such line.
  DescriptionAnswer create;
  // The create window is closed with Exit; only its caption and summary line are checked.
  create.confirm = false;
  h.dialogs.on_exec = create.handler();
  // A save answer is given so that the create action reaches the description window.
  h.dialogs.save_answers = {QString::fromStdString((game.root.path() / "new.trq").string())};
  open_menu_and_click(w, "Createpackage1");
  QCOMPARE(create.caption, QStringLiteral("Create mod"));
  QVERIFY(create.summary.isEmpty());
}

void PackagesTest::aDamagedPackageIsToldWithAWarning() {
  DemoGame game(kViceCity);
  const fs::path package = game.root.path() / "landstal.trq";
  make_package(kViceCity, game.root.path(), package);
  // Cut short, as a download that broke off.
  std::vector<std::uint8_t> bytes = read_file(package);
  // Half the bytes are kept, so reading the package must fail partway through.
  bytes.resize(bytes.size() / 2);
  write_file_atomic(package, bytes);
  const std::string handling = landstal_handling(game.dir);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  drop_on(w, {QUrl::fromLocalFile(QString::fromStdString(package.string()))});

  // The damage is reported as one warning, not as an error or a message, and nothing is installed.
  QCOMPARE(h.dialogs.warnings.size(), 1);
  const QString text = h.dialogs.warnings[0];
  QVERIFY2(text.startsWith(QString::fromStdString(package.string()) + QStringLiteral(" is damaged or incomplete.")),
           qPrintable(text));
  // zlib's own words stay in the message.
  QVERIFY2(text.contains(QStringLiteral("error")), qPrintable(text));
  // The warning is parented to the main window.
  QCOMPARE(h.dialogs.warning_windows[0].data(), static_cast<QWidget*>(&w));
  QVERIFY(h.dialogs.messages.isEmpty());
  QVERIFY(h.dialogs.errors.isEmpty());
  QVERIFY(h.dialogs.shown_windows.isEmpty());
  QCOMPARE(landstal_handling(game.dir), handling);

  // The box as the player sees it: warning icon, the program's title.
  QtDialogs real;
  const SeenBox box = see_box([&] { real.warning(&w, text); }, QStringLiteral("box-damaged-package"));
  QVERIFY(box.seen);
  QCOMPARE(box.icon, static_cast<int>(QMessageBox::Warning));
  QCOMPARE(box.title, QStringLiteral("TORQ"));
  QCOMPARE(box.parent_window.data(), static_cast<QWidget*>(&w));
}

// Defines the program's main function, which runs the PackagesTest slots.
TORQ_GUI_TEST_MAIN(PackagesTest)
#include "packages_test.moc"
