/*
 * Shows a job's progress in a dialog driven by JobRunner's signals. job_started resets the labels
 * and arms a delay timer; job_step and job_line update the step, bar, count and log line;
 * job_finished stops the timer and hides the dialog. The dialog only appears if the job is still
 * busy when the timer fires. Cancel and closing both go through reject, which asks the runner to
 * stop only for jobs started as cancellable. Helpers also format sizes, build the compaction
 * question and turn engine step names into words.
 */
#include "torq/app/progress_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLocale>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "torq/app/job_runner.h"

namespace torq::app {

namespace {

struct StepWords {
  const char* step;
  const char* text;
};

// Names are matched exactly, and several share one text: the three data-* steps all read "Writing
// into the archive".
constexpr StepWords kStepWords[] = {
    {"rebuild-entry", "Copying entries into the new archive"},
    {"rebuild-written", "Putting the new archive in place"},
    {"rebuild-img-renamed", "Putting the new archive in place"},
    {"rebuild-done", "Done"},
    {"extract-entry", "Extracting entries"},
    {"data-chunk", "Writing into the archive"},
    {"data-written", "Writing into the archive"},
    {"data-synced", "Writing into the archive"},
    {"move-chunk", "Making room in the archive's directory"},
    {"dir-written", "Updating the archive's directory"},
    {"catalogue", "Reading the catalogue and the lists"},
    {"generic models", "Reading the wheels and the shared textures"},
    {"selection", "Loading the selected model"},
};

// Where a bar of 1000 steps stands for done of total (bytes may exceed an int).
int permille(qulonglong done, qulonglong total) {
  // A total of zero gives an empty bar rather than a division by zero.
  if (total == 0) return 0;
  // done is capped at total, so 3 of 4 gives 750 and 5 of 4 gives 1000.
  return static_cast<int>(std::min<qulonglong>(done, total) * 1000 / total);
}

}  // namespace

QString size_text(std::uint64_t bytes) {
  // 1048576 bytes gives "1.0 MB (1,048,576 bytes)", with the megabyte figure rounded to one
  // decimal.
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  // An explicit English locale gives comma thousands separators even though the program's default
  // locale is C.
  QLocale english(QLocale::English);
  return QStringLiteral("%1 MB (%2 bytes)").arg(mb, 0, 'f', 1).arg(english.toString(static_cast<qulonglong>(bytes)));
}

std::unique_ptr<QDialog> make_compact_question(QWidget* parent, std::uint64_t bytes, std::uint64_t free_bytes) {
  auto dialog = std::make_unique<QDialog>(parent);
  dialog->setObjectName(QStringLiteral("wnd_compact"));
  dialog->setWindowTitle(QStringLiteral("Compact archive"));
  auto* text = new QLabel(QStringLiteral("The archive models\\gta3.img takes %1.\n"
                                         "Unused: %2, left behind by installations.\n\n"
                                         "Compacting writes the archive anew without the unused bytes. "
                                         "The old archive stays in place until the new one is complete.")
                              .arg(size_text(bytes), size_text(free_bytes)),
                          dialog.get());
  text->setWordWrap(true);
  text->setMinimumWidth(440);
  auto* buttons = new QDialogButtonBox(dialog.get());
  QPushButton* compact = buttons->addButton(QStringLiteral("Compact"), QDialogButtonBox::AcceptRole);
  compact->setObjectName(QStringLiteral("compact_ok"));
  // With no unused bytes there is nothing to compact, so only Cancel can be chosen.
  compact->setEnabled(free_bytes > 0);
  buttons->addButton(QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
  auto* layout = new QVBoxLayout(dialog.get());
  layout->setContentsMargins(16, 14, 16, 14);
  layout->addWidget(text);
  layout->addWidget(buttons);
  return dialog;
}

QString step_text(const QString& operation, const QString& step) {
  for (const StepWords& w : kStepWords)
    if (step == QLatin1String(w.step)) return QString::fromLatin1(w.text);
  // For an unknown step, "install" and "copy" give "install: copy", and an empty operation gives
  // "copy" alone.
  return operation.isEmpty() ? step : operation + QStringLiteral(": ") + step;
}

ProgressDialog::ProgressDialog(JobRunner& jobs, QWidget* parent) : QDialog(parent), jobs_(jobs) {
  setObjectName(QStringLiteral("wnd_progress"));
  setWindowTitle(QStringLiteral("TORQ"));
  setProperty(kJobWindowProperty, true);
  // Only a title bar with no close button; Escape still reaches reject below.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setMinimumWidth(420);

  title_ = new QLabel(this);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  step_ = new QLabel(this);
  bar_ = new QProgressBar(this);
  // 1000 steps match permille, so each step is a tenth of a percent.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  count_ = new QLabel(this);
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line_ = new QLabel(this);
  line_->setObjectName(QStringLiteral("progress_line"));
  line_->setTextFormat(Qt::PlainText);
  QPalette muted = line_->palette();
  // The log line uses the disabled text colour as its normal colour.
  muted.setColor(QPalette::WindowText, muted.color(QPalette::Disabled, QPalette::WindowText));
  line_->setPalette(muted);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("progress_cancel"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(8);
  layout->addWidget(title_);
  auto* step_row = new QHBoxLayout;
  step_row->addWidget(step_, 1);
  step_row->addWidget(count_);
  layout->addLayout(step_row);
  layout->addWidget(bar_);
  layout->addWidget(line_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  delay_.setSingleShot(true);
  // A coarse timer may fire up to 5 % early: a job of 480 ms would then
  // flash the dialog.
  delay_.setTimerType(Qt::PreciseTimer);
  delay_.setInterval(kShowDelayMs);
  connect(&delay_, &QTimer::timeout, this, [this] {
    // A job that ended before the delay leaves the dialog hidden.
    if (!jobs_.busy()) return;
    show();
    raise();
  });
  connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::reject);
  connect(&jobs_, &JobRunner::job_started, this, &ProgressDialog::on_started);
  connect(&jobs_, &JobRunner::job_step, this, &ProgressDialog::on_step);
  connect(&jobs_, &JobRunner::job_line, this, &ProgressDialog::on_line);
  connect(&jobs_, &JobRunner::job_finished, this, &ProgressDialog::on_finished);
}

void ProgressDialog::reject() {
  // Closing the dialog is the same as Cancel, and only where that is safe.
  if (!cancellable_ || !jobs_.busy()) return;
  jobs_.cancel();
  // The button stays disabled until the next job_started enables it again.
  cancel_->setEnabled(false);
  cancel_->setText(QStringLiteral("Stopping..."));
}

void ProgressDialog::on_started(const QString& title, bool cancellable) {
  cancellable_ = cancellable;
  title_->setText(title);
  step_->setText(QStringLiteral("Starting"));
  count_->clear();
  line_->clear();
  bar_->setValue(0);
  cancel_->setVisible(cancellable);
  cancel_->setEnabled(true);
  cancel_->setText(QStringLiteral("Cancel"));
  // The timer restarts for each job, so each job gets its own delay before the dialog shows.
  delay_.start();
}

void ProgressDialog::on_step(const QString& operation, const QString& step, qulonglong done, qulonglong total) {
  step_->setText(step_text(operation, step));
  // Past this step a rebuild only renames the finished archive into place.
  if (step == QLatin1String("rebuild-written")) cancel_->setEnabled(false);
  bar_->setValue(permille(done, total));
  // Done 3 of total 4 reads "3 of 4"; a zero total clears the label.
  count_->setText(total == 0 ? QString() : QStringLiteral("%1 of %2").arg(done).arg(total));
}

void ProgressDialog::on_line(const QString& line) {
  // simplified turns newlines and runs of spaces into single spaces, so a multi-line log entry
  // fits on one label line.
  const QString one_line = line.simplified();
  // Elided to the dialog's minimum width less 32, which is 388 pixels for the 420 set above; the
  // full text stays in the tooltip.
  line_->setText(QFontMetrics(line_->font()).elidedText(one_line, Qt::ElideRight, minimumWidth() - 32));
  line_->setToolTip(one_line);
}

void ProgressDialog::on_finished() {
  // Stopping the timer keeps a job shorter than the delay from ever showing the dialog.
  delay_.stop();
  hide();
}

}  // namespace torq::app
