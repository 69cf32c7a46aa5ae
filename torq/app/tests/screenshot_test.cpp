// The torq program from outside: --help without a display, usage errors,
// --screenshot on the demo folders of each game (the picture, its size and
// its transparent corners), --select and --size, and the no-game exit.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTest>

#include "torq/app/tests/gui_test_support.h"
#include "torq/gamedata/gamefolder.h"
#include "torq/version.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

// The result of one program run. exit_code stays -1 when the run does not finish in time.
struct Run {
  int exit_code = -1;
  QString out;
  QString err;
};

// Runs the program under test at TORQ_APP_PATH, by default with this test's own environment.
Run run_torq(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(TORQ_APP_PATH), args);
  Run run;
  // Waits up to 60 seconds. On timeout the process is killed and a Run with -1 and empty output is
  // returned.
  if (!process.waitForFinished(60000)) {
    process.kill();
    return run;
  }
  // A crash is reported as -2, so it cannot be mistaken for an exit code the program chose.
  run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

QString path_of(const fs::path& p) { return QString::fromStdString(p.string()); }

// The environment of a program started where there is no display at all.
QProcessEnvironment without_display() {
  // Removes the variables that would let a Qt program reach a display or choose a platform plugin.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  return env;
}

}  // namespace

class ScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void helpNeedsNoDisplay();
  void versionNeedsNoDisplay();
  void usageErrorsExitTwo();
  void screenshotOfEachGame_data();
  void screenshotOfEachGame();
  void selectAndSize();
  void selectOfAMissingEntryFails();
  void detailsWindow();
  void noGameExitsTwo();
  void gameFromTheEnvironment();
};

void ScreenshotTest::helpNeedsNoDisplay() {
  const Run run = run_torq({QStringLiteral("--help")}, without_display());
  // Help exits with 0 and prints usage on standard output, even with no display.
  QCOMPARE(run.exit_code, 0);
  QVERIFY(run.out.startsWith(QStringLiteral("Usage: torq")));
  QVERIFY(run.out.contains(QStringLiteral("--screenshot FILE.png")));
}

void ScreenshotTest::versionNeedsNoDisplay() {
  const Run run = run_torq({QStringLiteral("--version")}, without_display());
  QCOMPARE(run.exit_code, 0);
  // The exact output: name, space, version and one newline.
  QCOMPARE(run.out, QStringLiteral("torq %1\n").arg(QLatin1String(kVersion)));
}

void ScreenshotTest::usageErrorsExitTwo() {
  // A usage error exits with 2 and reports on standard error. The normal environment is kept here.
  const Run run = run_torq({QStringLiteral("--select"), QStringLiteral("cars"), QStringLiteral("x")});
  QCOMPARE(run.exit_code, 2);
  QVERIFY2(run.err.contains(QStringLiteral("only used with --screenshot")), qPrintable(run.err));
  const Run details = run_torq({QStringLiteral("--details")});
  QCOMPARE(details.exit_code, 2);
  QVERIFY2(details.err.contains(QStringLiteral("--details is only used with --screenshot")), qPrintable(details.err));
}

// add_game_rows supplies the kind and name columns, one row per game.
void ScreenshotTest::screenshotOfEachGame_data() { add_game_rows(); }

void ScreenshotTest::screenshotOfEachGame() {
  QFETCH(int, kind);
  QFETCH(QString, name);
  DemoGame game(kind);
  const fs::path picture = game.root.path() / "shot.png";
  const Run run =
      run_torq({QStringLiteral("--game"), path_of(game.dir), QStringLiteral("--screenshot"), path_of(picture)});
  QCOMPARE(run.exit_code, 0);
  // On success the program prints only the picture's path.
  QCOMPARE(run.out.trimmed(), path_of(picture));
  QImage image(path_of(picture));
  QVERIFY(!image.isNull());
  // 599x525 is the size without --size. selectAndSize shows it is also the minimum.
  QCOMPARE(image.size(), QSize(599, 525));
  QVERIFY(image.hasAlphaChannel());
  // Both opposite corners are fully transparent, while a point near the centre is opaque.
  QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
  QCOMPARE(qAlpha(image.pixel(598, 524)), 0);
  QCOMPARE(qAlpha(image.pixel(300, 260)), 255);
  // The first car is selected in the list: the list's selection colour is
  // in the first entry's row, not in the second's.
  const QRgb highlight = qRgb(240, 160, 48);
  // (130,150) lies in the list's first row and (130,170) in its second. Alpha is forced to full
  // before comparing, so only the colour counts.
  QCOMPARE(image.pixel(130, 150) | 0xFF000000u, highlight);
  QVERIFY((image.pixel(130, 170) | 0xFF000000u) != highlight);
  // The 3D panel shows the selected car over the backdrop.
  const QRect panel(156 + 4, 69 + 4, 414 - 8, 383 - 8);
  // The count must exceed 5000, and the count itself is the failure message.
  QVERIFY2(model_pixels(image, panel) > 5000, qPrintable(QString::number(model_pixels(image, panel))));
  save_screenshot(image, QStringLiteral("torq-screenshot-%1").arg(name));
}

void ScreenshotTest::selectAndSize() {
  DemoGame game(kViceCity);
  const fs::path picture = game.root.path() / "weapons.png";
  // Position 1 selects the second entry of the weapons list.
  const Run run = run_torq({QStringLiteral("--game"), path_of(game.dir), QStringLiteral("--screenshot"),
                            path_of(picture), QStringLiteral("--select"), QStringLiteral("weapons"),
                            QStringLiteral("1"), QStringLiteral("--size"), QStringLiteral("800x640")});
  QCOMPARE(run.exit_code, 0);
  QImage image(path_of(picture));
  QCOMPARE(image.size(), QSize(800, 640));
  // The second weapon (cellphone) is selected.
  const QRgb highlight = qRgb(240, 160, 48);
  // The same two sample rows as in screenshotOfEachGame, but now the highlight is in the second
  // row, not the first.
  QVERIFY((image.pixel(130, 150) | 0xFF000000u) != highlight);
  QCOMPARE(image.pixel(130, 170) | 0xFF000000u, highlight);
  save_screenshot(image, QStringLiteral("torq-screenshot-weapons-800x640"));

  // Too small a size gives the minimum.
  const Run small = run_torq({QStringLiteral("--game"), path_of(game.dir), QStringLiteral("--screenshot"),
                              path_of(picture), QStringLiteral("--size"), QStringLiteral("300x200")});
  QCOMPARE(small.exit_code, 0);
  // 300x200 is below the minimum in both dimensions, and the picture comes out at the 599x525
  // minimum.
  QCOMPARE(QImage(path_of(picture)).size(), QSize(599, 525));
}

void ScreenshotTest::selectOfAMissingEntryFails() {
  DemoGame game(kViceCity);
  const fs::path picture = game.root.path() / "none.png";
  const Run run =
      run_torq({QStringLiteral("--game"), path_of(game.dir), QStringLiteral("--screenshot"), path_of(picture),
                QStringLiteral("--select"), QStringLiteral("cars"), QStringLiteral("banshee")});
  // A selection that matches no entry exits with 1, not the 2 of usage errors, and writes no
  // picture.
  QCOMPARE(run.exit_code, 1);
  QVERIFY2(run.err.contains(QStringLiteral("no entry named 'banshee'")), qPrintable(run.err));
  QVERIFY(!fs::exists(picture));
}

void ScreenshotTest::detailsWindow() {
  DemoGame game(kViceCity);
  const fs::path picture = game.root.path() / "details.png";
  const Run run = run_torq({QStringLiteral("--game"), path_of(game.dir), QStringLiteral("--screenshot"),
                            path_of(picture), QStringLiteral("--details")});
  QCOMPARE(run.exit_code, 0);
  QImage image(path_of(picture));
  // The model details window at its fixed size, drawn: not one plain colour.
  QCOMPARE(image.size(), QSize(428, 362));
  QSet<QRgb> colours;
  // Samples every fourth pixel in both directions. More than 8 distinct colours counts as drawn
  // content.
  for (int y = 0; y < image.height(); y += 4) {
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  }
  QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
  save_screenshot(image, QStringLiteral("torq-screenshot-details"));
}

void ScreenshotTest::noGameExitsTwo() {
  DemoGame game(kViceCity);
  // Without this executable the folder does not pass as a game folder.
  fs::remove(game.dir / "gta-vc.exe");
  const fs::path picture = game.root.path() / "nogame.png";
  const Run run =
      run_torq({QStringLiteral("--game"), path_of(game.dir), QStringLiteral("--screenshot"), path_of(picture)});
  QCOMPARE(run.exit_code, 2);
  QVERIFY2(run.err.contains(QStringLiteral("Please follow instructions in \"TORQ.TXT\"")), qPrintable(run.err));
  QVERIFY(!fs::exists(picture));
  // When the game is missing, no data file is written into the folder either.
  QVERIFY(!fs::exists(game.dir / "data" / "TORQ.ide"));
}

void ScreenshotTest::gameFromTheEnvironment() {
  DemoGame game(kSanAndreas);
  const fs::path picture = game.root.path() / "env.png";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // TORQ_GAME supplies the game folder when --game is not given.
  env.insert(QStringLiteral("TORQ_GAME"), path_of(game.dir));
  const Run run = run_torq({QStringLiteral("--screenshot"), path_of(picture)}, env);
  QCOMPARE(run.exit_code, 0);
  QVERIFY(fs::exists(picture));
}

TORQ_GUI_TEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
