/*
 * Builds the about box with fixed geometry and lays it out again for each set of texts. lay_out
 * fills the labels, sizes the credits label to its wrapped height, puts the OK button and check
 * box below it, and fixes the dialog height from that. showabout runs lay_out and then shows the
 * box modally through Dialogs. The check box is read back from FileAssociation after each change,
 * and a toggle associates or dissociates the extension only while change handling is on.
 */
#include "torq/app/windows/about_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "torq/app/platform/dialogs.h"
#include "torq/app/platform/file_association.h"
#include "torq/app/windows/web_panel.h"
#include "torq/version.h"

namespace torq::app {

namespace {
constexpr int kWidth = 440;
constexpr int kTextLeft = 96;
// The text column starts right of the 72-pixel picture at 12 and stops 14 pixels short of the
// right edge: 440 - 96 - 14 = 330 pixels wide.
constexpr int kTextWidth = kWidth - kTextLeft - 14;
}  // namespace

// The credits are one string whose lines are split by "\r"; the site URL goes in twice, the second
// time followed by "forum/".
AboutTexts program_about_texts() {
  const QString site = QString::fromLatin1(kModSiteUrl);
  return AboutTexts{
      QStringLiteral("Gearloft Mod Manager"),
      QStringLiteral("Version %1").arg(QString::fromLatin1(kVersion)),
      QStringLiteral("Gearloft MOD"),
      QStringLiteral("trq"),
      QStringLiteral("Thanks to everyone who supports this project and sends in their mods.\r"
                     "Program design: the torq developers.\r"
                     "Help with the DFF format: the torq developers, from models they built for testing.\r"
                     "DFF and TXD loader: the torq developers.\r"
                     "Mod site: the Gearloft site team.\r"
                     "Thanks for all the suggestions and ideas that shaped this program.\r"
                     "Made for the Grand Theft Auto modding community: %1 and %2forum/")
          .arg(site, site),
  };
}

AboutWindow::AboutWindow(Dialogs& dialogs, FileAssociation& association, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), association_(association) {
  setObjectName(QStringLiteral("wnd_about"));
  setWindowTitle(QStringLiteral("About"));
  setFixedWidth(kWidth);

  picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("picture"));
  picture->setPixmap(
      QPixmap(QStringLiteral(":/icons/about.png")).scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  picture->setGeometry(12, 12, 72, 72);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = Label1->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  Label1->setFont(bold);
  Label1->setGeometry(kTextLeft, 8, kTextWidth, 36);

  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setText(QStringLiteral("New versions and help: %1").arg(QString::fromLatin1(kModSiteUrl)));
  QFont small = Label2->font();
  small.setPixelSize(11);
  Label2->setFont(small);
  Label2->setGeometry(kTextLeft, 44, kTextWidth, 18);

  Label3 = new QLabel(this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setFont(small);
  Label3->setWordWrap(true);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Only placed here; its size depends on the credits, so lay_out sets it.
  Label3->move(kTextLeft, 66);

  btn_ok = new QPushButton(QStringLiteral("&Ok"), this);
  btn_ok->setObjectName(QStringLiteral("btn_ok"));
  btn_ok->setDefault(true);
  btn_ok->resize(88, 26);
  connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);

  asociate = new QCheckBox(this);
  asociate->setObjectName(QStringLiteral("asociate"));
  // The y of 0 is temporary; lay_out moves the box onto the button's row.
  asociate->move(12, 0);
  connect(asociate, &QCheckBox::toggled, this, &AboutWindow::asociateClick);
}

void AboutWindow::lay_out(const AboutTexts& texts) {
  // Lifts the fixed height left by an earlier lay_out so that the new height can be set below.
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);

  Label1->setText(texts.name + QStringLiteral("\n") + texts.version);
  // The label takes the height of its text at the width of Label2, plus 8.
  Label3->setText(display_text(QStringLiteral("Credits:\r") + texts.credits));
  Label3->resize(Label2->width(), Label3->heightForWidth(Label2->width()) + 8);

  const int label3_height = Label3->height();
  // Label3 starts at 66, so a top of its height plus 74 leaves an 8-pixel gap under it.
  btn_ok->move(kWidth - 14 - btn_ok->width(), label3_height + 74);
  asociate->setText(QStringLiteral("Asociate %1 files with %2").arg(texts.extension, texts.name));
  // Same top and height as the button, so that both read as one row.
  asociate->setGeometry(12, btn_ok->y(), asociate->sizeHint().width(), btn_ok->height());
  // For a 200-pixel credits label, the button spans 274 to 300 and the box is 329 high, leaving 29
  // pixels below the button.
  setFixedHeight(label3_height + 129);

  extension_ = texts.extension;
  description_ = texts.description;
  // With an empty extension the association is not read, so the box keeps its earlier state; until
  // show_association has run once, change_handling_ is false and toggling does nothing.
  if (!extension_.isEmpty()) show_association();
}

void AboutWindow::showabout(const AboutTexts& texts) {
  lay_out(texts);
  dialogs_.exec(*this);
}

void AboutWindow::show_association() {
  // Handling is off while the box is set, so these setChecked calls never reach associate or
  // dissociate.
  change_handling_ = false;
  asociate->setChecked(false);
  asociate->setChecked(association_.is_associated(extension_.toStdString()));
  change_handling_ = true;
}

void AboutWindow::asociateClick(bool checked) {
  if (!change_handling_) return;
  try {
    if (checked) {
      association_.associate(extension_.toStdString(), description_.toStdString());
    } else {
      association_.dissociate(extension_.toStdString());
    }
  } catch (const std::exception& e) {
    // A failure is reported in an error box, and the check box then reverts to the actual
    // association.
    dialogs_.error(this, QString::fromStdString(e.what()));
  }
  // The box shows what is in place now.
  show_association();
}

}  // namespace torq::app
