/*
 * Builds the description dialog once: a bold summary line hidden until needed, a fixed-pitch
 * unwrapped text box, and two buttons that reject (Exit) or accept (continue). Each use calls
 * prepare() to fill it, shows it, then reads text() back; showing centres it and gives the text
 * box focus.
 */
#include "torq/app/windows/textinput_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "torq/app/platform/dialogs.h"
#include "torq/app/windows/window_rules.h"

namespace torq::app {

TextInputWindow::TextInputWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("wnd_textinput"));
  setWindowTitle(QStringLiteral("Mod Description"));
  summary = new QLabel(this);
  summary->setObjectName(QStringLiteral("summary"));
  summary->setWordWrap(true);
  summary->setTextFormat(Qt::PlainText);
  QFont bold = summary->font();
  bold.setBold(true);
  summary->setFont(bold);
  // Stays hidden until prepare() is given a non-empty summary line.
  summary->hide();
  textbox = new QPlainTextEdit(this);
  textbox->setObjectName(QStringLiteral("textbox"));
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  fixed.setPixelSize(13);
  textbox->setFont(fixed);
  // No wrapping and both scroll bars always shown, so long lines scroll sideways and the
  // fixed-pitch columns stay aligned.
  textbox->setLineWrapMode(QPlainTextEdit::NoWrap);
  textbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  btnexit = new QPushButton(QStringLiteral("Exit"), this);
  btnexit->setObjectName(QStringLiteral("btnexit"));
  btncontinue = new QPushButton(QStringLiteral("Create mod"), this);
  btncontinue->setObjectName(QStringLiteral("btncontinue"));
  btncontinue->setDefault(true);
  connect(btnexit, &QPushButton::clicked, this, &QDialog::reject);
  connect(btncontinue, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnexit);
  buttons->addWidget(btncontinue);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary);
  layout->addWidget(textbox, 1);
  layout->addLayout(buttons);
  resize(600, 360);
}

void TextInputWindow::prepare(const std::string& text, const QString& continue_caption, bool read_only,
                              const QString& summary_line) {
  summary->setText(summary_line);
  summary->setVisible(!summary_line.isEmpty());
  textbox->setPlainText(display_text(QString::fromStdString(text)));
  textbox->setReadOnly(read_only);
  btncontinue->setText(continue_caption);
  // The window is reused, so the cursor goes back to the start instead of staying where the
  // previous text left it.
  textbox->moveCursor(QTextCursor::Start);
}

std::string TextInputWindow::text() const {
  QString typed = textbox->toPlainText();
  // The text box ends lines with '\n'; each becomes CR LF, so "a\nb" is returned as "a\r\nb".
  typed.replace('\n', QStringLiteral("\r\n"));
  return typed.toStdString();
}

void TextInputWindow::showEvent(QShowEvent* event) {
  centre_on_screen(*this);
  textbox->setFocus();
  QDialog::showEvent(event);
}

}  // namespace torq::app
