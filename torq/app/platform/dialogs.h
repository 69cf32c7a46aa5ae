// Every modal dialog of the program goes through this interface: message
// boxes, the open and save dialogs, and the program's own modal windows
// (description window, about box). The program uses QtDialogs; the
// screenshot mode ConsoleDialogs; tests a scripted fake.
#pragma once

#include <optional>

#include <QColor>
#include <QString>

class QDialog;
class QWidget;

namespace torq::app {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A plain box: the program's title "TORQ", the text, one OK button, over
  // the window of `parent` as the error box.
  virtual void message(QWidget* parent, const QString& text) = 0;
  // The error box: error icon, title "Error", one OK button. Over the
  // window of `parent` (and above it, even where that window stays on top
  // of the others); without a parent centred on the screen.
  virtual void error(QWidget* parent, const QString& text) = 0;
  void error(const QString& text) { error(nullptr, text); }
  // The warning box: warning icon, the program's title "TORQ", one OK
  // button, over the window of `parent` as the error box.
  virtual void warning(QWidget* parent, const QString& text) = 0;
  // The open and save dialogs. `filter` is written "Description|*.ext";
  // the open dialog starts in `folder`, the save dialog at `suggested`,
  // when they are given. nullopt when cancelled. The open dialog accepts
  // existing files only.
  virtual std::optional<QString> open_file(QWidget* parent, const QString& filter, const QString& folder) = 0;
  virtual std::optional<QString> save_file(QWidget* parent, const QString& filter,
                                           const QString& suggested = QString()) = 0;
  // The colour dialog, starting at `initial`; nullopt when cancelled.
  virtual std::optional<QColor> pick_colour(QWidget* parent, const QColor& initial) = 0;
  // Shows one of the program's windows modally; the dialog's result
  // (QDialog::Accepted or Rejected).
  virtual int exec(QDialog& dialog) = 0;
};

// The real dialogs.
class QtDialogs : public Dialogs {
 public:
  void message(QWidget* parent, const QString& text) override;
  using Dialogs::error;
  void error(QWidget* parent, const QString& text) override;
  void warning(QWidget* parent, const QString& text) override;
  std::optional<QString> open_file(QWidget* parent, const QString& filter, const QString& folder) override;
  std::optional<QString> save_file(QWidget* parent, const QString& filter, const QString& suggested) override;
  std::optional<QColor> pick_colour(QWidget* parent, const QColor& initial) override;
  int exec(QDialog& dialog) override;
};

// For runs without a person: texts go to stderr prefixed with the box's
// title, file and colour dialogs are cancelled, windows are closed with
// Cancel.
class ConsoleDialogs : public Dialogs {
 public:
  void message(QWidget* parent, const QString& text) override;
  using Dialogs::error;
  void error(QWidget* parent, const QString& text) override;
  void warning(QWidget* parent, const QString& text) override;
  std::optional<QString> open_file(QWidget* parent, const QString& filter, const QString& folder) override;
  std::optional<QString> save_file(QWidget* parent, const QString& filter, const QString& suggested) override;
  std::optional<QColor> pick_colour(QWidget* parent, const QColor& initial) override;
  int exec(QDialog& dialog) override;
};

// "Gearloft MOD|*.trq" as Qt writes a name filter: "Gearloft MOD (*.trq)";
// a description that shows its pattern already ("DFF model (*.dff)|*.dff")
// is kept as it is. Pairs after the first become further filters (";;").
QString qt_name_filter(const QString& filter);

// The program's texts end lines with a carriage return alone ("\r"); the
// boxes show them as line breaks.
QString display_text(const QString& text);

inline constexpr const char* kProgramTitle = "TORQ";
inline constexpr const char* kErrorTitle = "Error";

}  // namespace torq::app
