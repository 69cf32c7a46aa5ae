// Long operations run as jobs: the window keeps answering and the 3D view
// keeps turning while they run, the progress dialog comes only after half
// a second, a second job is refused, compaction from the pop-up menu can
// be cancelled with the archive left as it was, and a reload's lists and
// selection arrive only when it is over.
#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "torq/app/job_runner.h"
#include "torq/app/progress_dialog.h"
#include "torq/app/tests/gui_test_support.h"
#include "torq/app/windows/click_area.h"
#include "torq/app/windows/main_window.h"
#include "torq/app/windows/textinput_window.h"
#include "torq/packages/install/package_writer.h"
#include "torq/packages/install/session.h"
#include "torq/packages/install/tests/scripted_ui.h"
#include "torq/testsupport/game_fixture.h"
#include "torq/archive/img_archive.h"
#include "torq/catalogue/selection.h"
#include "torq/core/file_io.h"
#include "torq/formats/dff_reader.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

// Watches the window's thread while a job runs: the longest gap between
// ticks of a 10 ms timer, the turns of the 3D view, the dialog's showing.
class Watcher {
 public:
  explicit Watcher(MainWindow& w) : w_(w) {
    dialog_ = w.findChild<ProgressDialog*>();
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    clock_.start();
    timer_.start();
  }
  void tick() {
    const qint64 now = clock_.elapsed();
    // Only gaps while a job runs count.
    if (!w_.session()->jobs().busy()) {
      last_ = now;
      return;
    }
    longest_gap = std::max(longest_gap, now - last_);
    last_ = now;
    const float yaw = w_.session()->viewer().view_yaw;
    if (yaw != last_yaw_) ++turns;
    last_yaw_ = yaw;
    if (dialog_ != nullptr && dialog_->isVisible() && shown_at < 0) shown_at = now;
    if (on_tick) {
      on_tick();
      // What the test itself does here is not the window's delay.
      last_ = clock_.elapsed();
    }
  }
  ProgressDialog* dialog() const { return dialog_; }

  qint64 longest_gap = 0;
  int turns = 0;
  qint64 shown_at = -1;  // ms after the start when the dialog was first seen
  std::function<void()> on_tick;

 private:
  MainWindow& w_;
  ProgressDialog* dialog_ = nullptr;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  float last_yaw_ = 0;
};

// Makes the game's archive large: `entries` live entries of `each` bytes
// added after the demo's own, then as many bytes again left behind by
// replacing each of them.
void grow_archive(const fs::path& game, int entries, std::size_t each) {
  img::ImgArchive a = img::ImgArchive::open(game / "models" / "gta3.img");
  std::vector<std::uint8_t> data(each);
  for (int i = 0; i < entries; ++i) {
    std::fill(data.begin(), data.end(), static_cast<std::uint8_t>(i));
    a.add("filler" + std::to_string(i) + ".dff", data);
  }
  for (int i = 0; i < entries; ++i) a.replace(*a.find("filler" + std::to_string(i) + ".dff"), data);
}

// FNV-1a over the file's bytes, read in pieces.
std::uint64_t checksum(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buf(1 << 20);
  std::uint64_t h = 1469598103934665603ull;
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    for (std::streamsize i = 0; i < in.gcount(); ++i) h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
  }
  return h;
}

// Shows the description window and presses its continue button; closes
// any other window.
int confirm_description(QDialog& dialog) {
  auto* window = qobject_cast<TextInputWindow*>(&dialog);
  if (window == nullptr) return QDialog::Rejected;
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) return QDialog::Rejected;
  QTest::mouseClick(window->btncontinue, Qt::LeftButton);
  return dialog.result();
}

// A package of the demo landstal, made in a game folder of its own.
void make_package(int kind, const fs::path& root, const fs::path& package) {
  const fs::path source = root / "source";
  testsupport::write_game_folder(source, kind);
  const fs::path temp = root / "source-temp";
  fs::create_directories(temp);
  install::Session session{GameFolder(source), temp};
  session.reload();
  session.select_model(ListKind::cars, "landstal");
  install::testing::ScriptedUi ui;
  ui.save_answer = package;
  ui.typed_description = "Landstal for a large archive";
  install::create_package(session.state, session.writer(), ui);
}

int files_in(const fs::path& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& item : fs::directory_iterator(folder)) ++n;
  return n;
}

}  // namespace

class JobsTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogOnlyForLongJobsWindowAnswersSecondJobRefused();
  void compactFromTheMenuCancelThenCompact();
  void packageInstallIntoALargeArchive();
  void slowReloadListsAndSelectionArriveAfterIt();
};

void JobsTest::dialogOnlyForLongJobsWindowAnswersSecondJobRefused() {
  DemoGame game(kSanAndreas);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  JobRunner& jobs = w.session()->jobs();

  // A short job: no dialog.
  {
    Watcher watch(w);
    QVERIFY(jobs.run(QStringLiteral("Short"), false,
                     [](const JobControl&) { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }));
    QCOMPARE(watch.shown_at, qint64(-1));
    QVERIFY(!watch.dialog()->isVisible());
  }

  // A long job: the dialog comes after about half a second with the step,
  // the count and the latest line; the window answers all along; a second
  // job is refused; the main window takes no clicks meanwhile.
  Watcher watch(w);
  bool second_refused = false;
  bool tried = false;
  QString step_seen;
  QString line_seen;
  QString count_seen;
  const int list_row = w.session()->state().selection.cars_line;
  watch.on_tick = [&] {
    if (watch.shown_at < 0 || tried) return;
    tried = true;
    step_seen = watch.dialog()->step_label()->text();
    line_seen = watch.dialog()->line_label()->text();
    count_seen = watch.dialog()->count_label()->text();
    second_refused = !jobs.run(QStringLiteral("Second"), false, [](const JobControl&) {}) &&
                     w.session()->compact_archive().status == TorqSession::CompactResult::Status::busy;
    // A click on the reload button is held back.
    ClickArea* reload = w.click_area(QStringLiteral("reloadbtn"));
    QTest::mouseClick(reload, Qt::LeftButton, {}, reload->rect().center());
    save_screenshot(*watch.dialog(), QStringLiteral("progress-dialog"));
    // The screen, for the dialog over the main window.
    const QRect area = w.frameGeometry().united(watch.dialog()->frameGeometry());
    save_screenshot(QGuiApplication::primaryScreen()->grabWindow(0).copy(area).toImage(),
                    QStringLiteral("progress-dialog-over-main-window"));
  };
  int reloads = 0;
  QObject::connect(w.session(), &TorqSession::lists_refilled, [&] { ++reloads; });
  QVERIFY(jobs.run(QStringLiteral("Copying things"), true, [](const JobControl& job) {
    for (int i = 1; i <= 30 && !job.cancelled(); ++i) {
      job.sink.line("copied part " + std::to_string(i));
      job.sink.step("archive", "rebuild-entry", static_cast<std::uint64_t>(i), 30);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }));
  QVERIFY2(watch.shown_at >= ProgressDialog::kShowDelayMs - 20, qPrintable(QString::number(watch.shown_at)));
  QVERIFY2(watch.longest_gap < 100, qPrintable(QString::number(watch.longest_gap)));
  QVERIFY2(watch.turns > 10, qPrintable(QString::number(watch.turns)));
  QVERIFY(second_refused);
  QCOMPARE(step_seen, QStringLiteral("Copying entries into the new archive"));
  QVERIFY2(line_seen.startsWith(QStringLiteral("copied part ")), qPrintable(line_seen));
  QVERIFY2(count_seen.endsWith(QStringLiteral(" of 30")), qPrintable(count_seen));
  QCOMPARE(reloads, 0);
  QCOMPARE(w.session()->state().selection.cars_line, list_row);
  QVERIFY(!watch.dialog()->isVisible());
  // What the work throws reaches the caller, and the runner is free again.
  bool thrown = false;
  try {
    jobs.run(QStringLiteral("Failing"), false, [](const JobControl&) { throw std::runtime_error("disk full"); });
  } catch (const std::runtime_error& e) {
    thrown = std::string(e.what()) == "disk full";
  }
  QVERIFY(thrown);
  QVERIFY(!jobs.busy());
  // After the job the window takes clicks again.
  ClickArea* reload = w.click_area(QStringLiteral("reloadbtn"));
  QTest::mouseClick(reload, Qt::LeftButton, {}, reload->rect().center());
  QCOMPARE(reloads, 1);
}

void JobsTest::compactFromTheMenuCancelThenCompact() {
  DemoGame game(kSanAndreas);
  grow_archive(game.dir, 200, 1024 * 1024);
  const fs::path img = game.dir / "models" / "gta3.img";
  const auto size_before = fs::file_size(img);
  const std::uint64_t free_before = img::ImgArchive::open(img).free_space();
  QVERIFY(free_before >= 200u * 1024 * 1024);

  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;

  // The question shows both figures; Cancel there does nothing.
  QString question;
  h.dialogs.on_exec = [&](QDialog& dialog) {
    if (dialog.objectName() != QStringLiteral("wnd_compact")) return int(QDialog::Rejected);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return int(QDialog::Rejected);
    question = dialog.findChild<QLabel*>()->text();
    save_screenshot(dialog, QStringLiteral("compact-question"));
    return int(QDialog::Rejected);
  };
  open_menu_and_click(w, "Compactarchive");
  QVERIFY2(question.contains(size_text(size_before)), qPrintable(question));
  QVERIFY2(question.contains(size_text(free_before)), qPrintable(question));
  QCOMPARE(fs::file_size(img), size_before);

  // Compact, then Cancel in the progress dialog as soon as it shows.
  h.dialogs.on_exec = [](QDialog& dialog) {
    return dialog.objectName() == QStringLiteral("wnd_compact") ? int(QDialog::Accepted) : int(QDialog::Rejected);
  };
  const std::uint64_t sum_before = checksum(img);
  const int files_before = files_in(game.dir / "models");
  {
    // The work waits while the window takes each step: held at its first
    // entry for longer than the dialog's delay, the compaction is surely
    // still copying when the dialog shows and Cancel is clicked.
    bool held = false;
    const auto hold = QObject::connect(w.session(), &TorqSession::progress, [&](const QString&, const QString& step) {
      if (held || step != QStringLiteral("rebuild-entry")) return;
      held = true;
      QTest::qWait(ProgressDialog::kShowDelayMs + 300);
    });
    Watcher watch(w);
    bool clicked = false;
    watch.on_tick = [&] {
      if (watch.shown_at < 0 || clicked) return;
      clicked = true;
      QVERIFY(watch.dialog()->cancel_button()->isVisible());
      QTest::mouseClick(watch.dialog()->cancel_button(), Qt::LeftButton);
    };
    open_menu_and_click(w, "Compactarchive");
    QObject::disconnect(hold);
    QVERIFY(held);
    QVERIFY2(clicked, "the compaction ended before its progress dialog showed");
    QVERIFY2(watch.longest_gap < 100, qPrintable(QString::number(watch.longest_gap)));
  }
  QCOMPARE(h.dialogs.messages.size(), 1);
  QCOMPARE(h.dialogs.messages.back(), QStringLiteral("Compaction cancelled; the archive is unchanged."));
  QCOMPARE(fs::file_size(img), size_before);
  QCOMPARE(checksum(img), sum_before);
  QCOMPARE(files_in(game.dir / "models"), files_before);  // no rebuilt file left behind

  // Compact to the end: the window answers, the view turns, the new size
  // is reported, and the reloaded catalogue reads models from the new file.
  {
    Watcher watch(w);
    open_menu_and_click(w, "Compactarchive");
    QVERIFY2(watch.longest_gap < 100, qPrintable(QString::number(watch.longest_gap)));
    QVERIFY(watch.turns > 5);
  }
  const auto size_after = fs::file_size(img);
  QCOMPARE(size_after, size_before - free_before);
  QCOMPARE(h.dialogs.messages.size(), 2);
  QCOMPARE(h.dialogs.messages.back(), QStringLiteral("The archive was compacted: it now takes %1 (it took %2).")
                                          .arg(size_text(size_after), size_text(size_before)));
  QCOMPARE(img::ImgArchive::open(img).free_space(), 0u);
  w.session()->click_entry(ListKind::cars, 0);
  QVERIFY(w.session()->state().selection.current_dff != nullptr);
  QVERIFY(h.dialogs.errors.isEmpty());
}

void JobsTest::packageInstallIntoALargeArchive() {
  DemoGame game(kSanAndreas);
  const fs::path package = game.root.path() / "landstal.trq";
  make_package(kSanAndreas, game.root.path(), package);
  grow_archive(game.dir, 60, 1024 * 1024);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;

  // The description window comes during the job and takes the click.
  h.dialogs.on_exec = confirm_description;
  h.dialogs.open_answers = {QString::fromStdString(package.string())};
  {
    Watcher watch(w);
    open_menu_and_click(w, "InstallTRQ1");
    QVERIFY2(watch.longest_gap < 100, qPrintable(QString::number(watch.longest_gap)));
  }
  QCOMPARE(h.dialogs.shown_windows.size(), 1);
  QCOMPARE(h.dialogs.messages.size(), 1);
  // Half the archive is unused: the summary says so in one line under its
  // heading, and still ends with the installer's "Done!".
  const QString summary = h.dialogs.messages[0];
  QVERIFY2(summary.startsWith(QStringLiteral("Installation summary:\r\rThe archive has ")), qPrintable(summary));
  QVERIFY2(
      summary.contains(QStringLiteral(" MB of unused space; \"Compact archive\u2026\" in the menu gives it back.\r\r")),
      qPrintable(summary));
  QVERIFY2(summary.endsWith(QStringLiteral("Done!")), qPrintable(summary));
  // The installed model was loaded on the window's thread after the job.
  QVERIFY(w.session()->state().selection.current_dff != nullptr);
  QVERIFY(w.caption_label()->text().startsWith(QStringLiteral("Landstal")));

  // After compaction the next summary has no hint.
  h.dialogs.on_exec = [](QDialog& dialog) {
    return dialog.objectName() == QStringLiteral("wnd_compact") ? int(QDialog::Accepted) : confirm_description(dialog);
  };
  open_menu_and_click(w, "Compactarchive");
  h.dialogs.open_answers = {QString::fromStdString(package.string())};
  open_menu_and_click(w, "InstallTRQ1");
  QCOMPARE(h.dialogs.messages.size(), 3);
  QVERIFY2(!h.dialogs.messages[2].contains(QStringLiteral("unused space")), qPrintable(h.dialogs.messages[2]));
  QVERIFY(h.dialogs.errors.isEmpty());
}

void JobsTest::slowReloadListsAndSelectionArriveAfterIt() {
  DemoGame game(kSanAndreas);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  TorqSession& session = *w.session();
  session.click_entry(ListKind::cars, 1);
  const QString caption = w.caption_label()->text();
  const catalogue::CatalogueState& state = session.state();
  const std::size_t cars_before = state.catalogue.car_lines.size();
  const std::size_t objs_before = state.catalogue.ideobjs.size();
  const DffModel* model_before = state.selection.current_dff.get();

  // The catalogue grows by one car and by enough objects that reading it
  // takes a good part of a second.
  constexpr int kObjects = 1000000;
  {
    std::string car = state.catalogue.car_lines[0];
    const std::string name = catalogue::entry_model_name(car);
    car.replace(car.find(name), name.size(), "slowcar");
    std::ofstream(game.dir / "data" / "vehicles.ide", std::ios::app) << "cars\n" << car << "\nend\n";
    std::string more = "objs\n";
    for (int i = 0; i < kObjects; ++i) more += std::to_string(i) + ", o" + std::to_string(i) + "\n";
    more += "end\n";
    std::ofstream(game.dir / "data" / "default.ide", std::ios::app) << more;
  }

  // While the reload runs the window answers, the view turns, a second job
  // is refused, and the lists and the model are the ones before it.
  int refills = 0;
  int loaded = 0;
  bool loaded_during_job = false;
  QObject::connect(&session, &TorqSession::lists_refilled, [&] { ++refills; });
  QObject::connect(&session, &TorqSession::selection_loaded, [&] {
    ++loaded;
    loaded_during_job = loaded_during_job || session.jobs().busy();
  });
  Watcher watch(w);
  bool unchanged_meanwhile = true;
  bool second_refused = false;
  bool tried = false;
  bool shot = false;
  watch.on_tick = [&] {
    unchanged_meanwhile = unchanged_meanwhile && refills == 0 && loaded == 0 &&
                          state.catalogue.car_lines.size() == cars_before &&
                          state.catalogue.ideobjs.size() == objs_before &&
                          state.selection.current_dff.get() == model_before && w.caption_label()->text() == caption;
    if (!tried) {
      tried = true;
      const catalogue::ReloadReport refused = session.reload();
      second_refused = refused.warnings.size() == 1 && refused.selections.empty() &&
                       session.compact_archive().status == TorqSession::CompactResult::Status::busy;
    }
    if (watch.shown_at < 0 || shot) return;
    shot = true;
    QVERIFY(QTest::qWaitForWindowExposed(watch.dialog()));
    save_screenshot(*watch.dialog(), QStringLiteral("reload-progress-dialog"));
    const QRect area = w.frameGeometry().united(watch.dialog()->frameGeometry());
    save_screenshot(QGuiApplication::primaryScreen()->grabWindow(0).copy(area).toImage(),
                    QStringLiteral("reload-progress-over-main-window"));
  };
  // The work waits while the window takes each step: held after the
  // catalogue for the dialog's delay, the reload surely outlasts it.
  const auto hold = QObject::connect(&session, &TorqSession::progress, [](const QString&, const QString& step) {
    if (step == QStringLiteral("generic models")) QTest::qWait(ProgressDialog::kShowDelayMs);
  });
  ClickArea* reload = w.click_area(QStringLiteral("reloadbtn"));
  QTest::mouseClick(reload, Qt::LeftButton, {}, reload->rect().center());
  watch.on_tick = nullptr;
  QObject::disconnect(hold);

  QVERIFY2(shot, "the reload ended before its progress dialog showed");
  QVERIFY2(watch.longest_gap < 100, qPrintable(QString::number(watch.longest_gap)));
  QVERIFY2(watch.turns > 5, qPrintable(QString::number(watch.turns)));
  QVERIFY(unchanged_meanwhile);
  QVERIFY(second_refused);
  // After it: one refill, the selection loaded again once the job was over.
  QCOMPARE(refills, 1);
  QCOMPARE(loaded, 1);
  QVERIFY(!loaded_during_job);
  QCOMPARE(state.catalogue.car_lines.size(), cars_before + 1);
  QVERIFY(std::any_of(state.catalogue.car_lines.begin(), state.catalogue.car_lines.end(),
                      [](const std::string& line) { return catalogue::entry_model_name(line) == "slowcar"; }));
  QCOMPARE(state.catalogue.ideobjs.size(), objs_before + kObjects);
  QCOMPARE(state.selection.cars_line, 1);
  QVERIFY(state.selection.current_dff != nullptr && !state.selection.current_dff->clumps.empty());
  QVERIFY(state.selection.active_txd == state.selection.current_txd.get() && state.selection.active_txd != nullptr);
  QCOMPARE(w.caption_label()->text(), caption);
  QVERIFY(!watch.dialog()->isVisible());
  QVERIFY(h.dialogs.errors.isEmpty());
  save_screenshot(w, QStringLiteral("after-slow-reload"));
}

TORQ_GUI_TEST_MAIN(JobsTest)
#include "jobs_test.moc"
