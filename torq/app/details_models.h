// Qt models of the details window over what the session owns: the colour
// sets of the selected car (the state's colour table and grid) and the
// extras list (the state's frame names, checked in the viewer state). No
// copy is kept; the window resets them after every selection.
#pragma once

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QColor>

#include "torq/app/torq_session.h"

namespace torq::app {

// A colour of the state (red in the lowest byte) as Qt's, and back.
QColor to_qcolor(std::uint32_t colour);
std::uint32_t from_qcolor(const QColor& colour);

// The colour grid `colors_dat`: column c is colour set c of the car whose
// index the grid's tag holds, row r the colour its position r points to.
// Empty while the grid is hidden (a car without colours).
class ColourSetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Besides Qt::BackgroundRole (the cell's colour):
  enum Role {
    SelectedSetRole = Qt::UserRole + 1,  // bool: the cell's set is the picked one
  };

  explicit ColourSetModel(const TorqSession& session, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The state changed (a selection, a colour pick).
  void refresh();

 private:
  const TorqSession& session_;
};

// The extras list `box_extras`: the lower-cased names of the model's frames
// that contain "extra", each with a check box; an extra is drawn while its
// name is checked.
class ExtrasModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit ExtrasModel(TorqSession& session, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The list was refilled (a selection).
  void refresh();

 private:
  TorqSession& session_;
};

}  // namespace torq::app
