// An invisible control laid over a button painted in the skin: it shows a
// cursor and reports clicks, double clicks and presses.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace torq::app {

class ClickArea : public QWidget {
  Q_OBJECT

 public:
  explicit ClickArea(const QString& name, QWidget* parent, Qt::CursorShape cursor = Qt::PointingHandCursor);

  // Delays the click until the double-click time has passed without a
  // second click, so that a double click does not also act as a click
  // (for buttons whose click opens a menu).
  void set_click_waits_for_double_click(bool wait);
  // A picture drawn centred in the area (for controls that are not painted
  // in the skin).
  void set_picture(const QImage& picture);

 signals:
  void clicked();
  void double_clicked();
  void pressed(Qt::MouseButton button, QPoint global_position);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool press_inside_ = false;
  bool wait_for_double_ = false;
  QTimer click_timer_;
  QImage picture_;
};

}  // namespace torq::app
