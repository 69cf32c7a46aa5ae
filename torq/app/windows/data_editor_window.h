// The windows of the main window that are created at start and live until
// the end besides the description window and the about box:
//   wnd_installer  the manual mod installer (its controls come with the
//                  installer window's own work; here the window itself)
//   wnd_info       the model details window (likewise)
//   wnd_dataed     the data editor form, reached only through the hidden
//                  menu item "Edit Data..."; nothing is wired to it
#pragma once

#include <QDialog>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace torq::app {

class InstallerWindow : public QWidget {
  Q_OBJECT

 public:
  explicit InstallerWindow(QWidget* parent = nullptr);
};

class InfoWindow : public QWidget {
  Q_OBJECT

 public:
  explicit InfoWindow(QWidget* parent = nullptr);
};

class DataEditorWindow : public QDialog {
  Q_OBJECT

 public:
  explicit DataEditorWindow(QWidget* parent = nullptr);

  QTabWidget* tabs;
  QPushButton* btn_save;
  QPushButton* btn_reset;
};

}  // namespace torq::app
