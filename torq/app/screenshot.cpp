#include "torq/app/screenshot.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include "torq/app/view/model_view.h"
#include "torq/app/windows/info_window.h"
#include "torq/app/windows/main_window.h"
#include "torq/app/windows/skin.h"

namespace torq::app {

namespace {

// Runs the event loop until `done` holds or the time is up.
bool wait_for(const std::function<bool()>& done, int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

void settle(int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int fail(const std::string& text) {
  std::fprintf(stderr, "torq: %s\n", text.c_str());
  return kExitFailed;
}

}  // namespace

int take_screenshot(MainWindow& window, InfoWindow* details, const ScreenshotOptions& shot,
                    const std::optional<int>& ended) {
  if (shot.width > 0) window.resize(QSize(shot.width, shot.height).expandedTo(skin::kMinimumSize));
  bool started = false;
  QObject::connect(&window, &MainWindow::startup_finished, &window, [&started] { started = true; });
  window.show();
  if (!wait_for([&] { return started || ended.has_value(); }, 60000)) return fail("the window did not start in time");
  if (ended) return *ended;

  if (shot.select) {
    TorqSession& session = *window.session();
    const SelectOption& select = *shot.select;
    session.show_list(select.list);
    const int row =
        select.position ? *select.position : session.row_of_model(select.list, QString::fromStdString(select.name));
    const int count = static_cast<int>(session.state().list(select.list).items.size());
    if (row < 0 || row >= count) {
      return fail(select.position ? "--select: the list has no entry " + std::to_string(*select.position)
                                  : "--select: the list has no entry named '" + select.name + "'");
    }
    session.click_entry(select.list, row);
    if (ended) return *ended;
  }

  // Let the window system map and draw the window, and the 3D view draw
  // the selected model.
  settle(200);
  if (ended) return *ended;
  if (const ModelView* view = window.model_view()) {
    const std::uint64_t drawn = view->frames_drawn();
    if (!wait_for([&] { return view->frames_drawn() >= drawn + 2 || ended.has_value(); }, 10000))
      return fail("the 3D view did not draw in time");
    if (ended) return *ended;
  }
  QImage picture;
  if (shot.details) {
    if (details == nullptr) return fail("--details: there is no model details window");
    window.menu_item(QStringLiteral("Viewmodeldetails1"))->trigger();
    if (!wait_for([&] { return details->isVisible() || ended.has_value(); }, 10000))
      return fail("the model details window did not open in time");
    settle(200);
    if (ended) return *ended;
    picture = details->grab().toImage();
  } else {
    picture = window.snapshot();
  }
  if (!picture.save(QString::fromStdString(shot.file.string()), "PNG")) {
    return fail("cannot write " + shot.file.string());
  }
  std::printf("%s\n", shot.file.string().c_str());
  return kExitOk;
}

}  // namespace torq::app
