// The main window as a person uses it: start-up on each game, the no-game
// box, the lists and their buttons, the search box, right clicks, the
// pop-up menu and its backup items, the side buttons, the running-game
// check and the general error handler.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "torq/app/entry_list_model.h"
#include "torq/app/tests/gui_test_support.h"
#include "torq/app/view/model_view.h"
#include "torq/app/windows/about_window.h"
#include "torq/app/windows/click_area.h"
#include "torq/app/windows/colour_grid.h"
#include "torq/app/windows/companion_windows.h"
#include "torq/app/windows/data_editor_window.h"
#include "torq/app/windows/info_window.h"
#include "torq/app/windows/installer_window.h"
#include "torq/app/windows/entry_list_view.h"
#include "torq/app/windows/main_window.h"
#include "torq/app/windows/view_panel.h"
#include "torq/app/windows/web_panel.h"
#include "torq/app/platform/game_process.h"
#include "torq/archive/img_archive.h"
#include "torq/formats/dff_reader.h"
#include "torq/gamedata/gamefolder.h"
#include "torq/testsupport/game_fixture.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

QPoint row_centre(EntryListView* view, int row) { return view->visualRect(view->model()->index(row, 0)).center(); }

void click_row(EntryListView* view, int row, Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseClick(view->viewport(), button, {}, row_centre(view, row));
}

void click(MainWindow& window, const char* area) {
  ClickArea* target = window.click_area(QString::fromLatin1(area));
  QVERIFY2(target != nullptr, area);
  QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

QStringList list_texts(EntryListView* view) {
  QStringList texts;
  for (int row = 0; row < view->model()->rowCount(); ++row) texts << view->model()->index(row, 0).data().toString();
  return texts;
}

// The install button's click waits for the double-click time first.
bool wait_for_menu(QMenu* menu) {
  return QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000) && QTest::qWaitForWindowExposed(menu);
}

// Clicks a pop-up menu item where a person would.
void click_menu_item(QMenu* menu, QAction* action) {
  QVERIFY(menu->isVisible());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// Watches folders for files being opened.
class OpenWatch {
 public:
  explicit OpenWatch(const std::vector<fs::path>& folders) : fd_(inotify_init1(IN_NONBLOCK)) {
    for (const fs::path& folder : folders) inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() { close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Names of the files (not folders) opened or read since the start.
  QStringList opened_files() const {
    QStringList names;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + i);
        if ((event->mask & IN_ISDIR) == 0) names << QString::fromLocal8Bit(event->len > 0 ? event->name : "(watched)");
        i += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

int first_car_id(int kind) { return testsupport::demo_cars(kind).front().id; }

// Adds Vice City car lines to the demo catalogue: model `name`, id from
// 900 on; their models are not in the archive.
void add_vc_cars(const fs::path& game, const std::vector<std::string>& names) {
  std::ofstream ide(game / "data" / "default.ide", std::ios::app | std::ios::binary);
  ide << "cars\r\n";
  int id = 900;
  for (const std::string& name : names) {
    ide << id++ << ", " << name << ", " << name << ", car, LANDSTAL, " << name
        << ", null, richfamily, 10, 7, 0, 251, 0.8\r\n";
  }
  ide << "end\r\n";
}

// Random bytes in place of an archive entry.
void scramble_entry(const fs::path& game, const std::string& entry) {
  img::ImgArchive archive = img::ImgArchive::open(game / "models" / "gta3.img");
  const auto index = archive.find(entry);
  QVERIFY(index.has_value());
  std::vector<std::uint8_t> noise(900);
  std::uint32_t x = 7;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  archive.replace(*index, noise);
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startupOnEachGame_data();
  void startupOnEachGame();
  void noGameShowsTheBoxAndReadsNoGameFile();
  void listButtonsSwitchLists();
  void pedestriansButtonIsRevealedByDoubleClick();
  void webPanelToggles();
  void clicksAndKeysLoadEntries();
  void searchSelectsFirstMatch_data();
  void searchSelectsFirstMatch();
  void rightClickSelectsAndOpensMenu();
  void menuItemsInOrder();
  void backupItemsFollowTheBackupFile();
  void installButtonOpensMenuBelowIt();
  void installButtonDoubleClickOpensInstaller();
  void sideButtons();
  void runningGameEndsTheProgram();
  void handlerErrorsAreShownAndTheProgramGoesOn();
  void backgroundAndCaptionDragTheWindow();
  void viewPanelHoldsAViewWidget();
  void viewIsSetUpBeforeTheCatalogueAndShowsTheModel_data();
  void viewIsSetUpBeforeTheCatalogueAndShowsTheModel();
  void windowsTheStartDoesNotNeedComeAfterItsFirstFrame();
  void snapshotOfTheShownFrameReadsItBackUnlessItIsStale();
  void dragWheelAndKeypadMoveTheCamera();
  void viewButtonsChangeThePicture();
  void panelMouseOpensMenuAndDetails();
  void menuItemsOfTheView();
  void aModelThatCannotBeShownSaysWhyInTheView();
  void aMissingArchiveIsToldOnceAtStart();
  void quickClickOnTheSkinLeavesTheWindowWhereItIs();
  void paintedButtonsWorkFromTheKeyboardAndShowWhatIsInEffect();
  void searchWithoutHitSaysSoAndTheLastRowShowsWhole();
  void escapeClosesTheDetailsWindowAndTheBoxes();
  void fileDialogsOpenInTheGameFolder();
};

void MainWindowTest::startupOnEachGame_data() { add_game_rows(); }

void MainWindowTest::startupOnEachGame() {
  QFETCH(int, kind);
  QFETCH(QString, name);
  DemoGame game(kind);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;

  QCOMPARE(w.windowTitle(), QStringLiteral("TORQ"));
  QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
  QCOMPARE(w.size(), QSize(599, 525));
  QCOMPARE(w.minimumSize(), QSize(599, 525));

  // The cars list shown and filled, its first car loaded and captioned.
  EntryListView* cars = w.list_view(ListKind::cars);
  QVERIFY(cars->isVisible());
  QVERIFY(!w.list_view(ListKind::weap)->isVisible());
  QVERIFY(!w.list_view(ListKind::peds)->isVisible());
  QStringList expected;
  for (const auto& car : testsupport::demo_cars(kind)) expected << QString::fromStdString(car.model);
  QCOMPARE(list_texts(cars), expected);
  const catalogue::CatalogueState& state = w.session()->state();
  QCOMPARE(state.selection.cars_line, 0);
  QVERIFY(cars->model()->index(0, 0).data(EntryListModel::SelectedRole).toBool());
  QVERIFY(!cars->model()->index(1, 0).data(EntryListModel::SelectedRole).toBool());
  QVERIFY(state.selection.current_dff != nullptr);
  QVERIFY(!state.selection.current_dff->clumps.empty());
  QCOMPARE(state.selection.facts.model_id, first_car_id(kind));
  const QString caption = QStringLiteral("Landstal (%1)").arg(first_car_id(kind));
  QCOMPARE(w.caption_label()->text(), caption);
  QCOMPARE(state.selection.active_list, ListKind::cars);
  QVERIFY(h.dialogs.errors.empty());
  QVERIFY(h.dialogs.messages.empty());

  // The entries are 20 pixels high.
  QCOMPARE(cars->visualRect(cars->model()->index(1, 0)).top() - cars->visualRect(cars->model()->index(0, 0)).top(),
           kEntryHeight);
  // The five other windows are there when asked for, hidden.
  QVERIFY(h.windows.installer() && h.windows.textinput() && h.windows.about() && h.windows.info() &&
          h.windows.dataed());
  QCOMPARE(h.windows.installer()->windowTitle(), QStringLiteral("Mod installer"));
  QCOMPARE(h.windows.info()->windowTitle(), QStringLiteral("Additional model info"));
  QCOMPARE(h.windows.dataed()->windowTitle(), QStringLiteral("Data Editor"));

  const QImage shot = w.snapshot();
  save_screenshot(shot, QStringLiteral("main-window-%1").arg(name));
  // The corners outside the frame are cut out, the inside is not.
  QCOMPARE(qAlpha(shot.pixel(0, 0)), 0);
  QCOMPARE(qAlpha(shot.pixel(shot.width() - 1, shot.height() - 1)), 0);
  QCOMPARE(qAlpha(shot.pixel(shot.width() / 2, shot.height() / 2)), 255);
}

void MainWindowTest::noGameShowsTheBoxAndReadsNoGameFile() {
  DemoGame game(kViceCity);
  fs::remove(game.dir / "gta-vc.exe");
  OpenWatch watch({game.dir, game.dir / "data", game.dir / "models", game.dir / "models" / "generic"});
  Harness h;
  h.start(options_for(game.dir), game.temp);

  QCOMPARE(h.dialogs.errors, QStringList({QString::fromLatin1(kNoGameMessage)}));
  QVERIFY(!h.windows.torq->started());
  QVERIFY(h.windows.torq->session() == nullptr);
  // The program ends: nothing else was created and no game file was opened.
  QVERIFY(!h.windows.installer() && !h.windows.textinput() && !h.windows.about() && !h.windows.info() &&
          !h.windows.dataed());
  QCOMPARE(watch.opened_files(), QStringList());
  QVERIFY(!fs::exists(game.dir / "data" / "TORQ.ide"));
}

void MainWindowTest::listButtonsSwitchLists() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  const catalogue::CatalogueState& state = w.session()->state();

  click(w, "weapbutton");
  EntryListView* weap = w.list_view(ListKind::weap);
  QVERIFY(weap->isVisible());
  QVERIFY(!w.list_view(ListKind::cars)->isVisible());
  // Weapons are listed last line first.
  QCOMPARE(list_texts(weap), QStringList({"colt45", "cellphone"}));
  QCOMPARE(state.selection.weap_line, 0);
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Colt45 (274)"));
  QCOMPARE(state.selection.active_list, ListKind::weap);
  QCOMPARE(w.focusWidget(), weap);
  save_screenshot(w.snapshot(), QStringLiteral("main-window-weapons"));

  click(w, "carbutton");
  QVERIFY(w.list_view(ListKind::cars)->isVisible());
  QVERIFY(!weap->isVisible());
  QCOMPARE(state.selection.active_list, ListKind::cars);
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Landstal (130)"));
}

void MainWindowTest::pedestriansButtonIsRevealedByDoubleClick() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  ClickArea* peds_button = w.click_area(QStringLiteral("PaintBox3"));
  QVERIFY(!peds_button->isVisible());

  ClickArea* browser = w.click_area(QStringLiteral("browsbutton"));
  QTest::mouseDClick(browser, Qt::LeftButton, {}, browser->rect().center());
  QVERIFY(peds_button->isVisible());

  click(w, "PaintBox3");
  EntryListView* peds = w.list_view(ListKind::peds);
  QVERIFY(peds->isVisible());
  QVERIFY(!w.list_view(ListKind::cars)->isVisible());
  QVERIFY(!w.list_view(ListKind::weap)->isVisible());
  QCOMPARE(list_texts(peds), QStringList({"male01"}));
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Male01 (7)"));
  // The pedestrians list is never the list package actions work on.
  QCOMPARE(w.session()->state().selection.active_list, ListKind::cars);
  // A right click on it opens no menu.
  click_row(peds, 0, Qt::RightButton);
  QVERIFY(!w.popup_menu()->isVisible());
}

void MainWindowTest::webPanelToggles() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  QVERIFY(w.view_panel()->isVisible());
  QVERIFY(!w.web_panel()->isVisible());

  click(w, "browsbutton");
  QVERIFY(w.web_panel()->isVisible());
  QVERIFY(!w.view_panel()->isVisible());
  QCOMPARE(w.web_panel()->title(), QStringLiteral(" Gearloft "));
  QCOMPARE(w.web_panel()->ListView1->topLevelItemCount(), 2);
  QCOMPARE(w.web_panel()->ListView1->topLevelItem(0)->text(0),
           QStringLiteral("The browser is currently not operational yet."));
  save_screenshot(w.snapshot(), QStringLiteral("main-window-web-panel"));

  click(w, "browsbutton");
  QVERIFY(!w.web_panel()->isVisible());
  QVERIFY(w.view_panel()->isVisible());
}

void MainWindowTest::clicksAndKeysLoadEntries() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  EntryListView* cars = w.list_view(ListKind::cars);
  const catalogue::CatalogueState& state = w.session()->state();

  click_row(cars, 1);
  QCOMPARE(state.selection.cars_line, 1);
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Cheetah (145)"));
  QCOMPARE(state.selection.facts.model_id, 145);

  click_row(cars, 2);
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Maverick (217)"));
  QVERIFY(state.selection.facts.is_heli);

  QTest::keyClick(cars, Qt::Key_Up);
  QCOMPARE(state.selection.cars_line, 1);
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Cheetah (145)"));
  QVERIFY(!state.selection.facts.is_heli);
  QTest::keyClick(cars, Qt::Key_Home);
  QCOMPARE(state.selection.cars_line, 0);
  QTest::keyClick(cars, Qt::Key_End);
  QCOMPARE(state.selection.cars_line, 2);
  // Past the end nothing changes.
  QTest::keyClick(cars, Qt::Key_Down);
  QCOMPARE(state.selection.cars_line, 2);
}

void MainWindowTest::searchSelectsFirstMatch_data() {
  QTest::addColumn<bool>("weapons");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("caption");
  // Starting from the second entry of the list.
  QTest::newRow("upper case finds lower case") << false << "ANDS" << 0 << "Landstal (130)";
  QTest::newRow("substring") << false << "eeta" << 1 << "Cheetah (145)";
  QTest::newRow("first match from the top") << false << "a" << 0 << "Landstal (130)";
  QTest::newRow("no match keeps the selection") << false << "zzz" << 1 << "Cheetah (145)";
  QTest::newRow("weapons list when it is shown") << true << "cell" << 1 << "Cellphone (258)";
}

void MainWindowTest::searchSelectsFirstMatch() {
  QFETCH(bool, weapons);
  QFETCH(QString, typed);
  QFETCH(int, row);
  QFETCH(QString, caption);
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  const ListKind kind = weapons ? ListKind::weap : ListKind::cars;
  if (weapons) click(w, "weapbutton");
  if (!weapons) click_row(w.list_view(kind), 1);

  QTest::keyClicks(w.search_box(), typed);
  QCOMPARE(w.session()->state().selection.line(kind), row);
  QCOMPARE(w.caption_label()->text(), caption);
  // Emptying the box changes nothing.
  w.search_box()->clear();
  QCOMPARE(w.session()->state().selection.line(kind), row);
}

void MainWindowTest::rightClickSelectsAndOpensMenu() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  EntryListView* cars = w.list_view(ListKind::cars);
  const catalogue::CatalogueState& state = w.session()->state();
  QMenu* menu = w.popup_menu();

  const QPoint on_second = row_centre(cars, 1);
  QTest::mousePress(cars->viewport(), Qt::RightButton, {}, on_second);
  QVERIFY(QTest::qWaitForWindowExposed(menu));
  QCOMPARE(state.selection.cars_line, 1);
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Cheetah (145)"));
  QCOMPARE(menu->pos(), cars->viewport()->mapToGlobal(on_second));
  save_screenshot(*menu, QStringLiteral("popup-menu"));
  menu->hide();

  // Below the last entry: nothing selected, nothing loaded, the menu opens.
  const QPoint below(20, cars->viewport()->height() - 5);
  QCOMPARE(cars->row_at(below), -1);
  QTest::mousePress(cars->viewport(), Qt::RightButton, {}, below);
  QVERIFY(QTest::qWaitForWindowExposed(menu));
  QCOMPARE(state.selection.cars_line, -1);
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Cheetah (145)"));
  QCOMPARE(state.selection.facts.model_id, 145);
  // With no model selected neither backup item can be used.
  QVERIFY(!w.menu_item(QStringLiteral("Createbackup"))->isEnabled());
  QVERIFY(!w.menu_item(QStringLiteral("Restorebackup"))->isEnabled());
  menu->hide();
}

void MainWindowTest::menuItemsInOrder() {
  DemoGame game(kViceCity);
  Harness h;
  h.start(options_for(game.dir), game.temp);
  const QList<QAction*> actions = h.windows.torq->popup_menu()->actions();
  struct Expected {
    const char* name;
    const char* caption;  // nullptr: separator
    bool visible;
    bool has_picture;
  };
  const Expected expected[] = {
      {"Animate1", "Animate!", true, true},
      {"N4", nullptr, true, false},
      {"Manualcarinstaller1", "Manual mod installer", true, true},
      {"Viewmodeldetails1", "View model details", true, true},
      {"N2", nullptr, true, false},
      {"EditData1", "Edit Data...", false, false},
      {"Render1", "Render", false, true},
      {"N1", nullptr, false, false},
      {"Createpackage1", "Create TRQ package", true, true},
      {"InstallTRQ1", "Install a car package", true, true},
      {"N3", nullptr, true, false},
      {"Restorebackup", "Restore from backup", true, true},
      {"Createbackup", "Create backup", true, true},
      {"N5", nullptr, true, false},
      {"Switchgame1", "Switch game\u2026", true, false},
      {"Compactarchive", "Compact archive\u2026", true, true},
  };
  QCOMPARE(actions.size(), static_cast<qsizetype>(std::size(expected)));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const QAction* a = actions[static_cast<qsizetype>(i)];
    QCOMPARE(a->objectName(), QString::fromLatin1(expected[i].name));
    QCOMPARE(a->isSeparator(), expected[i].caption == nullptr);
    if (expected[i].caption != nullptr) QCOMPARE(a->text(), QString::fromUtf8(expected[i].caption));
    QCOMPARE(a->isVisible(), expected[i].visible);
    QCOMPARE(!a->icon().isNull(), expected[i].has_picture);
  }
}

void MainWindowTest::backupItemsFollowTheBackupFile() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  QMenu* menu = w.popup_menu();
  QAction* create = w.menu_item(QStringLiteral("Createbackup"));
  QAction* restore = w.menu_item(QStringLiteral("Restorebackup"));
  const fs::path backup = game.dir / "CarBackups" / "Backup_landstal.trq";

  click(w, "installbtn");
  QVERIFY(wait_for_menu(menu));
  QVERIFY(create->isEnabled());
  QVERIFY(!restore->isEnabled());
  click_menu_item(menu, create);
  QTRY_VERIFY(fs::exists(backup));
  QTRY_VERIFY(!menu->isVisible());
  QVERIFY(h.dialogs.errors.empty());

  click(w, "installbtn");
  QVERIFY(wait_for_menu(menu));
  QVERIFY(!create->isEnabled());
  QVERIFY(restore->isEnabled());
  save_screenshot(*menu, QStringLiteral("popup-menu-after-backup"));
  menu->hide();

  // Another car has no backup yet.
  click_row(w.list_view(ListKind::cars), 1);
  click(w, "installbtn");
  QVERIFY(wait_for_menu(menu));
  QVERIFY(create->isEnabled());
  QVERIFY(!restore->isEnabled());
  menu->hide();
}

void MainWindowTest::installButtonOpensMenuBelowIt() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  ClickArea* button = w.click_area(QStringLiteral("installbtn"));
  click(w, "installbtn");
  // The click waits for a possible second click before it acts.
  QVERIFY(!w.popup_menu()->isVisible());
  QVERIFY(wait_for_menu(w.popup_menu()));
  QCOMPARE(w.popup_menu()->pos(), w.mapToGlobal(QPoint(button->x(), button->y() + button->height())));
  w.popup_menu()->hide();
}

void MainWindowTest::installButtonDoubleClickOpensInstaller() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  w.session()->installer().fields.ideline = "left over from before";
  w.session()->installer().output = {"old log"};
  ClickArea* button = w.click_area(QStringLiteral("installbtn"));
  QTest::mouseDClick(button, Qt::LeftButton, {}, button->rect().center());
  QVERIFY(QTest::qWaitForWindowExposed(h.windows.installer()));
  // The installer opens cleared, and the click alone did not open the menu.
  QVERIFY(w.session()->installer().fields == install::InstallerFields{});
  QVERIFY(w.session()->installer().output.empty());
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  QVERIFY(!w.popup_menu()->isVisible());

  // The menu item does the same.
  h.windows.installer()->hide();
  click(w, "installbtn");
  QVERIFY(wait_for_menu(w.popup_menu()));
  click_menu_item(w.popup_menu(), w.menu_item(QStringLiteral("Manualcarinstaller1")));
  QVERIFY(QTest::qWaitForWindowExposed(h.windows.installer()));
}

void MainWindowTest::sideButtons() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;

  click(w, "boxgearloftlink");
  QCOMPARE(h.opened_urls, QStringList({QString::fromLatin1(kModSiteUrl)}));

  click(w, "helpbtn");
  QCOMPARE(h.dialogs.shown_windows, QStringList({QStringLiteral("wnd_about")}));

  // The hidden "Edit Data..." item shows the data editor.
  w.menu_item(QStringLiteral("EditData1"))->trigger();
  QVERIFY(QTest::qWaitForWindowExposed(h.windows.dataed()));
  save_screenshot(*h.windows.dataed(), QStringLiteral("data-editor"));

  click(w, "totaskbarbtn");
  QTRY_VERIFY(w.isMinimized());
  w.showNormal();

  QVERIFY(h.terminations.empty());
  click(w, "closebtn");
  QCOMPARE(h.terminations, QList<int>({0}));
}

void MainWindowTest::runningGameEndsTheProgram() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  h.probe.running = true;
  // The check runs whenever the main window becomes the active window.
  QApplication::setActiveWindow(h.windows.about());
  QApplication::setActiveWindow(&w);
  QTRY_COMPARE(h.terminations, QList<int>({1}));
  QCOMPARE(h.dialogs.errors, QStringList({QString::fromLatin1(kGameRunningMessage)}));
  // Ending: no second box on the next activation.
  QApplication::setActiveWindow(h.windows.about());
  QApplication::setActiveWindow(&w);
  QCOMPARE(h.dialogs.errors.size(), 1);
}

void MainWindowTest::handlerErrorsAreShownAndTheProgramGoesOn() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;

  fs::remove(game.dir / "data" / "carcols.dat");
  click(w, "reloadbtn");
  QCOMPARE(h.dialogs.errors.size(), 1);
  QVERIFY2(h.dialogs.errors[0].startsWith(QStringLiteral("Cannot open file")), qPrintable(h.dialogs.errors[0]));
  QVERIFY(h.dialogs.errors[0].contains(QStringLiteral("carcols.dat")));
  QVERIFY(h.terminations.empty());

  // The program goes on: the lists still work.
  click(w, "weapbutton");
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Colt45 (274)"));

  // Errors escaping any event handler reach the application's handler.
  QStringList reported;
  static_cast<TorqApplication*>(qApp)->set_error_reporter([&](const QString& text) { reported.push_back(text); });
  struct Throwing : QObject {
    bool event(QEvent*) override { throw std::runtime_error("broken handler"); }
  } throwing;
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&throwing, &event);
  QCOMPARE(reported, QStringList({QStringLiteral("broken handler")}));
  static_cast<TorqApplication*>(qApp)->set_error_reporter({});
}

void MainWindowTest::backgroundAndCaptionDragTheWindow() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  QWidget* background = w.findChild<QWidget*>(QStringLiteral("background"));
  QVERIFY(background != nullptr);

  // Without a window manager the window moves itself.
  const QPoint start = w.pos();
  QTest::mousePress(background, Qt::LeftButton, {}, QPoint(200, 20));
  QTest::mouseMove(background, QPoint(230, 40));
  QTest::mouseRelease(background, Qt::LeftButton, {}, QPoint(230, 40));
  QTRY_COMPARE(w.pos(), start + QPoint(30, 20));

  QLabel* caption = w.caption_label();
  const QPoint second = w.pos();
  QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(caption, QPoint(5, 25));
  QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(5, 25));
  QTRY_COMPARE(w.pos(), second + QPoint(-5, 15));

  // The size grip resizes it, never below the minimum.
  ClickArea* grip = w.click_area(QStringLiteral("sizegrip"));
  QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(grip, QPoint(55, 45));
  QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(55, 45));
  QTRY_COMPARE(w.size(), QSize(649, 565));
  QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(grip, QPoint(-300, -300));
  QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(-300, -300));
  QTRY_COMPARE(w.size(), QSize(599, 525));
}

void MainWindowTest::viewPanelHoldsAViewWidget() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  ViewPanel* panel = w.view_panel();
  QCOMPARE(panel->geometry(), QRect(156, 69, 406 + 8, 356 + 27));  // designed, at the minimum size
  // The 3D view sits in the panel from the start.
  QVERIFY(w.model_view() != nullptr);
  QCOMPARE(panel->view(), static_cast<QWidget*>(w.model_view()));

  QPointer<QWidget> first = new QWidget;
  panel->set_view(first);
  QVERIFY(w.model_view() == nullptr);
  QCOMPARE(first->parentWidget(), panel);
  QTRY_COMPARE(first->geometry(), panel->rect());
  w.resize(w.size() + QSize(100, 60));
  QTRY_COMPARE(first->size(), panel->size());
  QCOMPARE(panel->size(), QSize(514, 443));

  // A new view replaces the old one, which is deleted.
  auto* second = new QWidget;
  panel->set_view(second);
  QVERIFY(first.isNull());
  QCOMPARE(panel->view(), second);
  QTRY_COMPARE(second->geometry(), panel->rect());
  // The web panel still takes the panel's place.
  click(w, "browsbutton");
  QVERIFY(!panel->isVisible());
  QVERIFY(!second->isVisible());
}

void MainWindowTest::viewIsSetUpBeforeTheCatalogueAndShowsTheModel_data() { add_game_rows(); }

void MainWindowTest::viewIsSetUpBeforeTheCatalogueAndShowsTheModel() {
  QFETCH(int, kind);
  QFETCH(QString, name);
  DemoGame game(kind);
  Harness h;
  h.start(options_for(game.dir), game.temp);
  MainWindow& w = *h.windows.torq;
  ModelView* view = w.model_view();
  QVERIFY(view != nullptr);
  // The GL context and state exist before the window is shown, and the
  // catalogue was decoded the way that context takes textures.
  QCOMPARE(view->contexts_initialised(), 1);
  QCOMPARE(w.session()->compressed_textures(), view->compressed_textures());
  QVERIFY(w.session()->state().catalogue.wheels_txd != nullptr);

  view->set_tick_source([] { return 0u; });
  bool finished = false;
  connect(&w, &MainWindow::startup_finished, [&finished] { finished = true; });
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QTRY_VERIFY(finished);
  const auto frames = view->frames_drawn();
  QTRY_VERIFY(view->frames_drawn() > frames + 2);
  // The same context draws: it was not made again on showing.
  QCOMPARE(view->contexts_initialised(), 1);

  // The first car is drawn; the counters reach the details window.
  const render::ViewerState& viewer = w.session()->viewer();
  QVERIFY(viewer.triangle_count > 0);
  const QString counters =
      QStringLiteral("In view - %1 Triangles, %2 Vertices.").arg(viewer.triangle_count).arg(viewer.vertex_count);
  QTRY_COMPARE(h.windows.info()->counters()->text(), counters);
  const QImage frame = view->grabFramebuffer();
  QVERIFY2(model_pixels(frame, frame.rect()) > 5000, qPrintable(QString::number(model_pixels(frame, frame.rect()))));
  save_screenshot(w.snapshot(), QStringLiteral("main-window-model-%1").arg(name));

  // Another selection is drawn on the next frames: a weapon has far fewer
  // triangles than a car.
  const int car_triangles = viewer.triangle_count;
  click(w, "weapbutton");
  QTRY_VERIFY(viewer.triangle_count > 0 && viewer.triangle_count < car_triangles);
  view->set_tick_source({});
}

void MainWindowTest::snapshotOfTheShownFrameReadsItBackUnlessItIsStale() {
  DemoGame game(kSanAndreas);
  Harness h;
  h.start(options_for(game.dir), game.temp);
  MainWindow& w = *h.windows.torq;
  ModelView* view = w.model_view();
  QVERIFY(view != nullptr);
  // The model turns with the clock: each tick draws it at another angle.
  std::uint32_t tick = 0;
  view->set_tick_source([&tick] { return tick; });
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  const auto first = view->frames_drawn();
  QTRY_VERIFY(view->frames_drawn() > first + 2);
  const QRect area = view->geometry();

  // The frame on the screen is read back: nothing is drawn, and the picture
  // holds the model at the angle of that frame, not at the clock's now.
  const QImage drawn_again = w.snapshot();
  tick = 1500;
  const auto frames = view->frames_drawn();
  const QImage shown = w.snapshot(true);
  QCOMPARE(view->frames_drawn(), frames);
  QVERIFY(model_pixels(shown, area) > 2000);
  QCOMPARE(differing_pixels(shown.copy(area), drawn_again.copy(area)), 0);
  // Without asking for it the view is drawn again, at the new angle.
  const QImage turned = w.snapshot();
  QCOMPARE(view->frames_drawn(), frames + 1);
  QVERIFY(differing_pixels(turned.copy(area), shown.copy(area)) > 100);
  save_screenshot(shown, QStringLiteral("main-window-shown-frame"));

  // A frame that no longer shows the selection is never read back: after
  // another entry is clicked, and after the window changes size, the
  // picture is drawn and shows the model now selected.
  const auto before_click = view->frames_drawn();
  w.session()->click_entry(ListKind::cars, 1);
  const QImage after_click = w.snapshot(true);
  QCOMPARE(view->frames_drawn(), before_click + 1);
  QVERIFY(differing_pixels(after_click.copy(area), turned.copy(area)) > 100);
  const auto before_resize = view->frames_drawn();
  w.resize(w.size() + QSize(40, 30));
  const QImage resized = w.snapshot(true);
  QCOMPARE(view->frames_drawn(), before_resize + 1);
  QCOMPARE(resized.size(), w.size());
  QVERIFY(model_pixels(resized, view->geometry()) > 2000);
}

void MainWindowTest::windowsTheStartDoesNotNeedComeAfterItsFirstFrame() {
  DemoGame game(kViceCity);
  Harness h;
  h.start(options_for(game.dir), game.temp);
  MainWindow& w = *h.windows.torq;
  ModelView* view = w.model_view();
  QVERIFY(view != nullptr);
  CompanionWindows& companions = *h.windows.companions;
  const auto made = [&] {
    return QList<bool>{companions.installer_if_made() != nullptr, companions.about_if_made() != nullptr,
                       companions.info_if_made() != nullptr, companions.dataed_if_made() != nullptr,
                       w.findChild<WebPanel*>() != nullptr};
  };
  const QList<bool> none{false, false, false, false, false};
  QCOMPARE(made(), none);

  // What a person may do at once: stop the turning model with a press on
  // the view and open the details window from the menu, before anything
  // else was made.
  QList<bool> made_at_start;
  connect(&w, &MainWindow::startup_finished, [&] {
    made_at_start = made();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(100, 100));
    w.menu_item(QStringLiteral("Viewmodeldetails1"))->trigger();
  });
  w.show();
  // The paint of the layout at the showing, before the window is on the
  // screen, is not drawn: the first frame drawn is the first one seen.
  QCOMPARE(view->frames_drawn(), std::uint64_t{0});
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QTRY_COMPARE(made_at_start, none);

  // The details window opened with its pages filled for the first car, its
  // show-mode box as the press left it, and the counters of the frames
  // drawn before it was made.
  InfoWindow* info = companions.info_if_made();
  QVERIFY(info != nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(info));
  const catalogue::CatalogueState& state = w.session()->state();
  const render::ViewerState& viewer = w.session()->viewer();
  QVERIFY(!viewer.show_mode);
  QVERIFY(!info->show_mode_box()->isChecked());
  QVERIFY(state.selection.current_dff != nullptr);
  QVERIFY(info->hierarchy_tree()->model()->rowCount() > 0);
  QVERIFY(state.colour_grid().has_value());
  QVERIFY(info->colour_grid()->isVisible());
  QTRY_VERIFY(viewer.triangle_count > 0);
  QTRY_COMPARE(
      info->counters()->text(),
      QStringLiteral("In view - %1 Triangles, %2 Vertices.").arg(viewer.triangle_count).arg(viewer.vertex_count));
  save_screenshot(*info, QStringLiteral("details-right-after-start"));

  // Once the first frame is on the screen the rest is made while the
  // program is idle: the web panel hidden, in its place between the 3D
  // panel and the search box.
  QTRY_COMPARE(made(), QList<bool>({true, true, true, true, true}));
  QVERIFY(h.windows.textinput() != nullptr);
  QVERIFY(!companions.installer_if_made()->isVisible());
  QVERIFY(!companions.about_if_made()->isVisible());
  WebPanel* web = w.findChild<WebPanel*>();
  QVERIFY(!web->isVisible());
  const QObjectList siblings = w.children();
  QCOMPARE(siblings.indexOf(web) + 1, siblings.indexOf(w.search_box()));
  QCOMPARE(siblings.indexOf(w.view_panel()) + 1, siblings.indexOf(web));
  QVERIFY(h.dialogs.errors.isEmpty());
}

void MainWindowTest::dragWheelAndKeypadMoveTheCamera() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  ModelView* view = w.model_view();
  render::ViewerState& viewer = w.session()->viewer();
  QVERIFY(viewer.show_mode);
  QVERIFY(h.windows.info()->show_mode_box()->isChecked());

  // A drag turns the camera: anchor = rounded angle + press position.
  viewer.view_yaw = -90.4f;
  viewer.view_pitch = 350.0f;
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
  QVERIFY(!viewer.show_mode);
  QVERIFY(!h.windows.info()->show_mode_box()->isChecked());
  QTest::mouseMove(view, QPoint(140, 70));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(140, 70));
  QCOMPARE(viewer.view_yaw, -90.0f + 100 - 140);
  QCOMPARE(viewer.view_pitch, 350.0f + 100 - 70);
  // Show mode stays off: the angle holds from frame to frame.
  const auto frames = view->frames_drawn();
  QTRY_VERIFY(view->frames_drawn() > frames + 2);
  QCOMPARE(viewer.view_yaw, -130.0f);

  // The wheel over the view and the skin moves the camera, 1.5 units a
  // notch; over the list it is the list's.
  const float d0 = viewer.view_distance;
  EntryListView* cars = w.list_view(ListKind::cars);
  const struct {
    QWidget* target;
    int delta;
    float expected;
  } wheels[] = {
      {cars->viewport(), -120, d0},
      {w.search_box(), 240, d0 + 3.0f},
      {view, 120, d0 + 4.5f},
      {w.caption_label(), -360, d0},
  };
  for (const auto& wheel : wheels) {
    const QPointF at(5, 5);
    QWheelEvent event(at, wheel.target->mapToGlobal(at), QPoint(), QPoint(0, wheel.delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(wheel.target, &event);
    QCOMPARE(viewer.view_distance, wheel.expected);
  }

  // The keypad's plus and minus, whichever control has the focus, once
  // each; the main keyboard's plus does nothing.
  const float d1 = viewer.view_distance;
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  cars->setFocus();
  QTest::keyClick(cars, Qt::Key_Minus, Qt::KeypadModifier);
  QCOMPARE(viewer.view_distance, d1 - 1.0f);
  w.search_box()->setFocus();
  QTest::keyClick(w.search_box(), Qt::Key_Plus, Qt::KeypadModifier);
  QTest::keyClick(w.search_box(), Qt::Key_Plus, Qt::KeypadModifier);
  QCOMPARE(viewer.view_distance, d1 + 1.0f);
  QVERIFY2(w.search_box()->text().isEmpty(), "the keypad zooms without typing");
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Plus, Qt::KeypadModifier);
  QCOMPARE(viewer.view_distance, d1 + 2.0f);
  QTest::keyClick(view, Qt::Key_Plus);
  QCOMPARE(viewer.view_distance, d1 + 2.0f);
  // Keys of another window are its own.
  h.windows.installer()->show();
  QVERIFY(QTest::qWaitForWindowExposed(h.windows.installer()));
  QTest::keyClick(h.windows.installer()->ideline, Qt::Key_Minus, Qt::KeypadModifier);
  QCOMPARE(viewer.view_distance, d1 + 2.0f);
  h.windows.installer()->hide();

  // Forty notches towards the user stop in front of the model, which
  // still fills the view.
  for (int i = 0; i < 40; ++i) view->wheel_zoom(-120);
  QCOMPARE(viewer.view_distance, viewer.min_distance);
  QVERIFY(viewer.min_distance > 0);
  viewer.show_mode = false;
  QTest::qWait(100);
  const QImage closest = w.snapshot();
  save_screenshot(closest, QStringLiteral("main-window-closest-zoom"));
  const QRect area(view->mapTo(&w, QPoint(0, 0)), view->size());
  QVERIFY(model_pixels(closest, area) > area.width() * area.height() / 4);
}

void MainWindowTest::viewButtonsChangeThePicture() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  ModelView* view = w.model_view();
  render::ViewerState& viewer = w.session()->viewer();
  viewer.show_mode = false;
  viewer.view_yaw = -130.0f;
  viewer.view_pitch = 340.0f;
  viewer.view_distance = 70.0f;
  // Waits for frames drawn after a change and returns the last one.
  const auto next_frame = [view] {
    const auto frames = view->frames_drawn();
    if (!QTest::qWaitFor([&] { return view->frames_drawn() > frames + 2; }, 5000)) return QImage();
    return view->grabFramebuffer();
  };
  const QImage normal = next_frame();
  const int normal_triangles = viewer.triangle_count;
  QVERIFY(model_pixels(normal, normal.rect()) > 5000);

  click(w, "wireview");
  QVERIFY(viewer.wireframe);
  const QImage wire = next_frame();
  save_screenshot(w.snapshot(), QStringLiteral("main-window-wireframe"));
  // Lines instead of filled faces: the backdrop shows through the body.
  QVERIFY2(differing_pixels(wire, normal) > 4000, qPrintable(QString::number(differing_pixels(wire, normal))));
  click(w, "wireview");
  QVERIFY(!viewer.wireframe);

  click(w, "lodview");
  QCOMPARE(viewer.view_mode, render::kViewLowDetail);
  const QImage lod = next_frame();
  QVERIFY(viewer.triangle_count != normal_triangles);
  QVERIFY(differing_pixels(lod, normal) > 200);
  click(w, "damagedview");
  QCOMPARE(viewer.view_mode, render::kViewDamaged);
  const QImage damaged = next_frame();
  QVERIFY(differing_pixels(damaged, normal) > 200);
  QVERIFY(differing_pixels(damaged, lod) > 200);
  save_screenshot(w.snapshot(), QStringLiteral("main-window-damaged"));

  // Back to normal: the same picture as before.
  click(w, "normalview");
  QCOMPARE(viewer.view_mode, render::kViewNormal);
  QCOMPARE(next_frame(), normal);
  QCOMPARE(viewer.triangle_count, normal_triangles);
}

void MainWindowTest::panelMouseOpensMenuAndDetails() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  ModelView* view = w.model_view();
  QMenu* menu = w.popup_menu();

  // A right click opens the pop-up menu where it was made.
  QTest::mouseClick(view, Qt::RightButton, {}, QPoint(120, 90));
  QVERIFY(QTest::qWaitForWindowExposed(menu));
  QCOMPARE(menu->pos(), view->mapToGlobal(QPoint(120, 90)));
  // Its backup items were set as it opened.
  QVERIFY(w.menu_item(QStringLiteral("Createbackup"))->isEnabled());
  menu->hide();
  QTRY_VERIFY(!menu->isVisible());

  // A drag with the right button only turns the camera.
  QTest::mousePress(view, Qt::RightButton, {}, QPoint(50, 50));
  QTest::mouseMove(view, QPoint(90, 60));
  QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(90, 60));
  QTest::qWait(100);
  QVERIFY(!menu->isVisible());

  // A double click shows the details window.
  QVERIFY(!h.windows.info()->isVisible());
  QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(60, 60));
  QVERIFY(QTest::qWaitForWindowExposed(h.windows.info()));
  QVERIFY(h.dialogs.errors.isEmpty());
}

void MainWindowTest::menuItemsOfTheView() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  ModelView* view = w.model_view();
  render::ViewerState& viewer = w.session()->viewer();

  // "Animate!" turns show mode on again, and the details window says so.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(30, 30));
  QVERIFY(!viewer.show_mode);
  QVERIFY(!h.windows.info()->show_mode_box()->isChecked());
  ClickArea* install = w.click_area(QStringLiteral("installbtn"));
  QTest::mouseClick(install, Qt::LeftButton, {}, install->rect().center());
  QVERIFY(wait_for_menu(w.popup_menu()));
  click_menu_item(w.popup_menu(), w.menu_item(QStringLiteral("Animate1")));
  QVERIFY(viewer.show_mode);
  QVERIFY(h.windows.info()->show_mode_box()->isChecked());
  const float yaw = viewer.view_yaw;
  QTRY_VERIFY(viewer.view_yaw >= yaw + 3.0f);

  // "View model details" shows the details window.
  QTRY_VERIFY(!w.popup_menu()->isVisible());
  QTest::mouseClick(install, Qt::LeftButton, {}, install->rect().center());
  QVERIFY(wait_for_menu(w.popup_menu()));
  click_menu_item(w.popup_menu(), w.menu_item(QStringLiteral("Viewmodeldetails1")));
  QVERIFY(QTest::qWaitForWindowExposed(h.windows.info()));
  h.windows.info()->hide();

  // "Render" is hidden in the menu and reached by its shortcut: the save
  // dialog (starting at render.bmp) and a 1024 x 768 bitmap.
  TempDir dir;
  const fs::path bmp = dir.path() / "picture.bmp";
  h.dialogs.save_answers = {QString::fromStdString(bmp.string())};
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
  QCOMPARE(h.dialogs.save_filters, QStringList({QStringLiteral("Bitmap|*.bmp")}));
  QVERIFY(h.dialogs.save_suggestions.at(0).endsWith(QStringLiteral("render.bmp")));
  const QImage picture(QString::fromStdString(bmp.string()));
  QCOMPARE(picture.size(), QSize(1024, 768));
  QVERIFY(model_pixels(picture, picture.rect()) > 20000);
  // The hidden item does the same; a file that cannot be written is
  // reported in the error box.
  const fs::path bad = dir.path() / "missing folder" / "picture.bmp";
  h.dialogs.save_answers = {QString::fromStdString(bad.string())};
  w.menu_item(QStringLiteral("Render1"))->trigger();
  QCOMPARE(h.dialogs.save_filters.size(), 2);
  QCOMPARE(h.dialogs.errors.size(), 1);
  QVERIFY(h.dialogs.errors[0].contains(QStringLiteral("missing folder")));
}

void MainWindowTest::aModelThatCannotBeShownSaysWhyInTheView() {
  DemoGame game(kViceCity);
  add_vc_cars(game.dir, {"androm"});
  const std::string second = testsupport::demo_cars(kViceCity)[1].model;
  scramble_entry(game.dir, second + ".dff");
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  ModelView* view = w.model_view();
  QVERIFY(view != nullptr);
  EntryListView* cars = w.list_view(ListKind::cars);
  // At start the caption names the highlighted first car.
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Landstal (%1)").arg(first_car_id(kViceCity)));
  QVERIFY(view->notice().isEmpty());

  struct Case {
    int row;
    QString caption;
    QString notice;
    const char* shot;
  };
  const int androm = cars->model()->rowCount() - 1;
  const Case cases[] = {
      {androm, QStringLiteral("Androm (900)"), QStringLiteral("androm.dff is not in models\\gta3.img"),
       "view-notice-entry-missing"},
      {1, QStringLiteral("%1 (%2)").arg(QString::fromStdString(second)).arg(testsupport::demo_cars(kViceCity)[1].id),
       QString::fromStdString(second) + QStringLiteral(".dff could not be read: "), "view-notice-unreadable-model"},
      {0, QStringLiteral("Landstal (%1)").arg(first_car_id(kViceCity)), QString(), nullptr},
  };
  for (const Case& c : cases) {
    cars->scrollTo(cars->model()->index(c.row, 0));
    click_row(cars, c.row);
    QCOMPARE(w.caption_label()->text().toLower(), c.caption.toLower());
    if (c.notice.isEmpty()) {
      QVERIFY(view->notice().isEmpty());
      continue;
    }
    QVERIFY2(view->notice().startsWith(c.notice), qPrintable(view->notice()));
    // Drawn in the view, over its backdrop, with nothing else drawn.
    QLabel* label = view->findChild<QLabel*>(QStringLiteral("view_notice"));
    QVERIFY(label != nullptr && label->isVisible());
    QVERIFY(view->rect().contains(label->geometry()));
    QTest::qWait(100);
    save_screenshot(w.snapshot(), QString::fromLatin1(c.shot));
  }
  QVERIFY(h.dialogs.errors.isEmpty());
  QVERIFY(h.dialogs.messages.isEmpty());
}

void MainWindowTest::aMissingArchiveIsToldOnceAtStart() {
  DemoGame game(kViceCity);
  fs::remove(game.dir / "models" / "gta3.img");
  fs::remove(game.dir / "models" / "gta3.dir");
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  QCOMPARE(h.dialogs.warnings.size(), 1);
  QVERIFY2(h.dialogs.warnings[0].startsWith(QStringLiteral("models\\gta3.img is missing.")),
           qPrintable(h.dialogs.warnings[0]));
  QCOMPARE(h.dialogs.warning_windows[0].data(), static_cast<QWidget*>(&w));
  QVERIFY(h.dialogs.messages.isEmpty());
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Landstal (%1)").arg(first_car_id(kViceCity)));
  QCOMPARE(w.model_view()->notice(), QStringLiteral("models\\gta3.img is missing"));
  QTest::qWait(100);
  save_screenshot(w.snapshot(), QStringLiteral("view-notice-archive-missing"));

  // Each click says it in the view, never in another box.
  click_row(w.list_view(ListKind::cars), 1);
  click(w, "weapbutton");
  QCOMPARE(w.model_view()->notice(), QStringLiteral("models\\gta3.img is missing"));
  QCOMPARE(h.dialogs.warnings.size(), 1);
  QVERIFY(h.dialogs.messages.isEmpty());
  QVERIFY(h.dialogs.errors.isEmpty());

  // The box as the player sees it.
  QtDialogs real;
  const SeenBox box = see_box([&] { real.warning(&w, h.dialogs.warnings[0]); }, QStringLiteral("box-archive-missing"));
  QVERIFY(box.seen);
  QCOMPARE(box.parent_window.data(), static_cast<QWidget*>(&w));
  QCOMPARE(box.icon, static_cast<int>(QMessageBox::Warning));
}

void MainWindowTest::quickClickOnTheSkinLeavesTheWindowWhereItIs() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  QWidget* background = w.findChild<QWidget*>(QStringLiteral("background"));
  const QPoint start = w.pos();
  // A click, and a press with a jitter of a pixel: no move starts.
  QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(200, 20));
  QTest::mousePress(background, Qt::LeftButton, {}, QPoint(200, 20));
  QTest::mouseMove(background, QPoint(201, 20));
  QTest::mouseRelease(background, Qt::LeftButton, {}, QPoint(201, 20));
  QCOMPARE(w.drags_started(), 0);
  QCOMPARE(w.pos(), start);
  // A real drag still moves it.
  QTest::mousePress(background, Qt::LeftButton, {}, QPoint(200, 20));
  QTest::mouseMove(background, QPoint(220, 30));
  QTest::mouseRelease(background, Qt::LeftButton, {}, QPoint(220, 30));
  QCOMPARE(w.drags_started(), 1);
  QTRY_COMPARE(w.pos(), start + QPoint(20, 10));
}

void MainWindowTest::paintedButtonsWorkFromTheKeyboardAndShowWhatIsInEffect() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  // Every painted button has a name and takes the focus with Tab; the
  // size grip is no button.
  for (const char* name :
       {"reloadbtn", "installbtn", "helpbtn", "totaskbarbtn", "closebtn", "boxgearloftlink", "carbutton", "weapbutton",
        "browsbutton", "normalview", "wireview", "lodview", "damagedview"}) {
    ClickArea* area = w.click_area(QString::fromLatin1(name));
    QVERIFY2(!area->accessibleName().isEmpty(), name);
    QVERIFY2(area->focusPolicy() & Qt::TabFocus, name);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area);
    QVERIFY2(accessible != nullptr && accessible->text(QAccessible::Name) == area->accessibleName(), name);
  }
  QCOMPARE(w.click_area(QStringLiteral("sizegrip"))->focusPolicy(), Qt::NoFocus);
  QCOMPARE(w.click_area(QStringLiteral("carbutton"))->accessibleName(), QStringLiteral("Cars"));

  // The cars list and the normal view are in effect at start.
  QVERIFY(w.click_area(QStringLiteral("carbutton"))->is_active());
  QVERIFY(!w.click_area(QStringLiteral("weapbutton"))->is_active());
  QVERIFY(w.click_area(QStringLiteral("normalview"))->is_active());
  QVERIFY(!w.click_area(QStringLiteral("wireview"))->is_active());

  // Tab reaches the weapons button; Space presses it.
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  ClickArea* weapons = w.click_area(QStringLiteral("weapbutton"));
  w.click_area(QStringLiteral("carbutton"))->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(weapons));
  QTest::qWait(50);
  save_screenshot(w.snapshot(), QStringLiteral("main-window-keyboard-focus"));
  QTest::keyClick(weapons, Qt::Key_Space);
  QVERIFY(w.list_view(ListKind::weap)->isVisible());
  QVERIFY(weapons->is_active());
  QVERIFY(!w.click_area(QStringLiteral("carbutton"))->is_active());

  // Enter on a view button; the wireframe button shows its toggle.
  ClickArea* lod = w.click_area(QStringLiteral("lodview"));
  lod->setFocus(Qt::TabFocusReason);
  QTest::keyClick(lod, Qt::Key_Return);
  QCOMPARE(w.session()->viewer().view_mode, render::kViewLowDetail);
  QVERIFY(lod->is_active());
  QVERIFY(!w.click_area(QStringLiteral("normalview"))->is_active());
  ClickArea* wire = w.click_area(QStringLiteral("wireview"));
  wire->setFocus(Qt::TabFocusReason);
  QTest::keyClick(wire, Qt::Key_Enter, Qt::KeypadModifier);
  QVERIFY(w.session()->viewer().wireframe);
  QVERIFY(wire->is_active());
  QTest::qWait(50);
  save_screenshot(w.snapshot(), QStringLiteral("main-window-active-buttons"));
  click(w, "wireview");
  QVERIFY(!wire->is_active());
}

void MainWindowTest::searchWithoutHitSaysSoAndTheLastRowShowsWhole() {
  DemoGame game(kViceCity);
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.push_back("filler" + std::to_string(i));
  add_vc_cars(game.dir, many);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  EntryListView* cars = w.list_view(ListKind::cars);

  // At the end of the list its last row is whole, above the search box.
  cars->verticalScrollBar()->setValue(cars->verticalScrollBar()->maximum());
  const QRect last = cars->visualRect(cars->model()->index(cars->model()->rowCount() - 1, 0));
  QVERIFY2(cars->viewport()->rect().contains(last),
           qPrintable(QStringLiteral("%1 %2").arg(last.bottom()).arg(cars->viewport()->height())));
  QVERIFY(cars->mapTo(&w, QPoint(0, cars->height())).y() <= w.search_box()->y());

  // The wheel over the list scrolls it, and does not zoom.
  const float distance = w.session()->viewer().view_distance;
  cars->verticalScrollBar()->setValue(0);
  const QPointF at(20, 20);
  QWheelEvent down(at, cars->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(cars->viewport(), &down);
  QVERIFY(cars->verticalScrollBar()->value() > 0);
  QCOMPARE(w.session()->viewer().view_distance, distance);

  // A search with no hit says so in the list; a hit removes the line.
  QTest::keyClicks(w.search_box(), QStringLiteral("zzq"));
  QCOMPARE(cars->notice(), QStringLiteral("No model name contains \"zzq\""));
  QTest::qWait(50);
  save_screenshot(w.snapshot(), QStringLiteral("main-window-search-no-hit"));
  w.search_box()->clear();
  QVERIFY(cars->notice().isEmpty());
  QTest::keyClicks(w.search_box(), QStringLiteral("filler2"));
  QVERIFY(cars->notice().isEmpty());
  QCOMPARE(w.caption_label()->text(), QStringLiteral("Filler2 (902)"));
}

void MainWindowTest::escapeClosesTheDetailsWindowAndTheBoxes() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  InfoWindow& info = *h.windows.info();
  info.show();
  QVERIFY(QTest::qWaitForWindowExposed(&info));
  QApplication::setActiveWindow(&info);
  QTRY_VERIFY(info.isActiveWindow());
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &info, Qt::Key_Escape);
  QTRY_VERIFY(!info.isVisible());

  // The about box and the description window: Esc is their Exit (Cancel).
  for (QDialog* dialog : {static_cast<QDialog*>(h.windows.about()), static_cast<QDialog*>(h.windows.textinput())}) {
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QApplication::setActiveWindow(dialog);
    QTRY_VERIFY(dialog->isActiveWindow());
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
  }
}

void MainWindowTest::fileDialogsOpenInTheGameFolder() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  w.menu_item(QStringLiteral("InstallTRQ1"))->trigger();
  QCOMPARE(h.dialogs.open_folders, QStringList({QString::fromStdString(game.dir.string())}));
  h.windows.installer()->show();
  h.windows.installer()->filedff->browse->click();
  QCOMPARE(h.dialogs.open_folders.size(), 2);
  QCOMPARE(h.dialogs.open_folders[1], QString::fromStdString(game.dir.string()));
  h.windows.installer()->hide();
}

TORQ_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
