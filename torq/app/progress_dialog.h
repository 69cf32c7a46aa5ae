// The progress of a running job: what runs, its step, how far it is (a
// bar and "done of total") and the latest log line, with Cancel when the
// job can stop safely. It appears only when the job has run for about half
// a second, and goes when the job ends.
#pragma once

#include <cstdint>
#include <memory>

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace torq::app {

class JobRunner;

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kShowDelayMs = 500;

  ProgressDialog(JobRunner& jobs, QWidget* parent);

  QPushButton* cancel_button() const { return cancel_; }
  QLabel* step_label() const { return step_; }
  QLabel* count_label() const { return count_; }
  QLabel* line_label() const { return line_; }
  QProgressBar* bar() const { return bar_; }

 protected:
  void reject() override;

 private:
  void on_started(const QString& title, bool cancellable);
  void on_step(const QString& operation, const QString& step, qulonglong done, qulonglong total);
  void on_line(const QString& line);
  void on_finished();

  JobRunner& jobs_;
  QTimer delay_;
  QLabel* title_ = nullptr;
  QLabel* step_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* line_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool cancellable_ = false;
};

// "81.2 MB (85,123,456 bytes)".
QString size_text(std::uint64_t bytes);

// The question before a compaction: the archive's size and its unused
// bytes, "Compact" (accepted) or "Cancel".
std::unique_ptr<QDialog> make_compact_question(QWidget* parent, std::uint64_t bytes, std::uint64_t free_bytes);

// The words shown for a step an engine reports ("rebuild-entry": "Copying
// entries"); the step's own name when there are none.
QString step_text(const QString& operation, const QString& step);

}  // namespace torq::app
