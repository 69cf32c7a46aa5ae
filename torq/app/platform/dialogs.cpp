/*
 * Implements the dialogs interface twice. QtDialogs shows Qt message boxes and file and colour
 * dialogs, while ConsoleDialogs prints texts to stderr and answers every question as cancelled.
 * Both pass texts through display_text so that lone carriage returns become line breaks. The Qt
 * file dialogs translate the program's "Description|*.ext" filters with qt_name_filter.
 */
#include "torq/app/platform/dialogs.h"

#include <cstdio>

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace torq::app {

// Walks the '|'-separated parts two at a time, and a trailing description without patterns is
// dropped. Example: "Gearloft MOD|*.trq;*.bak" gives the patterns "*.trq *.bak" and the filter
// "Gearloft MOD (*.trq *.bak)".
QString qt_name_filter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    const QString shown = QStringLiteral("(%1)").arg(patterns);
    // A description that already ends in its own "(patterns)" is kept unchanged, so the patterns
    // are not shown twice.
    filters << (parts[i].endsWith(shown) ? parts[i] : QStringLiteral("%1 %2").arg(parts[i], shown));
  }
  return filters.join(QStringLiteral(";;"));
}

QString display_text(const QString& text) {
  QString shown = text;
  // "\r\n" must be replaced before lone '\r', or each Windows line end would become two line
  // breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace('\r', '\n');
  return shown;
}

// ------------------------------------------------------------------ QtDialogs

namespace {

// A box over the window of `parent`: its child, so that the window system
// keeps it above that window, and on top itself where that window is.
void show_box(QMessageBox::Icon icon, const char* title, const QString& text, QWidget* parent) {
  // The box is parented to the top-level window rather than the given widget; a null parent gives
  // an unparented box.
  QWidget* window = parent != nullptr ? parent->window() : nullptr;
  QMessageBox box(icon, QString::fromLatin1(title), display_text(text), QMessageBox::Ok, window);
  // Without copying the stay-on-top flag, the box could open behind a window that stays above the
  // others.
  if (window != nullptr && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  // exec blocks in a local event loop until OK is pressed, so the stack-allocated box outlives its
  // display.
  box.exec();
}

}  // namespace

void QtDialogs::message(QWidget* parent, const QString& text) {
  show_box(QMessageBox::NoIcon, kProgramTitle, text, parent);
}

void QtDialogs::error(QWidget* parent, const QString& text) {
  show_box(QMessageBox::Critical, kErrorTitle, text, parent);
}

void QtDialogs::warning(QWidget* parent, const QString& text) {
  show_box(QMessageBox::Warning, kProgramTitle, text, parent);
}

std::optional<QString> QtDialogs::open_file(QWidget* parent, const QString& filter, const QString& folder) {
  // An empty caption leaves the title to Qt; Qt returns an empty string on cancel, which is mapped
  // to nullopt.
  const QString chosen = QFileDialog::getOpenFileName(parent, QString(), folder, qt_name_filter(filter));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

std::optional<QString> QtDialogs::save_file(QWidget* parent, const QString& filter, const QString& suggested) {
  const QString chosen = QFileDialog::getSaveFileName(parent, QString(), suggested, qt_name_filter(filter));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

std::optional<QColor> QtDialogs::pick_colour(QWidget* parent, const QColor& initial) {
  const QColor chosen = QColorDialog::getColor(initial, parent);
  // QColorDialog::getColor returns an invalid colour when the dialog is cancelled.
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

int QtDialogs::exec(QDialog& dialog) { return dialog.exec(); }

// ------------------------------------------------------------- ConsoleDialogs

namespace {
void print(const char* title, const QString& text) {
  // The buffer from qPrintable lives only until the end of this statement, which covers the
  // fprintf call.
  std::fprintf(stderr, "%s: %s\n", title, qPrintable(display_text(text)));
}
}  // namespace

void ConsoleDialogs::message(QWidget*, const QString& text) { print(kProgramTitle, text); }

void ConsoleDialogs::error(QWidget*, const QString& text) { print(kErrorTitle, text); }

void ConsoleDialogs::warning(QWidget*, const QString& text) { print(kProgramTitle, text); }

std::optional<QString> ConsoleDialogs::open_file(QWidget*, const QString&, const QString&) { return std::nullopt; }

std::optional<QString> ConsoleDialogs::save_file(QWidget*, const QString&, const QString&) { return std::nullopt; }

std::optional<QColor> ConsoleDialogs::pick_colour(QWidget*, const QColor&) { return std::nullopt; }

int ConsoleDialogs::exec(QDialog& dialog) {
  // The window's title is logged so that the output names the window left unanswered; Rejected is
  // returned as if Cancel had been pressed.
  print(kProgramTitle, QStringLiteral("\"%1\" closed without a person to answer it").arg(dialog.windowTitle()));
  return QDialog::Rejected;
}

}  // namespace torq::app
