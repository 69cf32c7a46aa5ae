#include "torq/app/screenshot.h"

#include <cstdio>
#include <future>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include "torq/app/view/model_view.h"
#include "torq/render/image.h"
#include "torq/app/windows/companion_windows.h"
#include "torq/app/windows/info_window.h"
#include "torq/app/windows/main_window.h"
#include "torq/app/windows/skin.h"

namespace torq::app {

namespace {

int fail(const std::string& text) {
  std::fprintf(stderr, "torq: %s\n", text.c_str());
  return kExitFailed;
}

// Longest waits for the start and for the first frame after it; only a
// broken display reaches them.
constexpr int kStartLimitMs = 60000;
constexpr int kDrawLimitMs = 10000;

}  // namespace

int ScreenshotEnd::wait() {
  if (!written_.valid()) return exit_code_;
  const std::string error = written_.get();
  int code = kExitOk;
  if (error.empty()) {
    std::printf("%s\n", file_.string().c_str());
  } else {
    code = fail("cannot write " + file_.string() + ": " + error);
  }
  return ended_.value_or(code);
}

ScreenshotEnd take_screenshot(MainWindow& window, CompanionWindows* companions, const ScreenshotOptions& shot,
                              const std::optional<int>& ended) {
  if (shot.width > 0) window.resize(QSize(shot.width, shot.height).expandedTo(skin::kMinimumSize));
  // The entry asked for replaces the first car, which is then not read.
  if (shot.select) window.skip_first_car_load();

  // Everything below runs from the window's own events: the end of its
  // first showing, then the swap of the first frame of the 3D view drawn
  // after the selection. The program's end (ended) leaves the loop too.
  QEventLoop loop;
  std::optional<int> result;
  const auto finish = [&](int code) {
    if (result) return;
    result = code;
    loop.exit(code);
  };
  bool saving = false;
  std::future<std::string> written;
  const auto save = [&] {
    // Grabbing the window may swap another frame while this one is saved.
    if (saving || result) return;
    saving = true;
    QImage picture;
    if (shot.details) {
      // The details window opens as its menu item opens it and is drawn
      // into the picture at once.
      if (companions == nullptr) return finish(fail("--details: there is no model details window"));
      window.menu_item(QStringLiteral("Viewmodeldetails1"))->trigger();
      InfoWindow& details = companions->info();
      if (!details.isVisible()) return finish(fail("the model details window did not open"));
      picture = details.grab().toImage();
      details.hide();
    } else {
      // The frame just swapped, read back rather than drawn again.
      picture = window.snapshot(true);
    }
    // The picture is taken: the window goes, so that no further frame is
    // drawn and swapped while the picture is written and the program ends.
    window.hide();
    // The same pixels as rows of bytes, encoded by libpng's fast mode (a
    // third to a half of the time of Qt's PNG writer at its fastest level,
    // for a file of about the same size). The encoding, the longest step
    // left, runs beside the closing of the program (on this thread when no
    // other can be started) and touches nothing of Qt but these pixels.
    const bool alpha = picture.hasAlphaChannel();
    const QImage rows = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    written = std::async(std::launch::async | std::launch::deferred, [rows, alpha, file = shot.file] {
      try {
        render::write_png_fast(file, {rows.width(),
                                      rows.height(),
                                      alpha,
                                      static_cast<std::size_t>(rows.bytesPerLine()),
                                      {rows.constBits(), static_cast<std::size_t>(rows.sizeInBytes())}});
        return std::string();
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    });
    finish(kExitOk);
  };

  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, [&] { finish(fail("the window did not start in time")); });

  ModelView* view = window.model_view();
  // Frames drawn before the last selection (the first car as the window
  // first shows, a package installed at start, --select); a frame swapped
  // after them shows it.
  std::uint64_t drawn_before = view ? view->frames_drawn() : 0;
  bool started = false;
  bool swapped = false;  // a frame showing the selection is on the screen
  const auto selection_changed = [&] {
    drawn_before = view ? view->frames_drawn() : 0;
    swapped = false;
  };
  QObject::connect(window.session(), &TorqSession::selection_loaded, &loop, selection_changed);
  QObject::connect(window.session(), &TorqSession::lists_refilled, &loop, selection_changed);
  if (view) {
    QObject::connect(view, &QOpenGLWidget::frameSwapped, &loop, [&] {
      if (view->frames_drawn() <= drawn_before) return;
      swapped = true;
      if (started) save();
    });
  }

  QObject::connect(&window, &MainWindow::startup_finished, &loop, [&] {
    if (ended) return finish(*ended);
    if (shot.select) {
      TorqSession& session = *window.session();
      const SelectOption& select = *shot.select;
      session.show_list(select.list, catalogue::SelectionLoad::facts_only);
      const int row =
          select.position ? *select.position : session.row_of_model(select.list, QString::fromStdString(select.name));
      const int count = static_cast<int>(session.state().catalogue.lines(select.list).size());
      if (row < 0 || row >= count) {
        return finish(fail(select.position ? "--select: the list has no entry " + std::to_string(*select.position)
                                           : "--select: the list has no entry named '" + select.name + "'"));
      }
      session.click_entry(select.list, row);
      if (ended) return finish(*ended);
    }
    started = true;
    if (!view) {
      // Without a 3D view the window is drawn once the events queued by
      // now (its showing) are handled.
      QTimer::singleShot(0, &loop, save);
      return;
    }
    if (swapped) return save();
    QObject::disconnect(&limit, nullptr, &loop, nullptr);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { finish(fail("the 3D view did not draw in time")); });
    limit.start(kDrawLimitMs);
    view->update();
  });

  limit.start(kStartLimitMs);
  window.show();
  if (!result && !ended) loop.exec();
  if (written.valid()) return ScreenshotEnd(std::move(written), shot.file, ended);
  if (ended) return ScreenshotEnd(*ended);
  return ScreenshotEnd(result.value_or(kExitFailed));
}

}  // namespace torq::app
