// Qt models of the details window over what the session owns: the colour
// sets of the selected car (the state's colour table and grid) and the
// extras list (the state's frame names, checked in the viewer state). No
// copy is kept; the window resets them after every selection.
#pragma once

#include <vector>

#include <QAbstractItemModel>
#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>

#include "torq/app/torq_session.h"

namespace torq::app {

// A colour of the state (red in the lowest byte) as Qt's, and back.
QColor to_qcolor(std::uint32_t colour);
std::uint32_t from_qcolor(const QColor& colour);

// The colour grid `colors_dat`: column c is colour set c of the selected
// car (the selection's colours.car), row r the colour its position r points
// to. Empty while the grid is hidden (a car without colours).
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

// The hierarchy tree `ObjectTree`: the frames of the selected model's first
// clump, each under its parent frame (by index; a parent that is not an
// earlier frame puts it at the top), named as the frame and shown with the
// picture of a frame with or without geometry. Its check box is the
// viewer's unchecked_frames: an unchecked frame is hidden with everything
// below it. Names and checks are read from the session at each call; only
// the tree's shape is kept, rebuilt in one pass by refresh().
class FrameTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Besides the display, decoration and check state roles:
  enum Role {
    FrameRole = Qt::UserRole + 1,  // int: the frame's index in the clump
  };

  FrameTreeModel(TorqSession& session, QIcon with_geometry, QIcon without_geometry, QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The index of a frame's node; invalid when the model has no such frame.
  QModelIndex index_of_frame(int frame) const;

  // A new model was selected.
  void refresh();

 private:
  TorqSession& session_;
  QIcon with_geometry_;
  QIcon without_geometry_;
  // By frame: its parent's frame (-1 at the top), its row under it, its
  // children in frame order, whether an atomic draws it.
  std::vector<int> parent_;
  std::vector<int> row_;
  std::vector<std::vector<int>> children_;
  std::vector<bool> has_geometry_;
  std::vector<int> top_;
};

}  // namespace torq::app
