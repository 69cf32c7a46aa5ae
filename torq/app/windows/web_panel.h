// The web panel `findbox`, which the browser button shows in place of the
// 3D panel: a group box with a search field, a search button and a report
// list preset with two rows. The search does nothing yet.
#pragma once

#include <QGroupBox>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace torq::app {

inline constexpr const char* kModSiteUrl = "https://gearloft.example/";

class WebPanel : public QGroupBox {
  Q_OBJECT

 public:
  explicit WebPanel(QWidget* parent);

  QLineEdit* Edit1;
  QPushButton* btn_findmod;
  QTreeWidget* ListView1;
};

}  // namespace torq::app
