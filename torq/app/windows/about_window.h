// The about box `wnd_about`: program name and version, where to find new
// versions, the credits, and the check box that associates package files
// with the program. Laid out anew each time it is shown: it grows with the
// credits and its height is then fixed.
#pragma once

#include <string>

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace torq::app {

class Dialogs;
class FileAssociation;

struct AboutTexts {
  QString name;
  QString version;
  QString description;  // of the package file type
  QString extension;    // without the dot
  QString credits;      // lines separated by "\r"
};

// What the help button passes.
AboutTexts program_about_texts();

class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  AboutWindow(Dialogs& dialogs, FileAssociation& association, QWidget* parent = nullptr);

  // showabout: lays the box out for these texts, shows it modally.
  void showabout(const AboutTexts& texts);
  // The layout step of showabout alone.
  void lay_out(const AboutTexts& texts);

  QLabel* picture;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QPushButton* btn_ok;
  QCheckBox* asociate;

 private:
  void asociateClick(bool checked);
  void show_association();

  Dialogs& dialogs_;
  FileAssociation& association_;
  QString extension_;
  QString description_;
  bool change_handling_ = false;
};

}  // namespace torq::app
