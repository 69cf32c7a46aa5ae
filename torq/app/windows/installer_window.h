// The manual mod installer `wnd_installer` ("Mod installer"): five text
// fields for the model's lines, three file-name boxes with browse buttons
// for the model, textures and collision file, the log, and the buttons
// Exit, Clear, Validate and Install. Always on top, centred when first
// shown; files dropped on a file-name box go into it.
//
// The fields and the log are the session's installer (the one
// installation engine, which package installation uses too): the window
// writes what is typed into it and shows it again whenever it changes.
// Install runs the engine and shows its log line by line as it is
// written.
#pragma once

#include <vector>

#include <QWidget>

#include "torq/app/torq_session.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace torq::app {

class Dialogs;

inline constexpr const char* kCollisionTooltip =
    "you can specify coll file for san andreas too, if you do that it will be merged with dff model, if dff "
    "already has a coll chunk it will replace it.";

// A file-name box: the path and a browse button that opens the open dialog
// with the box's filter.
class FileNameBox : public QWidget {
  Q_OBJECT

 public:
  FileNameBox(const QString& name, const QString& filter, QWidget* parent = nullptr);
  QString filter() const { return filter_; }

  QLineEdit* edit;
  QToolButton* browse;

 private:
  QString filter_;
};

class InstallerWindow : public QWidget {
  Q_OBJECT

 public:
  InstallerWindow(TorqSession& session, Dialogs& dialogs, QWidget* parent = nullptr);

  // The child control of the window whose bounds hold this point of the
  // client area; of several, the last in the window's control order.
  QWidget* ControlPos2(QPoint client) const;
  // Files dropped at a point of the client area: the file-name box under
  // it takes the first path; elsewhere nothing changes.
  void dragdropfilesdropped(QPoint client, const std::vector<QString>& paths);

  QLineEdit* ideline;
  QLineEdit* cfgline;
  QLineEdit* cfg2line;
  QLineEdit* colorline;
  QLineEdit* modline;
  FileNameBox* filedff;
  FileNameBox* filetxd;
  FileNameBox* filecol;
  QLabel* label_col;
  QPlainTextEdit* output;
  QPushButton* btnexit;
  QPushButton* btnclear;
  QPushButton* btn_validate;
  QPushButton* btninstall;

 signals:
  // The window became the active window (the running-game check).
  void activated();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QLineEdit* line_field(const char* name);
  FileNameBox* file_field(const char* name, const char* filter);
  // The engine's fields and log into the controls.
  void show_fields();
  void show_log();
  // Lines the engine wrote since the log was last shown.
  void show_new_log_lines();
  // What was typed into the engine's fields.
  void take_fields();

  void btnexitClick();
  void btnclearClick();
  void btn_validateClick();
  void btninstallClick();
  void browse(FileNameBox* box);

  TorqSession& session_;
  Dialogs& dialogs_;
  std::size_t shown_lines_ = 0;
  bool shown_before_ = false;
};

}  // namespace torq::app
