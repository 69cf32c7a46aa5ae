// Packages and backups through the main window: a package dropped on it,
// named on the command line, or chosen in the open dialog; a package
// created through the save dialog and the description window; a backup
// restored. The description window is the real one, answered by the test.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "torq/app/tests/gui_test_support.h"
#include "torq/app/windows/click_area.h"
#include "torq/app/windows/entry_list_view.h"
#include "torq/app/windows/main_window.h"
#include "torq/app/windows/textinput_window.h"
#include "torq/core/text.h"
#include "torq/gamedata/gamefolder.h"
#include "torq/packages/install/package_writer.h"
#include "torq/packages/install/session.h"
#include "torq/packages/install/tests/scripted_ui.h"
#include "torq/packages/package.h"
#include "torq/testsupport/game_fixture.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

const char* const kDescription = "Tuned landstal, lowered and faster";

// The handling line of landstal in a game folder.
std::string landstal_handling(const fs::path& game) { return line_starting(game / "data" / "handling.cfg", "LANDSTAL"); }

// A package of landstal made in its own folder of the same game, whose
// handling line was changed first. Returns the changed line.
std::string make_package(int kind, const fs::path& root, const fs::path& package) {
  const fs::path source = root / "source";
  testsupport::write_game_folder(source, kind);
  const fs::path handling = source / "data" / "handling.cfg";
  std::vector<std::string> lines = read_lines(handling);
  std::string changed;
  for (std::string& line : lines) {
    if (line.rfind("LANDSTAL", 0) != 0) continue;
    const std::size_t mass = line.find_first_of(" \t");
    const std::size_t end = line.find_first_of(" \t", line.find_first_not_of(" \t", mass));
    line = line.substr(0, mass) + "\t2345.0" + line.substr(end);
    changed = line;
  }
  write_lines(handling, lines);
  const fs::path temp = root / "source-temp";
  fs::create_directories(temp);
  install::Session session{GameFolder(source), temp};
  session.reload();
  session.select_model(catalogue::ListKind::cars, "landstal");
  install::testing::ScriptedUi ui;
  ui.save_answer = package;
  ui.typed_description = kDescription;
  install::Createpackage1Click(session.state, session.writer(), ui);
  return changed;
}

// Drops these paths on the window as a file manager would.
void drop_on(QWidget& window, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint at(300, 200);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &drop);
}

// Answers the description window: checks what it shows, takes a picture,
// then presses the continue button (or Exit).
struct DescriptionAnswer {
  bool confirm = true;
  QString screenshot;
  QString shown_text;
  QString caption;
  bool read_only = false;
  bool main_window_ready = false;  // the cars list was loaded when it came
  QString typed;                   // typed into it first, when editable

  std::function<int(QDialog&)> handler(MainWindow* main = nullptr) {
    return [this, main](QDialog& dialog) {
      auto* window = qobject_cast<TextInputWindow*>(&dialog);
      if (window == nullptr) return int(QDialog::Rejected);
      dialog.show();
      if (!QTest::qWaitForWindowExposed(&dialog)) return int(QDialog::Rejected);
      shown_text = window->textbox->toPlainText();
      caption = window->btncontinue->text();
      read_only = window->textbox->isReadOnly();
      if (main != nullptr) {
        main_window_ready = main->isVisible() && main->session()->state().box_cars.item_index == 0 &&
                            main->caption_label()->text().startsWith(QStringLiteral("Landstal"));
      }
      if (!typed.isEmpty()) {
        window->textbox->setFocus();
        const QStringList lines = typed.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
          if (i > 0) QTest::keyClick(window->textbox, Qt::Key_Return);
          QTest::keyClicks(window->textbox, lines[i]);
        }
      }
      if (!screenshot.isEmpty()) save_screenshot(dialog, screenshot);
      QTest::mouseClick(confirm ? window->btncontinue : window->btnexit, Qt::LeftButton);
      return dialog.result();
    };
  }
};

void open_menu_and_click(MainWindow& w, const char* item) {
  ClickArea* button = w.click_area(QStringLiteral("installbtn"));
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  QMenu* menu = w.popup_menu();
  QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000));
  QVERIFY(QTest::qWaitForWindowExposed(menu));
  QAction* action = w.menu_item(QString::fromLatin1(item));
  QVERIFY(action->isEnabled());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

bool is_summary(const QString& text) {
  return text.startsWith(QStringLiteral("Installation summary:\r\r")) && text.endsWith(QStringLiteral("Done!"));
}

}  // namespace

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
};

void PackagesTest::droppedPackageIsInstalled() {
  DemoGame game(kViceCity);
  const fs::path package = game.root.path() / "landstal.trq";
  const std::string changed = make_package(kViceCity, game.root.path(), package);
  const std::string original = landstal_handling(game.dir);
  QVERIFY(!changed.empty() && changed != original);

  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  DescriptionAnswer answer;
  answer.screenshot = QStringLiteral("description-window-install");
  h.dialogs.on_exec = answer.handler();

  // A folder, a missing file, the package and another file: the first
  // existing file is the package.
  const fs::path other = game.root.path() / "notes.txt";
  write_file_atomic(other, std::string("not a package"));
  drop_on(w, {QUrl::fromLocalFile(QString::fromStdString(game.temp.string())),
              QUrl::fromLocalFile(QStringLiteral("/no/such/file.trq")),
              QUrl::fromLocalFile(QString::fromStdString(package.string())),
              QUrl::fromLocalFile(QString::fromStdString(other.string()))});

  QCOMPARE(h.dialogs.shown_windows, QStringList({QStringLiteral("wnd_textinput")}));
  QCOMPARE(answer.caption, QStringLiteral("Install mod"));
  QVERIFY(answer.read_only);
  QVERIFY2(answer.shown_text.startsWith(QString::fromLatin1(kDescription)), qPrintable(answer.shown_text));
  // The game files changed, the backup was made, the summary shown.
  QCOMPARE(landstal_handling(game.dir), changed);
  QVERIFY(fs::exists(game.dir / "CarBackups" / "Backup_landstal.trq"));
  QCOMPARE(h.dialogs.messages.size(), 1);
  QVERIFY2(is_summary(h.dialogs.messages[0]), qPrintable(h.dialogs.messages[0]));
  QVERIFY(h.dialogs.errors.isEmpty());
  // The lists show the catalogue as it is now, the selection kept.
  QCOMPARE(w.session()->state().box_cars.item_index, 0);
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Landstal (130)"));
}

void PackagesTest::droppedFolderAloneIsNoDrop() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  drop_on(*h.windows.torq, {QUrl::fromLocalFile(QString::fromStdString(game.dir.string()))});
  QVERIFY(h.dialogs.shown_windows.isEmpty());
  QVERIFY(h.dialogs.messages.isEmpty());
  QVERIFY(h.dialogs.errors.isEmpty());
}

void PackagesTest::commandLinePackageAfterTheCarsList_data() {
  QTest::addColumn<int>("kind");
  QTest::newRow("gta3") << kGta3;
  QTest::newRow("vc") << kViceCity;
  QTest::newRow("sa") << kSanAndreas;
}

void PackagesTest::commandLinePackageAfterTheCarsList() {
  QFETCH(int, kind);
  DemoGame game(kind);
  const fs::path package = game.root.path() / "landstal.trq";
  const std::string changed = make_package(kind, game.root.path(), package);

  Harness h;
  DescriptionAnswer answer;
  h.dialogs.on_exec = [&](QDialog& dialog) { return answer.handler(h.windows.torq.get())(dialog); };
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
  QCOMPARE(h.dialogs.open_filters, QStringList({QStringLiteral("Gearloft MOD|*.trq")}));
  QVERIFY(h.dialogs.shown_windows.isEmpty());

  // Cancelled in the description window: nothing installed, no backup.
  DescriptionAnswer cancel;
  cancel.confirm = false;
  h.dialogs.on_exec = cancel.handler();
  h.dialogs.open_answers = {QString::fromStdString(package.string())};
  open_menu_and_click(w, "InstallTRQ1");
  QCOMPARE(h.dialogs.shown_windows.size(), 1);
  QCOMPARE(landstal_handling(game.dir), original);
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
  QTest::mouseClick(cars->viewport(), Qt::LeftButton, {},
                    cars->visualRect(cars->model()->index(1, 0)).center());  // cheetah

  // Cancelled in the save dialog: no description window, no file.
  h.dialogs.save_answers = {QString()};
  open_menu_and_click(w, "Createpackage1");
  QCOMPARE(h.dialogs.save_filters, QStringList({QStringLiteral("Gearloft MOD|*.trq")}));
  QVERIFY(h.dialogs.shown_windows.isEmpty());

  const fs::path chosen = game.root.path() / "my cheetah.pkg";
  h.dialogs.save_answers = {QString::fromStdString(chosen.string())};
  DescriptionAnswer answer;
  answer.typed = QStringLiteral("My cheetah\nwith new wheels");
  answer.screenshot = QStringLiteral("description-window-create");
  h.dialogs.on_exec = answer.handler();
  open_menu_and_click(w, "Createpackage1");

  QCOMPARE(answer.caption, QStringLiteral("Create mod"));
  QVERIFY(!answer.read_only);
  QVERIFY(answer.shown_text.isEmpty());
  const fs::path written = game.root.path() / "my cheetah.trq";
  QVERIFY(fs::exists(written));
  QVERIFY(!fs::exists(chosen));
  const Package p = read_package_file(written);
  QCOMPARE(p.kind, tags::kCARM);
  QCOMPARE(p.game, tags::kGTVC);
  QCOMPARE(QString::fromStdString(p.text(tags::kTEXT)), QStringLiteral("My cheetah\r\nwith new wheels\r\n"));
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
  QCOMPARE(h.dialogs.messages.size(), 2);
  QVERIFY(is_summary(h.dialogs.messages[1]));
  // The backup stays, and is the state before the package.
  QVERIFY(fs::exists(game.dir / "CarBackups" / "Backup_landstal.trq"));
}

TORQ_GUI_TEST_MAIN(PackagesTest)
#include "packages_test.moc"
