// The mod description window `wnd_textinput`: a fixed-pitch text box and
// two buttons, "Exit" (Cancel) and the continue button whose caption the
// caller sets ("Create mod", "Install mod"). Shown modally through Dialogs.
#pragma once

#include <string>

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace torq::app {

class TextInputWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TextInputWindow(QWidget* parent = nullptr);

  // Fills the window for one use: the text (lines ended by CR LF or CR),
  // the continue button's caption, whether the text may be changed.
  void prepare(const std::string& text, const QString& continue_caption, bool read_only);
  // The text as typed, lines ended by CR LF.
  std::string text() const;

  QPlainTextEdit* textbox;
  QPushButton* btnexit;
  QPushButton* btncontinue;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace torq::app
