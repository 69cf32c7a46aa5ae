/*
 * Support code for the window tests. The fakes record each call and hand out pre-queued answers in
 * order. Harness puts the fakes into a Platform, builds the windows from it and can wait for the
 * main window's first showing. see_box watches for a modal message box, records it, screenshots it
 * and accepts it. The pixel counters compare rendered frames, and the remaining helpers read
 * archive bytes and text lines from the demo game folders.
 */
#include "torq/app/tests/gui_test_support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QRect>
#include <QWidget>

#include "torq/app/windows/click_area.h"
#include "torq/app/windows/main_window.h"
#include "torq/archive/img_archive.h"
#include "torq/core/text.h"
#include "torq/testsupport/demo_models.h"
#include "torq/testsupport/game_fixture.h"

namespace torq::app::testing {

// Both timers live on this stack frame, so show() must block in a nested event loop for them to
// fire. The poll stops at the first visible QMessageBox, so only one box is recorded per call.
SeenBox see_box(const std::function<void()>& show, const QString& name) {
  SeenBox seen;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    timer.stop();
    seen.seen = true;
    seen.parent_window = box->parentWidget() != nullptr ? box->parentWidget()->window() : nullptr;
    seen.flags = box->windowFlags();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = static_cast<int>(box->icon());
    // Lets pending events run so the box is drawn before it is grabbed.
    QTest::qWait(50);
    save_screenshot(*box, name);
    // The whole screen too: the box with the window it came up over.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      save_screenshot(screen->grabWindow(0).toImage(), name + QStringLiteral("-screen"));
    }
    // Accepting ends the box's modal loop, which lets show() return.
    box->accept();
  });
  timer.start();
  // A box that never goes away must not hang the test.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  // Five seconds after start, this closes whatever modal widget is active, including one that is
  // not a QMessageBox and was never recorded.
  guard.start(5000);
  show();
  return seen;
}

std::optional<QString> FakeDialogs::open_file(QWidget*, const QString& filter, const QString& folder) {
  open_folders.push_back(folder);
  open_filters.push_back(filter);
  // Answers are taken from the front of the queue. An exhausted queue or an empty entry both mean
  // cancel. The folder and filter are recorded even then.
  const QString answer = open_answers.isEmpty() ? QString() : open_answers.takeFirst();
  if (answer.isEmpty()) return std::nullopt;
  return answer;
}

std::optional<QString> FakeDialogs::save_file(QWidget*, const QString& filter, const QString& suggested) {
  save_filters.push_back(filter);
  save_suggestions.push_back(suggested);
  const QString answer = save_answers.isEmpty() ? QString() : save_answers.takeFirst();
  if (answer.isEmpty()) return std::nullopt;
  return answer;
}

std::optional<QColor> FakeDialogs::pick_colour(QWidget*, const QColor& initial) {
  colour_initials.push_back(initial);
  // A default QColor is invalid, so an exhausted queue also cancels.
  const QColor answer = colour_answers.isEmpty() ? QColor() : colour_answers.takeFirst();
  if (!answer.isValid()) return std::nullopt;
  return answer;
}

int FakeDialogs::exec(QDialog& dialog) {
  shown_windows.push_back(dialog.objectName());
  // With no on_exec handler, every dialog is reported as rejected but still logged by object name.
  if (!on_exec) return QDialog::Rejected;
  return on_exec(dialog);
}

// The TempDir named root owns the whole tree, so the game folder and the scratch folder vanish
// with it.
DemoGame::DemoGame(int game_kind, const std::string& name) : root("torq-gui-test") {
  dir = root.path() / name;
  temp = root.path() / "temp";
  testsupport::write_game_folder(dir, game_kind);
  fs::create_directories(temp);
}

// The lambdas capture this, and the windows keep pointers to the fakes. The windows member is
// declared after the fakes, so it is destroyed before them.
Platform Harness::platform() {
  Platform p;
  p.dialogs = &dialogs;
  p.probe = &probe;
  p.association = &association;
  p.open_url = [this](const QString& url) { opened_urls.push_back(url); };
  p.terminate = [this](int code) { terminations.push_back(code); };
  return p;
}

void Harness::start(const StartOptions& options, const fs::path& temp_folder) {
  windows = create_windows(platform(), options, temp_folder);
}

bool Harness::start_and_show(const StartOptions& options, const fs::path& temp_folder) {
  start(options, temp_folder);
  // If startup failed, this returns false without showing anything.
  if (!windows.torq->started()) return false;
  bool finished = false;
  // The handler is connected before show() so that a startup_finished emitted during showing is
  // not missed.
  QObject::connect(windows.torq.get(), &MainWindow::startup_finished, [&finished] { finished = true; });
  windows.torq->show();
  if (!QTest::qWaitForWindowExposed(windows.torq.get())) return false;
  // This waits up to ten seconds; qWaitFor keeps processing events while polling.
  return QTest::qWaitFor([&finished] { return finished; }, 10000);
}

void add_game_rows() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("name");
  QTest::newRow("gta3") << kGta3 << QStringLiteral("gta3");
  QTest::newRow("vc") << kViceCity << QStringLiteral("vc");
  QTest::newRow("sa") << kSanAndreas << QStringLiteral("sa");
}

StartOptions options_for(const fs::path& game, std::optional<std::string> package) {
  StartOptions options;
  options.game_folder = game;
  options.package = std::move(package);
  return options;
}

QString save_screenshot(const QImage& image, const QString& name) {
  const QDir folder(QStringLiteral(TORQ_SCREENSHOT_DIR));
  folder.mkpath(QStringLiteral("."));
  const QString path = folder.filePath(name + QStringLiteral(".png"));
  if (!image.save(path, "PNG")) qWarning("cannot save %s", qPrintable(path));
  return path;
}

void open_menu_and_click(MainWindow& w, const char* item) {
  ClickArea* button = w.click_area(QStringLiteral("installbtn"));
  // The install button is clicked at its centre, then the popup must be visible and exposed before
  // its item can be hit.
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  QMenu* menu = w.popup_menu();
  QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000));
  QVERIFY(QTest::qWaitForWindowExposed(menu));
  QAction* action = w.menu_item(QString::fromLatin1(item));
  QVERIFY(action->isVisible());
  QVERIFY(action->isEnabled());
  // The click lands on the action's own rectangle inside the menu, the same path a mouse user
  // takes.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

QString save_screenshot(QWidget& widget, const QString& name) { return save_screenshot(widget.grab().toImage(), name); }

int model_pixels(const QImage& image, const QRect& area) {
  // Clipping keeps pixel() in range. An area outside the image gives an empty rectangle whose
  // loops never run, so the count is 0.
  const QRect r = area.intersected(image.rect());
  int count = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const QRgb edge = image.pixel(r.left(), y);
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb c = image.pixel(x, y);
      // For example, with an edge colour of (10,10,10), the pixel (70,10,10) differs by 60 and
      // counts, while (50,10,10) differs by 40 and does not.
      if (std::abs(qRed(c) - qRed(edge)) > 48 || std::abs(qGreen(c) - qGreen(edge)) > 48 ||
          std::abs(qBlue(c) - qBlue(edge)) > 48)
        ++count;
    }
  }
  return count;
}

int differing_pixels(const QImage& a, const QImage& b) {
  // A size mismatch counts every pixel of a; for a 100×50 image that is 5000.
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

std::vector<std::uint8_t> demo_entry(int game_kind, const std::string& name) {
  for (const auto& e : testsupport::demo_archive_entries(game_kind))
    if (e.name == name) return e.data;
  return {};
}

std::vector<std::uint8_t> archive_entry(const fs::path& game, const std::string& name) {
  const img::ImgArchive archive = img::ImgArchive::open(game / "models" / "gta3.img");
  // Of several entries with the same name, only the first index found is read.
  const std::vector<std::size_t> found = archive.find_all(name);
  if (found.empty()) return {};
  return archive.read(found.front());
}

bool starts_with_bytes(const std::vector<std::uint8_t>& whole, const std::vector<std::uint8_t>& start) {
  // An empty start gives false, although std::equal alone would give true.
  return !start.empty() && whole.size() >= start.size() && std::equal(start.begin(), start.end(), whole.begin());
}

std::vector<std::string> file_lines(const fs::path& path) { return read_lines(path); }

std::string line_starting(const fs::path& path, const std::string& prefix) {
  for (const std::string& line : read_lines(path)) {
    // rfind with position 0 only matches at the line's start, so this tests for a prefix.
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return {};
}

void prepare_environment() {
  const QString runtime = QDir::temp().filePath(QStringLiteral("torq-gui-test-runtime"));
  QDir().mkpath(runtime);
  // Owner-only read, write and execute permissions.
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
}

}  // namespace torq::app::testing
