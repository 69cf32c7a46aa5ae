#include "torq/app/job_runner.h"

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace torq::app {

namespace {

// Holds back user input meant for the windows that were showing when the
// job started (the main window, the installer window) while it exists.
// Windows shown during the job (the progress dialog, the description
// window, message boxes) take input as usual.
class InputBlocker : public QObject {
 public:
  InputBlocker() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && !window->property(kJobWindowProperty).toBool()) blocked_.emplace_back(window);
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::Drop:
      case QEvent::Shortcut:
      case QEvent::Close:  // the window stays until the job has ended
        break;
      default:
        return false;
    }
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (widget == nullptr) return false;
    const QWidget* window = widget->window();
    for (const QPointer<QWidget>& blocked : blocked_)
      if (blocked == window) return true;
    return false;
  }

 private:
  std::vector<QPointer<QWidget>> blocked_;
};

}  // namespace

JobRunner::JobRunner(QObject* parent) : QObject(parent) {}

void JobRunner::cancel() { cancel_ = true; }

bool JobRunner::run(const QString& title, bool cancellable, const std::function<void(const JobControl&)>& work,
                    const ProgressSink& forward) {
  if (busy_) return false;
  busy_ = true;
  cancel_ = false;
  InputBlocker blocker;
  emit job_started(title, cancellable);

  JobControl control;
  // Lines and steps are handed over and waited for: while the window shows
  // them, the work stands still, so the window may read the engine's log
  // beside them, and the dialog never lags behind the work.
  control.sink.on_line = [this, forward](const std::string& line) {
    on_gui_thread([&] {
      forward.line(line);
      emit job_line(QString::fromStdString(line));
    });
  };
  control.sink.on_step = [this, forward](const ProgressStep& s) {
    on_gui_thread([&] {
      forward.step(s.operation, s.step, s.done, s.total);
      emit job_step(QString::fromUtf8(s.operation.data(), static_cast<qsizetype>(s.operation.size())),
                    QString::fromUtf8(s.step.data(), static_cast<qsizetype>(s.step.size())), s.done, s.total);
    });
  };
  control.cancelled = [this] { return cancel_.load(); };

  QEventLoop loop;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work(control);
    } catch (...) {
      error = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  busy_ = false;
  emit job_finished();
  if (error) std::rethrow_exception(error);
  return true;
}

void JobRunner::on_gui_thread(const std::function<void()>& fn) {
  if (QThread::currentThread() == thread()) {
    fn();
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      this,
      [&] {
        try {
          fn();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

}  // namespace torq::app
