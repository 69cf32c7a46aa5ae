/*
 * Implements a transparent widget that turns mouse and key input into clicked, double_clicked and
 * pressed signals. It paints only overlays: an optional centred picture, the active wash and bar,
 * and a dotted focus frame. A click counts only when the left button is both pressed and released
 * inside. When waiting is on, a single-shot timer holds the click for the double-click interval,
 * and a double click stops that timer.
 */
#include "torq/app/windows/click_area.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace torq::app {

ClickArea::ClickArea(const QString& name, const QString& caption, QWidget* parent, Qt::CursorShape cursor)
    : QWidget(parent) {
  setObjectName(name);
  setCursor(cursor);
  setAccessibleName(caption);
  setToolTip(caption);
  setFocusPolicy(caption.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
  // No background is filled, so the skin painted under the area stays visible.
  setAttribute(Qt::WA_NoSystemBackground);
  click_timer_.setSingleShot(true);
  connect(&click_timer_, &QTimer::timeout, this, &ClickArea::clicked);
}

void ClickArea::set_click_waits_for_double_click(bool wait) { wait_for_double_ = wait; }

void ClickArea::set_picture(const QImage& picture) {
  picture_ = picture;
  update();
}

void ClickArea::set_active(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

void ClickArea::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      // At once: a key has no second press to wait for.
      emit clicked();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void ClickArea::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void ClickArea::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void ClickArea::mousePressEvent(QMouseEvent* event) {
  // A press of any button is signalled, but only a left press can lead to a click.
  press_inside_ = event->button() == Qt::LeftButton;
  emit pressed(event->button(), event->globalPosition().toPoint());
}

void ClickArea::mouseReleaseEvent(QMouseEvent* event) {
  // Pressing left inside, dragging out and releasing outside gives no click, and the flag is
  // cleared either way.
  const bool click = press_inside_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  press_inside_ = false;
  if (!click) return;
  if (wait_for_double_) {
    click_timer_.start(QApplication::doubleClickInterval());
  } else {
    emit clicked();
  }
}

void ClickArea::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The release after a double click is not a click.
  press_inside_ = false;
  click_timer_.stop();
  emit double_clicked();
}

void ClickArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!picture_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
    // A 100 x 50 picture in a 40 x 40 area scales to 40 x 20 and is drawn at (0, 10).
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, picture_);
  }
  if (active_) {
    painter.fillRect(rect().adjusted(3, 3, -3, -3), QColor(255, 255, 255, 40));
    painter.fillRect(QRect(6, height() - 5, width() - 12, 2), QColor(120, 190, 255));
  }
  if (hasFocus()) {
    QPen pen(QColor(235, 235, 235), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
  }
}

}  // namespace torq::app
