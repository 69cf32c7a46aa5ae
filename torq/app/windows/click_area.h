// An invisible control laid over a button painted in the skin: it shows a
// cursor and reports clicks, double clicks and presses. It takes the focus
// with Tab (a dotted frame shows it) and Space or Enter click it; its
// accessible name says what the painted button does. An active area (the
// list or view mode shown) is marked over the painting.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace torq::app {

class ClickArea : public QWidget {
  Q_OBJECT

 public:
  // `caption` is the accessible name ("Cars", "Close", ...); without one
  // the area is not reached with Tab (the size grip).
  ClickArea(const QString& name, const QString& caption, QWidget* parent,
            Qt::CursorShape cursor = Qt::PointingHandCursor);

  // Delays the click until the double-click time has passed without a
  // second click, so that a double click does not also act as a click
  // (for buttons whose click opens a menu).
  void set_click_waits_for_double_click(bool wait);
  // A picture drawn centred in the area (for controls that are not painted
  // in the skin).
  void set_picture(const QImage& picture);
  // Marks the area as the one in effect of its group (a bar along its
  // bottom and a light wash over the painted button).
  void set_active(bool active);
  bool is_active() const { return active_; }

 signals:
  void clicked();
  void double_clicked();
  void pressed(Qt::MouseButton button, QPoint global_position);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool press_inside_ = false;
  bool wait_for_double_ = false;
  bool active_ = false;
  QTimer click_timer_;
  QImage picture_;
};

}  // namespace torq::app
