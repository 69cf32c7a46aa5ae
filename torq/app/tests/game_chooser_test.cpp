// Finding and choosing the game: the game chooser as a person uses it
// (Open, Browse… to a folder with and without a game, Quit), the start-up
// order over made-up homes, the remembered games, and switching to another
// game while a car is shown.
#include <QAbstractItemModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

#include "torq/app/game_start.h"
#include "torq/app/tests/gui_test_support.h"
#include "torq/app/torq_session.h"
#include "torq/app/windows/game_chooser_window.h"
#include "torq/app/windows/installer_window.h"
#include "torq/app/windows/entry_list_view.h"
#include "torq/app/windows/main_window.h"
#include "torq/gamedata/game_library.h"
#include "torq/testsupport/game_fixture.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

// Creates the parent folders, then writes a two-byte file holding "MZ" at `path`. The tests use it
// as a game executable that the search can find.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  write_file_atomic(path, std::string_view("MZ"));
}

// Gives a path as a QString, so it can be compared with folder texts the model returns and passed
// as a dialog answer.
QString path_text(const fs::path& p) { return QString::fromStdString(p.string()); }

// A made-up machine: a home with a Steam library, a wine prefix, and a
// settings file in its own config folder.
struct MadeUpHome {
  // Members are built in declaration order: `memory` is made from `settings` and must stay
  // declared after it. Every path lives under the temporary root, which is removed with the
  // struct.
  TempDir root{"torq-home"};
  fs::path home = root.path() / "home";
  fs::path steam_common = home / ".local/share/Steam/steamapps/common";
  fs::path wine_games = home / ".wine/drive_c/Program Files/Rockstar Games";
  fs::path settings = settings_file(root.path() / "config");
  GameMemory memory{settings};
  MadeUpHome() { fs::create_directories(home); }

  // The returned search holds a pointer to `memory`, so this MadeUpHome must outlive the search
  // and anything that copies it.
  GameSearch search() {
    GameSearch s;
    s.home = home;
    s.memory = &memory;
    return s;
  }
};

// Records the executable it is told to watch.
class WatchingProbe : public FakeProbe {
 public:
  // The executables in the order the program asked to watch them, one entry per call.
  std::vector<fs::path> watched;
  void watch_game(const fs::path& game_executable) override { watched.push_back(game_executable); }
};

// Clicks the chooser's row `row` and then its Open button.
void open_row(GameChooserWindow& chooser, int row) {
  QListView* list = chooser.list();
  // Uses the row's on-screen rectangle, so the click goes through the view as a mouse click would.
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseClick(chooser.open_button(), Qt::LeftButton);
}

// Shows the chooser like exec() would and lets `act` drive it.
int drive(QDialog& dialog, const std::function<void(GameChooserWindow&)>& act) {
  // The cast to a reference throws std::bad_cast if the dialog is not the chooser. show() replaces
  // exec(), so the test drives the window without a nested event loop.
  auto& chooser = dynamic_cast<GameChooserWindow&>(dialog);
  chooser.show();
  // A window that never appears counts as a refusal, as if the user had closed it.
  if (!QTest::qWaitForWindowExposed(&chooser)) return QDialog::Rejected;
  act(chooser);
  // Hidden afterwards whatever `act` did; result() then reads the outcome of accept or reject, and
  // it stays Rejected if neither ran.
  chooser.hide();
  return chooser.result();
}

}  // namespace

class GameChooserTest : public QObject {
  Q_OBJECT

 private slots:
  void chooserShowsTheGamesAndOpensTheSelected();
  void browseToAFolderWithoutAGameSaysSoAndStaysOpen();
  void quitChoosesNothing();
  void emptyChooserOffersBrowse();
  void gameIconsAreDrawnPerGame();
  void startOrder();
  void severalGamesShowTheChooserAtStart();
  void rememberedGamesRoundTripThroughTheSettingsFile();
  void switchingGamesWhileACarIsShown();
  void programWithoutAGameFolderFindsTheSteamGame();
};

void GameChooserTest::chooserShowsTheGamesAndOpensTheSelected() {
  MadeUpHome m;
  touch(m.steam_common / "Grand Theft Auto San Andreas/gta-sa.exe");
  touch(m.wine_games / "GTA Vice City/gta-vc.exe");
  touch(m.wine_games / "GTAIII/GTA3.EXE");
  // Three games are found. The model lists San Andreas first, then Vice City, then GTA III, as the
  // checks on rows 0, 1 and 2 show.
  std::vector<FoundGame> games = m.search().discover();
  QCOMPARE(games.size(), std::size_t{3});

  GameChooserWindow chooser(games, nullptr);
  chooser.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chooser));
  QCOMPARE(chooser.objectName(), QStringLiteral("wnd_games"));
  QAbstractItemModel* model = chooser.list()->model();
  QCOMPARE(model->rowCount(), 3);
  QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Grand Theft Auto: San Andreas"));
  QCOMPARE(model->index(0, 0).data(GameListModel::FolderRole).toString(),
           path_text(m.steam_common / "Grand Theft Auto San Andreas"));
  QCOMPARE(model->index(0, 0).data(GameListModel::SourceRole).toString(), QStringLiteral("Steam library"));
  QCOMPARE(model->index(0, 0).data(GameListModel::ExecutableRole).toString(), QStringLiteral("gta-sa.exe"));
  QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Grand Theft Auto: Vice City"));
  QCOMPARE(model->index(1, 0).data(GameListModel::SourceRole).toString(), QStringLiteral("wine prefix"));
  QCOMPARE(model->index(2, 0).data(GameListModel::ExecutableRole).toString(), QStringLiteral("GTA3.EXE"));
  QVERIFY(!model->index(2, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  QCOMPARE(chooser.browse_button()->text(), QStringLiteral("Browse\u2026"));
  QCOMPARE(chooser.quit_button()->text(), QStringLiteral("Quit"));
  // The first game starts selected.
  QCOMPARE(chooser.list()->currentIndex().row(), 0);
  save_screenshot(chooser, QStringLiteral("game-chooser"));

  // Row 1 is Vice City in the wine prefix, so the chosen game carries that kind and folder.
  open_row(chooser, 1);
  QCOMPARE(chooser.result(), int(QDialog::Accepted));
  QVERIFY(chooser.chosen().has_value());
  QCOMPARE(chooser.chosen()->kind, kViceCity);
  QCOMPARE(chooser.chosen()->folder, m.wine_games / "GTA Vice City");

  // A double click opens too; the game now open starts selected.
  GameChooserWindow again(games, nullptr, m.wine_games / "GTAIII");
  again.show();
  QVERIFY(QTest::qWaitForWindowExposed(&again));
  QCOMPARE(again.list()->currentIndex().row(), 2);
  // While a game is open, leaving the chooser keeps it.
  QCOMPARE(again.quit_button()->text(), QStringLiteral("Cancel"));
  QVERIFY(again.list()->model()->index(2, 0).data(GameListModel::OpenNowRole).toBool());
  QVERIFY(!again.list()->model()->index(0, 0).data(GameListModel::OpenNowRole).toBool());
  const QRect first = again.list()->visualRect(again.list()->model()->index(0, 0));
  // A single click selects row 0 first; the double click then opens it without the Open button.
  QTest::mouseClick(again.list()->viewport(), Qt::LeftButton, {}, first.center());
  QTest::mouseDClick(again.list()->viewport(), Qt::LeftButton, {}, first.center());
  QCOMPARE(again.result(), int(QDialog::Accepted));
  QCOMPARE(again.chosen()->kind, kSanAndreas);
}

void GameChooserTest::browseToAFolderWithoutAGameSaysSoAndStaysOpen() {
  MadeUpHome m;
  touch(m.steam_common / "GTA San Andreas/gta_sa.exe");
  const fs::path empty = m.root.path() / "not a game";
  fs::create_directories(empty);
  const fs::path usb = m.root.path() / "usb/Vice City";
  touch(usb / "Gta-Vc.Exe");

  // One answer per Browse click: a folder with no game, an empty string that the lambda turns into
  // nullopt (the folder dialog cancelled), then the USB folder.
  QStringList answers{path_text(empty), QString(), path_text(usb)};
  int asked = 0;
  GameChooserWindow chooser(m.search().discover(), [&](QWidget*) -> std::optional<QString> {
    ++asked;
    const QString answer = answers.takeFirst();
    if (answer.isEmpty()) return std::nullopt;
    return answer;
  });
  chooser.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chooser));

  QTest::mouseClick(chooser.browse_button(), Qt::LeftButton);
  QCOMPARE(asked, 1);
  QVERIFY(chooser.isVisible());
  QVERIFY(!chooser.chosen().has_value());
  // The note starts with the refused folder, and its "problem" property marks the note as a
  // problem.
  QVERIFY2(chooser.note_label()->text().startsWith(QStringLiteral("There is no game in ") + path_text(empty)),
           qPrintable(chooser.note_label()->text()));
  QVERIFY(chooser.note_label()->property("problem").toBool());
  save_screenshot(chooser, QStringLiteral("game-chooser-no-game-there"));

  // Cancelling the folder dialog changes nothing.
  QTest::mouseClick(chooser.browse_button(), Qt::LeftButton);
  QVERIFY(chooser.isVisible());
  QVERIFY(!chooser.chosen().has_value());

  QTest::mouseClick(chooser.browse_button(), Qt::LeftButton);
  QCOMPARE(chooser.result(), int(QDialog::Accepted));
  QVERIFY(chooser.chosen().has_value());
  QCOMPARE(chooser.chosen()->kind, kViceCity);
  QCOMPARE(chooser.chosen()->folder, usb);
  // The executable keeps its case as found on disk, and a browsed folder is recorded as given.
  QCOMPARE(chooser.chosen()->executable, fs::path("Gta-Vc.Exe"));
  QCOMPARE(chooser.chosen()->source, GameSource::given);
}

void GameChooserTest::quitChoosesNothing() {
  MadeUpHome m;
  touch(m.steam_common / "a/gta3.exe");
  touch(m.steam_common / "b/gta_sa.exe");
  FakeDialogs dialogs;
  // The hook stands in for exec(): Quit must close the window, and run_game_chooser then returns
  // no game.
  dialogs.on_exec = [](QDialog& dialog) {
    return drive(dialog, [](GameChooserWindow& chooser) {
      QTest::mouseClick(chooser.quit_button(), Qt::LeftButton);
      QVERIFY(!chooser.isVisible());
    });
  };
  QVERIFY(!run_game_chooser(dialogs, m.search().discover(), nullptr).has_value());
  // The fake records the object name of each window it was asked to show; here only the chooser.
  QCOMPARE(dialogs.shown_windows, QStringList({QStringLiteral("wnd_games")}));
}

void GameChooserTest::emptyChooserOffersBrowse() {
  // With no games, the list and Open are hidden; only Browse and Quit remain, with a note naming
  // an executable to look for.
  GameChooserWindow chooser({}, nullptr);
  chooser.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chooser));
  QVERIFY(!chooser.list()->isVisible());
  QVERIFY(!chooser.open_button()->isVisible());
  QVERIFY(chooser.browse_button()->isVisible());
  QVERIFY(chooser.quit_button()->isVisible());
  QVERIFY(chooser.note_label()->text().contains(QStringLiteral("gta-sa.exe")));
  save_screenshot(chooser, QStringLiteral("game-chooser-nothing-found"));
}

void GameChooserTest::gameIconsAreDrawnPerGame() {
  const QImage sa = game_icon_image(kSanAndreas, 64);
  const QImage vc = game_icon_image(kViceCity, 64);
  const QImage gta3 = game_icon_image(kGta3, 64);
  QCOMPARE(sa.size(), QSize(64, 64));
  // Transparent corners, an opaque badge, and each game in its own colours.
  QCOMPARE(qAlpha(sa.pixel(0, 0)), 0);
  QCOMPARE(qAlpha(sa.pixel(32, 52)), 255);
  QVERIFY(differing_pixels(sa, vc) > 1000);
  QVERIFY(differing_pixels(vc, gta3) > 1000);
  // 208 pixels wide, which is 3 × 64 plus two 8-pixel gaps: the icons are drawn at x 0, 72 and
  // 144, the last one ending on the right edge.
  QImage row(64 * 3 + 16, 64, QImage::Format_ARGB32);
  row.fill(QColor(37, 43, 51));
  QPainter p(&row);
  p.drawImage(0, 0, gta3);
  p.drawImage(72, 0, vc);
  p.drawImage(144, 0, sa);
  p.end();
  save_screenshot(row, QStringLiteral("game-icons"));
}

void GameChooserTest::startOrder() {
  // Each case names what it proves, and its name is the message of every failed check, so a
  // failure points to its case.
  struct Case {
    const char* name;
    std::vector<std::string> files;  // under the made-up root
    std::string given;               // --game or TORQ_GAME ("" none)
    std::string program;             // the program's folder
    std::string last;                // remembered last game ("" none)
    std::optional<int> choose;       // the chooser's answer (row); nullopt: Quit
    bool has_chooser;                // false: screenshot mode
    std::string expected;            // folder opened ("" none)
    int chooser_rows;                // rows the chooser showed (-1: not shown)
  };
  const std::string steam = "home/.local/share/Steam/steamapps/common/";
  const std::string wine = "home/.wine/drive_c/Program Files/Rockstar Games/";
  const Case cases[] = {
      {"one game opens at once", {steam + "SA/gta-sa.exe"}, "", "bin", "", 0, true, steam + "SA", -1},
      {"two games show the chooser",
       {steam + "SA/gta-sa.exe", wine + "VC/gta-vc.exe"},
       "",
       "bin",
       "",
       1,
       true,
       wine + "VC",
       2},
      {"quitting the chooser opens nothing",
       {steam + "SA/gta-sa.exe", wine + "VC/gta-vc.exe"},
       "",
       "bin",
       "",
       std::nullopt,
       true,
       "",
       2},
      {"nothing found: the chooser offers Browse", {}, "", "bin", "", std::nullopt, true, "", 0},
      {"the last game opens without asking",
       {steam + "SA/gta-sa.exe", wine + "VC/gta-vc.exe"},
       "",
       "bin",
       wine + "VC",
       std::nullopt,
       true,
       wine + "VC",
       -1},
      {"a last game that is gone is passed over",
       {steam + "SA/gta-sa.exe"},
       "",
       "bin",
       "old/sa",
       0,
       true,
       steam + "SA",
       -1},
      {"the program's own folder comes before the last game",
       {"bin/gta3.exe", steam + "SA/gta-sa.exe"},
       "",
       "bin",
       steam + "SA",
       std::nullopt,
       true,
       "bin",
       -1},
      {"a given folder wins",
       {"usb/gta3.exe", steam + "SA/gta-sa.exe"},
       "usb",
       "bin",
       steam + "SA",
       std::nullopt,
       true,
       "usb",
       -1},
      {"a given folder without a game opens nothing", {steam + "SA/gta-sa.exe"}, "empty", "bin", "", 0, true, "", -1},
      {"screenshot mode takes the first of several",
       {steam + "SA/gta-sa.exe", wine + "VC/gta-vc.exe"},
       "",
       "bin",
       "",
       std::nullopt,
       false,
       steam + "SA",
       -1},
      {"screenshot mode takes the last game",
       {steam + "SA/gta-sa.exe", wine + "VC/gta-vc.exe"},
       "",
       "bin",
       wine + "VC",
       std::nullopt,
       false,
       wine + "VC",
       -1},
      {"screenshot mode with nothing found", {}, "", "bin", "", std::nullopt, false, "", -1},
  };
  // Each case gets a fresh MadeUpHome, so no remembered game or file carries over to the next
  // case.
  for (const Case& c : cases) {
    MadeUpHome m;
    const fs::path root = m.root.path();
    for (const std::string& file : c.files) touch(root / file);
    // "bin" and "empty" exist in every case: the program's folder is real, and "a given folder
    // without a game" points at a folder that exists but holds no executable.
    fs::create_directories(root / "bin");
    fs::create_directories(root / "empty");
    // Passing false makes the folder the last game without adding it to the remembered list, as
    // the round-trip test shows. For example, "old/sa" is remembered although it does not exist.
    if (!c.last.empty()) m.memory.remember(root / c.last, false);
    GameSearch search = m.search();
    int rows = -1;
    if (c.has_chooser) {
      // A chooser is installed only when the case has one; otherwise choose stays unset, as in
      // screenshot mode. `rows` stays -1 unless the search calls it, and at() throws if a case
      // names a row out of range.
      search.choose = [&](std::vector<FoundGame> games) -> std::optional<FoundGame> {
        rows = static_cast<int>(games.size());
        if (!c.choose) return std::nullopt;
        return games.at(static_cast<std::size_t>(*c.choose));
      };
    }
    StartOptions options;
    options.game_given = !c.given.empty();
    // Without --game or TORQ_GAME, the folder passed on is the program's own folder, and
    // game_given stays false.
    options.game_folder = c.given.empty() ? root / c.program : root / c.given;
    const std::optional<FoundGame> game = find_start_game(options, root / c.program, search);
    // For example, "a last game that is gone is passed over": "old/sa" is missing and only San
    // Andreas is found. It opens at once, and `rows` stays -1 although the case would answer row
    // 0.
    QVERIFY2(game.has_value() == !c.expected.empty(), c.name);
    if (game) QVERIFY2(game->folder == root / c.expected, c.name);
    QVERIFY2(rows == c.chooser_rows, c.name);
  }
}

void GameChooserTest::severalGamesShowTheChooserAtStart() {
  MadeUpHome m;
  touch(m.steam_common / "Grand Theft Auto San Andreas/gta-sa.exe");
  touch(m.wine_games / "Vice City/gta-vc.exe");
  FakeDialogs dialogs;
  int rows = 0;
  // The hook records how many rows the chooser showed and opens row 1, Vice City.
  dialogs.on_exec = [&rows](QDialog& dialog) {
    return drive(dialog, [&rows](GameChooserWindow& chooser) {
      rows = chooser.list()->model()->rowCount();
      open_row(chooser, 1);
    });
  };
  GameSearch search = m.search();
  // The real chooser runs through the fake dialogs, so this checks the same window a person would
  // see at start.
  search.choose = [&](std::vector<FoundGame> games) { return run_game_chooser(dialogs, std::move(games), nullptr); };
  StartOptions options;
  // The made-up root holds no executable itself, so the search has to look in the Steam and wine
  // folders and finds two games.
  options.game_folder = m.root.path();
  const std::optional<FoundGame> game = find_start_game(options, m.root.path(), search);
  QCOMPARE(rows, 2);
  QVERIFY(game.has_value());
  QCOMPARE(game->folder, m.wine_games / "Vice City");
  QCOMPARE(dialogs.shown_windows, QStringList({QStringLiteral("wnd_games")}));
}

void GameChooserTest::rememberedGamesRoundTripThroughTheSettingsFile() {
  MadeUpHome m;
  // The folder name mixes quotes, a comma, an equals sign, a semicolon and a non-ASCII letter, to
  // check that the settings file keeps paths unchanged.
  const fs::path odd = m.root.path() / "My \"Games\", a=b; c/Vice City \u00e9";
  const fs::path sa = m.root.path() / "sa";
  touch(odd / "gta-vc.exe");
  m.memory.remember(odd, true);
  m.memory.remember(sa, true);
  // Remembering a folder again keeps its first place: the list reads {odd, sa}. The last call,
  // with false, sets only the last game.
  m.memory.remember(odd, true);  // once in the list
  m.memory.remember(m.steam_common / "x", false);
  const std::vector<fs::path> folders{odd, sa};
  const RememberedGames by_qt = m.memory.read();
  QCOMPARE(by_qt.folders, folders);
  QCOMPARE(by_qt.last, std::optional<fs::path>(m.steam_common / "x"));
  // torq-cli reads the file without Qt.
  const RememberedGames by_engine = read_remembered_games(m.settings);
  QCOMPARE(by_engine.folders, folders);
  QCOMPARE(by_engine.last, by_qt.last);
  // The remembered folder is among the games found; one gone is not.
  const std::vector<FoundGame> games = m.search().discover();
  QCOMPARE(games.size(), std::size_t{1});
  QCOMPARE(games[0].folder, odd);
  QCOMPARE(games[0].source, GameSource::remembered);

  // No config folder known: nothing is remembered.
  GameMemory nowhere{fs::path()};
  nowhere.remember(odd, true);
  QVERIFY(!nowhere.read().last.has_value());
}

void GameChooserTest::switchingGamesWhileACarIsShown() {
  MadeUpHome m;
  const fs::path vc = m.steam_common / "Grand Theft Auto Vice City";
  const fs::path sa = m.wine_games / "GTA San Andreas";
  testsupport::write_game_folder(vc, kViceCity);
  testsupport::write_game_folder(sa, kSanAndreas);
  const fs::path temp = m.root.path() / "temp";
  fs::create_directories(temp);

  FakeDialogs dialogs;
  WatchingProbe probe;
  FakeAssociation association;
  std::vector<fs::path> platform_folders;
  QList<int> terminations;
  // The factory is called once per game folder opened and records each folder. Every Platform it
  // returns uses the same fakes, and terminate only records the exit code asked for.
  GameWindows games(
      [&](const fs::path& folder) {
        platform_folders.push_back(folder);
        Platform p;
        p.dialogs = &dialogs;
        p.probe = &probe;
        p.association = &association;
        p.open_url = [](const QString&) {};
        p.terminate = [&](int code) { terminations.push_back(code); };
        return p;
      },
      m.search(), nullptr, temp);

  StartOptions options;
  options.game_folder = vc;
  QVERIFY(games.open(options));
  bool finished = false;
  // Connected before show(), so the signal of the first start-up cannot be missed; it is waited
  // for up to 10 seconds.
  QObject::connect(games.windows().torq.get(), &MainWindow::startup_finished, [&] { finished = true; });
  games.windows().torq->show();
  QVERIFY(QTest::qWaitFor([&] { return finished; }, 10000));
  QCOMPARE(games.windows().torq->session()->game_kind(), kViceCity);
  QVERIFY(games.windows().torq->session()->state().selection.current_dff != nullptr);
  QCOMPARE(probe.watched, std::vector<fs::path>({vc / "gta-vc.exe"}));
  QVERIFY(games.windows().torq->menu_item(QStringLiteral("Switchgame1"))->isEnabled());
  // Kept to show, after the switch, that each game captioned its own first car.
  const QString vc_caption = games.windows().torq->caption_label()->text();

  // "Switch game…": the chooser shows both games with the open one
  // selected; the player takes San Andreas.
  int selected = -1;
  // Vice City sits in row 0, which must start selected as the game open now. Row 1, San Andreas,
  // is then opened.
  dialogs.on_exec = [&selected](QDialog& dialog) {
    return drive(dialog, [&selected](GameChooserWindow& chooser) {
      selected = chooser.list()->currentIndex().row();
      save_screenshot(chooser, QStringLiteral("game-chooser-switch"));
      open_row(chooser, 1);
    });
  };
  // QPointer becomes null once its object is deleted, which shows that the old main and installer
  // windows were replaced rather than reused.
  QPointer<MainWindow> old_window = games.windows().torq.get();
  QPointer<InstallerWindow> old_installer = games.windows().installer();
  games.windows().torq->menu_item(QStringLiteral("Switchgame1"))->trigger();
  QCOMPARE(selected, 0);
  // Replaced once control is back in the event loop.
  QVERIFY(QTest::qWaitFor([&] { return old_window.isNull(); }, 5000));
  QVERIFY(old_installer.isNull());
  MainWindow& w = *games.windows().torq;
  QVERIFY(w.started());
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QVERIFY(QTest::qWaitFor([&] { return w.session()->state().selection.current_dff != nullptr; }, 10000));
  QCOMPARE(w.session()->game_kind(), kSanAndreas);
  QCOMPARE(w.session()->game().root(), sa);
  QCOMPARE(w.session()->state().selection.cars_line, 0);
  const QString sa_caption = QStringLiteral("Landstal (%1)").arg(testsupport::demo_cars(kSanAndreas).front().id);
  QCOMPARE(w.caption_label()->text(), sa_caption);
  QCOMPARE(vc_caption, QStringLiteral("Landstal (%1)").arg(testsupport::demo_cars(kViceCity).front().id));
  QVERIFY(w.list_view(ListKind::cars)->model()->rowCount() ==
          static_cast<int>(testsupport::demo_cars(kSanAndreas).size()));
  QVERIFY(games.windows().installer() && games.windows().info() && games.windows().about());
  // Each game's executable is watched once, and San Andreas's under its own file name.
  QCOMPARE(probe.watched, std::vector<fs::path>({vc / "gta-vc.exe", sa / "gta_sa.exe"}));
  QCOMPARE(platform_folders, std::vector<fs::path>({vc, sa}));
  // The switch also stores San Andreas as the last game in the settings file.
  QCOMPARE(m.memory.read().last, std::optional<fs::path>(sa));
  QVERIFY(dialogs.errors.isEmpty());
  QVERIFY(terminations.isEmpty());
  save_screenshot(w, QStringLiteral("game-switched-to-sa"));

  // Choosing the game already open changes nothing.
  dialogs.on_exec = [](QDialog& dialog) {
    return drive(dialog, [](GameChooserWindow& chooser) { QTest::mouseClick(chooser.open_button(), Qt::LeftButton); });
  };
  QPointer<MainWindow> current = &w;
  w.menu_item(QStringLiteral("Switchgame1"))->trigger();
  QTest::qWait(50);
  QVERIFY(!current.isNull());
}

// Runs the built program as its own process with HOME and XDG_CONFIG_HOME inside the temporary
// root. TORQ_GAME is removed, so the program has to search by itself.
void GameChooserTest::programWithoutAGameFolderFindsTheSteamGame() {
  MadeUpHome m;
  const fs::path sa = m.root.path() / "drive2/SteamLibrary/steamapps/common/Grand Theft Auto San Andreas";
  testsupport::write_game_folder(sa, kSanAndreas);
  // The Steam edition's executable name.
  fs::rename(sa / "gta_sa.exe", sa / "gta-sa.exe");
  // touch creates the steamapps folder; the write then fills libraryfolders.vdf with one extra
  // library at drive2/SteamLibrary, where San Andreas is.
  touch(m.home / ".local/share/Steam/steamapps/libraryfolders.vdf");
  write_file_atomic(m.home / ".local/share/Steam/steamapps/libraryfolders.vdf",
                    "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                        (m.root.path() / "drive2/SteamLibrary").string() + "\"\n\t}\n}\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), path_text(m.home));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), path_text(m.root.path() / "config"));
  env.remove(QStringLiteral("TORQ_GAME"));
  const fs::path picture = m.root.path() / "found.png";

  QProcess torq;
  torq.setProcessEnvironment(env);
  torq.start(QStringLiteral(TORQ_APP_PATH), {QStringLiteral("--screenshot"), path_text(picture)});
  QVERIFY(torq.waitForFinished(60000));
  QVERIFY2(torq.exitCode() == 0, torq.readAllStandardError().constData());
  const QImage shot(path_text(picture));
  // The saved picture is the whole main window, 599 by 525 pixels.
  QCOMPARE(shot.size(), QSize(599, 525));
  save_screenshot(shot, QStringLiteral("torq-found-steam-sa"));

  // Nothing on the machine: the no-game message with its Linux line, exit 2.
  fs::remove_all(m.root.path() / "drive2");
  QProcess none;
  none.setProcessEnvironment(env);
  none.start(QStringLiteral(TORQ_APP_PATH), {QStringLiteral("--screenshot"), path_text(picture)});
  QVERIFY(none.waitForFinished(60000));
  QCOMPARE(none.exitCode(), 2);
  const QString err = QString::fromLocal8Bit(none.readAllStandardError());
  QVERIFY2(err.contains(QStringLiteral("Please follow instructions in \"TORQ.TXT\"")), qPrintable(err));
  QVERIFY2(err.contains(QStringLiteral("On Linux: pick the game's folder with Browse in the game chooser")),
           qPrintable(err));
}

TORQ_GUI_TEST_MAIN(GameChooserTest)
#include "game_chooser_test.moc"
