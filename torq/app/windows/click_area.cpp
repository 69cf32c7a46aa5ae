#include "torq/app/windows/click_area.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace torq::app {

ClickArea::ClickArea(const QString& name, QWidget* parent, Qt::CursorShape cursor) : QWidget(parent) {
  setObjectName(name);
  setCursor(cursor);
  setAttribute(Qt::WA_NoSystemBackground);
  click_timer_.setSingleShot(true);
  connect(&click_timer_, &QTimer::timeout, this, &ClickArea::clicked);
}

void ClickArea::set_click_waits_for_double_click(bool wait) { wait_for_double_ = wait; }

void ClickArea::set_picture(const QImage& picture) {
  picture_ = picture;
  update();
}

void ClickArea::mousePressEvent(QMouseEvent* event) {
  press_inside_ = event->button() == Qt::LeftButton;
  emit pressed(event->button(), event->globalPosition().toPoint());
}

void ClickArea::mouseReleaseEvent(QMouseEvent* event) {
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
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.drawImage(target, picture_);
}

}  // namespace torq::app
