/*
 * A panel holding at most one child view, laid edge to edge by a margin-free layout, that paints a
 * centred caption wherever no view covers it.
 */
#include "torq/app/windows/view_panel.h"

#include <QPainter>
#include <QVBoxLayout>

namespace torq::app {

ViewPanel::ViewPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("panel_opengl"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(13);
  setFont(f);
}

void ViewPanel::set_view(QWidget* view) {
  // The previous view is deleted here, so no caller may keep using it after a replacement; passing
  // nullptr just empties the panel.
  delete view_;
  view_ = view;
  if (view_ != nullptr) {
    layout()->addWidget(view_);
    view_->show();
  }
  update();
}

void ViewPanel::paintEvent(QPaintEvent*) {
  // Seen only where no view draws.
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  painter.setPen(palette().placeholderText().color());
  painter.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(kViewPanelCaption));
}

}  // namespace torq::app
