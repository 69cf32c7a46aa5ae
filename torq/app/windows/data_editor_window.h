// The data editor form `wnd_dataed`: created at start and living until
// the end, reached only through the hidden menu item "Edit Data...";
// nothing is wired to it.
#pragma once

#include <QDialog>

class QPushButton;
class QTabWidget;

namespace torq::app {

class DataEditorWindow : public QDialog {
  Q_OBJECT

 public:
  explicit DataEditorWindow(QWidget* parent = nullptr);

  QTabWidget* tabs;
  QPushButton* btn_save;
  QPushButton* btn_reset;
};

}  // namespace torq::app
