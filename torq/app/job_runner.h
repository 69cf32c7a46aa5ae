// Long operations (installations, backups, packages, archive compaction,
// the catalogue reload) run on a worker thread through one JobRunner, owned
// by TorqSession, while the window's thread goes on painting and turning
// the 3D view. The caller
// still gets the result when the work has ended: run() returns only then,
// so the session's operations keep their plain call-and-return shape.
//
// While a job runs, the windows that were showing when it started (the main
// window, the installer window) take no user input, windows shown meanwhile
// (the progress dialog, the description window, message boxes) do, and a
// second job is refused. The work's log lines and steps are carried to the window's
// thread in order; anything the work must do there (a dialog, the catalogue
// reload's swap of the reloaded copy into the state) goes through
// on_gui_thread().
#pragma once

#include <atomic>
#include <functional>

#include <QObject>
#include <QString>

#include "torq/core/progress.h"

namespace torq::app {

// What a job's work is given.
struct JobControl {
  // Log lines and steps, delivered on the window's thread and waited for.
  ProgressSink sink;
  // True once cancel() was asked for (only jobs started as cancellable
  // offer it).
  std::function<bool()> cancelled;
};

class JobRunner : public QObject {
  Q_OBJECT

 public:
  explicit JobRunner(QObject* parent = nullptr);

  bool busy() const { return busy_; }

  // Runs `work` on a worker thread and returns when it has ended,
  // rethrowing what it threw. Its lines and steps go to `forward` and to
  // the job signals on the window's thread. False, running nothing, when a
  // job is already running.
  bool run(const QString& title, bool cancellable, const std::function<void(const JobControl&)>& work,
           const ProgressSink& forward = {});

  // Asks the running job to stop where that is safe.
  void cancel();

  // Runs `fn` on the window's thread and waits for it; directly when called
  // there. Rethrows what it threw.
  void on_gui_thread(const std::function<void()>& fn);

 signals:
  void job_started(const QString& title, bool cancellable);
  void job_step(const QString& operation, const QString& step, qulonglong done, qulonglong total);
  void job_line(const QString& line);
  void job_finished();

 private:
  bool busy_ = false;
  std::atomic<bool> cancel_{false};
};

// The property of windows never held back (the progress dialog).
inline constexpr const char* kJobWindowProperty = "torq_job_window";

}  // namespace torq::app
