// The colour controls of the details window: the owner-drawn grid of a
// car's colour sets (`colors_dat`, cells of 15 x 14 filled with their
// colour, the picked set framed) and the colour picker buttons that show
// the colour they hold.
#pragma once

#include <QColor>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

namespace torq::app {

inline constexpr int kColourCellWidth = 15;
inline constexpr int kColourCellHeight = 14;

// colors_datDrawCell: fills the cell with the model's colour for it.
class ColourCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ColourGrid : public QTableView {
  Q_OBJECT

 public:
  explicit ColourGrid(QWidget* parent = nullptr);
  // The cell of set `column`, row `row` (for tests and the delegate).
  QRect cell_rect(int column, int row) const;

 signals:
  // A cell of this set (column) was clicked.
  void set_clicked(int column);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// A button showing a colour swatch; the window asks for a new colour when
// it is clicked.
class ColourButton : public QPushButton {
  Q_OBJECT

 public:
  ColourButton(const QColor& colour, QWidget* parent = nullptr);
  QColor colour() const { return colour_; }
  void set_colour(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

}  // namespace torq::app
