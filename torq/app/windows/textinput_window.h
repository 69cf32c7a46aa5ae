// The mod description window `wnd_textinput`: a fixed-pitch text box and
// two buttons, "Exit" (Cancel) and the continue button whose caption the
// caller sets ("Create mod", "Install mod"). Shown modally through Dialogs.
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace torq::app {

class TextInputWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TextInputWindow(QWidget* parent = nullptr);

  // Fills the window for one use: the text (lines ended by CR LF or CR),
  // the continue button's caption, whether the text may be changed, and a
  // line above the text saying what the action will do (hidden when empty).
  void prepare(const std::string& text, const QString& continue_caption, bool read_only,
               const QString& summary = QString());
  // The text as typed, lines ended by CR LF.
  std::string text() const;

  QLabel* summary;
  QPlainTextEdit* textbox;
  QPushButton* btnexit;
  QPushButton* btncontinue;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace torq::app
