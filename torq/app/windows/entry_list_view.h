// The owner-drawn lists of the main window (cars, weapons, pedestrians):
// entries of 20 pixels showing the model name, the state's selected entry
// drawn in the selection colour. Clicks and keys ask for an entry; the
// session selects it, and the view redraws from the model.
#pragma once

#include <QLabel>
#include <QListView>
#include <QStyledItemDelegate>

#include "torq/app/entry_list_model.h"

namespace torq::app {

inline constexpr int kEntryHeight = 20;

// Draws one entry: the rectangle in the list's brush (the selection colour
// for the selected entry), the model name at 3 pixels right and 2 down of
// the top-left corner.
class EntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class EntryListView : public QListView {
  Q_OBJECT

 public:
  EntryListView(const QString& name, EntryListModel& model, int font_pixels, QWidget* parent);

  ListKind list() const { return model_.list(); }
  // Row under a point of the viewport; -1 below the last entry.
  int row_at(QPoint viewport_position) const;
  // Scrolls the state's selected entry into view.
  void show_selected();
  // A line shown at the top of the list over its entries ("No model name
  // contains ..."); an empty text removes it.
  void set_notice(const QString& text);
  QString notice() const;

 signals:
  // A left click on an entry, or a key that moves the selection.
  void entry_clicked(int row);
  // The right button pressed at this point of the viewport.
  void right_pressed(QPoint viewport_position);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int selected_row() const;
  EntryListModel& model_;
  int pressed_row_ = -1;
  QLabel* notice_ = nullptr;
};

}  // namespace torq::app
