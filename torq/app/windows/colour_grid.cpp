/*
 * Paints the colour-set grid and the swatch buttons. The delegate fills each cell with the model's
 * BackgroundRole colour, or the palette base when there is none, and frames the cells the model
 * flags with SelectedSetRole. The grid fixes every column and row to the cell size, turns off
 * selection, editing and focus, and scrolls sideways by the pixel. A left press on a cell reports
 * its column, which is its colour set.
 */
#include "torq/app/windows/colour_grid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "torq/app/details_models.h"

namespace torq::app {

void ColourCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant colour = index.data(Qt::BackgroundRole);
  painter->fillRect(option.rect, colour.isValid() ? colour.value<QColor>() : option.palette.base().color());
  // The picked set is framed in the accent colour.
  if (index.data(ColourSetModel::SelectedSetRole).toBool()) {
    painter->save();
    painter->setPen(QPen(option.palette.highlight().color(), 2));
    painter->setBrush(Qt::NoBrush);
    // The 2-pixel pen straddles its line, so the 1-pixel inset keeps the frame inside the cell.
    painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    painter->restore();
  }
}

ColourGrid::ColourGrid(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new ColourCellDelegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
    // A minimum of 1 keeps the 15 and 14 pixel sections from being raised to the header's usual
    // minimum.
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  horizontalHeader()->setDefaultSectionSize(kColourCellWidth);
  verticalHeader()->setDefaultSectionSize(kColourCellHeight);
  setShowGrid(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

QRect ColourGrid::cell_rect(int column, int row) const { return visualRect(model()->index(row, column)); }

void ColourGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // The base handler still runs afterwards; with NoSelection it selects nothing.
  if (event->button() == Qt::LeftButton && index.isValid()) emit set_clicked(index.column());
  QTableView::mousePressEvent(event);
}

ColourButton::ColourButton(const QColor& colour, QWidget* parent) : QPushButton(parent), colour_(colour) {
  setCursor(Qt::PointingHandCursor);
}

void ColourButton::set_colour(const QColor& colour) {
  colour_ = colour;
  // The tooltip lists the three channels in decimal, for example "255, 0, 0". The constructor sets
  // none, so a button has a tooltip only after set_colour.
  setToolTip(QStringLiteral("%1, %2, %3").arg(colour.red()).arg(colour.green()).arg(colour.blue()));
  update();
}

void ColourButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  painter.drawControl(QStyle::CE_PushButtonBevel, option);
  const QRect swatch = rect().adjusted(5, 4, -5, -4);
  painter.setPen(QPen(palette().shadow().color(), 1));
  painter.setBrush(colour_);
  // The 1-pixel shrink keeps the outline, which QPainter draws past the right and bottom edges,
  // inside the swatch.
  painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

}  // namespace torq::app
