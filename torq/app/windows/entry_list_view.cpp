/*
 * Draws and drives a list whose selection lives in the model, not the view. EntryDelegate paints
 * each row from the model's SelectedRole, and EntryListView turns mouse and key input into
 * entry_clicked requests without selecting anything itself. A click is a left press and release on
 * the same row, and navigation keys work out a target row from the model's selected row. A label
 * on the viewport serves as the notice, laid over the top entries and re-wrapped when the view
 * resizes.
 */
#include "torq/app/windows/entry_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace torq::app {

void EntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = index.data(EntryListModel::SelectedRole).toBool();
  const QPalette& palette = option.palette;
  // Every row is filled, so no style background shows through, and the selected look comes only
  // from the model's role.
  painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
  painter->setFont(option.font);
  painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
  const QRect text_rect = option.rect.adjusted(3, 2, 0, 0);
  painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
}

QSize EntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Width follows the view and height is fixed at kEntryHeight, whatever font size the view was
  // given.
  return QSize(option.rect.width(), kEntryHeight);
}

EntryListView::EntryListView(const QString& name, EntryListModel& model, int font_pixels, QWidget* parent)
    : QListView(parent), model_(model) {
  setObjectName(name);
  setModel(&model_);
  setItemDelegate(new EntryDelegate(this));
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  // The selection is the state's; the view keeps none of its own.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // By pixels, a row a step: at the end of the list its last entry shows
  // whole, whatever the list's height.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(kEntryHeight);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(font_pixels);
  setFont(f);

  notice_ = new QLabel(viewport());
  notice_->setObjectName(name + QStringLiteral("_notice"));
  notice_->setWordWrap(true);
  notice_->setMargin(4);
  notice_->setAutoFillBackground(true);
  QPalette notice_palette = notice_->palette();
  notice_palette.setColor(QPalette::Window, palette().color(QPalette::Highlight).darker(160));
  notice_palette.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
  notice_->setPalette(notice_palette);
  notice_->hide();
}

void EntryListView::set_notice(const QString& text) {
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
  // Height follows the wrapped text at the viewport's current width, so a long notice on a narrow
  // list takes two or more lines.
  notice_->setGeometry(0, 0, viewport()->width(), notice_->heightForWidth(viewport()->width()));
}

// Empty whenever the label is hidden, even if it still holds its last text.
QString EntryListView::notice() const { return notice_->isHidden() ? QString() : notice_->text(); }

void EntryListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // ScrollPerPixel resets the step when the range changes.
  verticalScrollBar()->setSingleStep(kEntryHeight);
  if (notice_->isVisible()) set_notice(notice_->text());
}

int EntryListView::row_at(QPoint viewport_position) const {
  const QModelIndex index = indexAt(viewport_position);
  return index.isValid() ? index.row() : -1;
}

// Scans every row and returns the first one the model reports as selected; -1 when none is
// selected or the list is empty.
int EntryListView::selected_row() const {
  for (int row = 0; row < model_.rowCount(); ++row) {
    if (model_.index(row).data(EntryListModel::SelectedRole).toBool()) return row;
  }
  return -1;
}

void EntryListView::show_selected() {
  const int row = selected_row();
  if (row >= 0) scrollTo(model_.index(row));
}

// QListView's own press handling is not called, so a press never selects, drags or edits. The
// right button reports its point and stops there.
void EntryListView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    emit right_pressed(pos);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    pressed_row_ = row_at(pos);
  }
}

// Fires only when the release lands on the row that was pressed. Releasing on another entry, or
// below the last one (-1), asks for nothing.
void EntryListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int row = row_at(event->position().toPoint());
  const bool click = row >= 0 && row == pressed_row_;
  pressed_row_ = -1;
  if (click) emit entry_clicked(row);
}

void EntryListView::mouseMoveEvent(QMouseEvent*) {}

void EntryListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click on the same entry loads it again, like the first.
  if (event->button() == Qt::LeftButton) pressed_row_ = row_at(event->position().toPoint());
}

void EntryListView::keyPressEvent(QKeyEvent* event) {
  const int count = model_.rowCount();
  const int current = selected_row();
  // A page is one row fewer than fit in the viewport, never below one. A 300-pixel viewport holds
  // 15 rows, so PageDown moves 14.
  const int page = qMax(1, viewport()->height() / kEntryHeight - 1);
  int row = current;
  switch (event->key()) {
    case Qt::Key_Up:
      row = current < 0 ? 0 : current - 1;
      break;
    case Qt::Key_Down:
      row = current + 1;
      break;
    case Qt::Key_PageUp:
      row = current - page;
      break;
    case Qt::Key_PageDown:
      row = current + page;
      break;
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = count - 1;
      break;
    default:
      QListView::keyPressEvent(event);
      return;
  }
  // Navigation keys are consumed even on an empty list, so they never reach QListView.
  event->accept();
  if (count == 0) return;
  // Clamped to the list: PageUp from row 3 with a page of 14 gives -11, which is bounded to 0.
  // From -1 (nothing selected), Down also gives 0. No request is sent when the row would not
  // change.
  row = qBound(0, row, count - 1);
  if (row != current) emit entry_clicked(row);
}

}  // namespace torq::app
