/*
 * Implements three Qt models that read the session's catalogue and viewer state at each call
 * instead of copying it. ColourSetModel and ExtrasModel cache nothing, so their refresh() only
 * resets attached views after the state changes. FrameTreeModel caches just the tree's shape,
 * built by refresh() from the first clump of the current model, and uses each node's internal id
 * as its frame index to reach that cache. Check boxes write straight into the viewer's
 * checked_extras or unchecked_frames sets and then emit dataChanged.
 */
#include "torq/app/details_models.h"

#include <array>
#include <set>

#include "torq/formats/dff_reader.h"

namespace torq::app {

// QColor's three-argument constructor leaves alpha at 255, so every state colour comes out opaque.
QColor to_qcolor(std::uint32_t colour) {
  return QColor(catalogue::colour_red(colour), catalogue::colour_green(colour), catalogue::colour_blue(colour));
}

// Alpha is dropped, so a round trip through to_qcolor keeps only red, green and blue.
std::uint32_t from_qcolor(const QColor& colour) {
  return catalogue::make_colour(colour.red(), colour.green(), colour.blue());
}

// ------------------------------------------------------------ ColourSetModel

ColourSetModel::ColourSetModel(const TorqSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {}

int ColourSetModel::rowCount(const QModelIndex& parent) const {
  const std::optional<catalogue::ColourGrid> grid = session_.state().colour_grid();
  // The table is flat, so a valid parent has no rows; a missing grid (a car without colours) gives
  // an empty table.
  return parent.isValid() || !grid ? 0 : grid->rows;
}

int ColourSetModel::columnCount(const QModelIndex& parent) const {
  const std::optional<catalogue::ColourGrid> grid = session_.state().colour_grid();
  return parent.isValid() || !grid ? 0 : grid->columns;
}

QVariant ColourSetModel::data(const QModelIndex& index, int role) const {
  const catalogue::CatalogueState& state = session_.state();
  const catalogue::PickedColours& picked = state.selection.colours;
  if (!index.isValid() || !state.colour_grid()) return {};
  // Every cell of the picked column answers true, e.g. picked.set 2 marks all of column 2.
  if (role == SelectedSetRole) return index.column() == picked.set;
  if (role != Qt::BackgroundRole && role != Qt::ToolTipRole) return {};
  // colors_datDrawCell: the colour that set c, position r points to. A set
  // the line did not fill reads as indices 0.
  const catalogue::Tcarcolored& car = state.catalogue.car_colours.cars[static_cast<std::size_t>(picked.car)];
  // Zero-filled so that a column past car.sets reads colour index 0 at every position.
  std::array<std::int32_t, 4> set{};
  if (static_cast<std::size_t>(index.column()) < car.sets.size())
    set = car.sets[static_cast<std::size_t>(index.column())];
  // The modulo keeps the read inside the four-entry set even if the grid has more rows, e.g. row 5
  // reads position 1.
  const std::int32_t colour_index = set[static_cast<std::size_t>(index.row() % 4)];
  const QColor colour = to_qcolor(state.catalogue.car_colours.colour_at(colour_index));
  if (role == Qt::BackgroundRole) return colour;
  // Sets are shown counted from 1, so column 0 reads "Set 1".
  return QStringLiteral("Set %1, colour %2: %3, %4, %5")
      .arg(index.column() + 1)
      .arg(colour_index)
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue());
}

// Nothing is cached, so a reset alone makes views query rowCount and data again.
void ColourSetModel::refresh() {
  beginResetModel();
  endResetModel();
}

// -------------------------------------------------------------- ExtrasModel

ExtrasModel::ExtrasModel(TorqSession& session, QObject* parent) : QAbstractListModel(parent), session_(session) {}

int ExtrasModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(session_.state().selection.extras.size());
}

QVariant ExtrasModel::data(const QModelIndex& index, int role) const {
  const std::vector<std::string>& extras = session_.state().selection.extras;
  // The row is checked against the live list, which can change before refresh() runs.
  if (!index.isValid() || index.row() >= static_cast<int>(extras.size())) return {};
  const std::string& name = extras[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return QString::fromStdString(name);
  if (role == Qt::CheckStateRole) {
    // The check is kept by name, so two rows with the same name always show the same state.
    return session_.viewer().details.checked_extras.count(name) != 0 ? Qt::Checked : Qt::Unchecked;
  }
  return {};
}

Qt::ItemFlags ExtrasModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

bool ExtrasModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const std::vector<std::string>& extras = session_.state().selection.extras;
  if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= static_cast<int>(extras.size())) return false;
  const std::string& name = extras[static_cast<std::size_t>(index.row())];
  std::set<std::string>& checked = session_.viewer().details.checked_extras;
  // Any value other than Checked, partial included, removes the name.
  if (static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked) {
    checked.insert(name);
  } else {
    checked.erase(name);
  }
  // The drawing goes by name: every entry of that name shows the change.
  emit dataChanged(this->index(0), this->index(rowCount() - 1), {Qt::CheckStateRole});
  return true;
}

void ExtrasModel::refresh() {
  beginResetModel();
  endResetModel();
}

FrameTreeModel::FrameTreeModel(TorqSession& session, QIcon with_geometry, QIcon without_geometry, QObject* parent)
    : QAbstractItemModel(parent),
      session_(session),
      with_geometry_(std::move(with_geometry)),
      without_geometry_(std::move(without_geometry)) {}

// The old shape is cleared inside the reset so views never see it half rebuilt.
void FrameTreeModel::refresh() {
  beginResetModel();
  parent_.clear();
  row_.clear();
  children_.clear();
  has_geometry_.clear();
  top_.clear();
  const DffModel* model = session_.state().selection.current_dff.get();
  if (model != nullptr && !model->clumps.empty()) {
    const TDFFClump& clump = model->clumps[0];
    const std::size_t count = clump.frame_list.frames.size();
    parent_.assign(count, -1);
    row_.assign(count, 0);
    children_.assign(count, {});
    has_geometry_.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) {
      const std::int32_t p = clump.frame_list.frames[i].parent;
      // Only a parent earlier than i is accepted, which rules out cycles and keeps children in
      // frame order. E.g. parents -1, 0, 5 for frames 0, 1, 2 put frame 0 at top row 0, frame 1
      // under frame 0 at row 0, and frame 2 at top row 1.
      std::vector<int>& siblings =
          p >= 0 && static_cast<std::size_t>(p) < i ? children_[static_cast<std::size_t>(p)] : top_;
      parent_[i] = p >= 0 && static_cast<std::size_t>(p) < i ? p : -1;
      // The row is the sibling count before the push, so it matches the frame's position in that
      // list.
      row_[i] = static_cast<int>(siblings.size());
      siblings.push_back(static_cast<int>(i));
    }
    // Atomics naming a frame outside the clump are skipped.
    for (const TDFFAtomic& atomic : clump.atomics) {
      if (atomic.frame >= 0 && static_cast<std::size_t>(atomic.frame) < count)
        has_geometry_[static_cast<std::size_t>(atomic.frame)] = true;
    }
  }
  endResetModel();
}

QModelIndex FrameTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  // A valid parent's internal id is its frame index, which selects its children list.
  const std::vector<int>& rows = parent.isValid() ? children_[static_cast<std::size_t>(parent.internalId())] : top_;
  if (row >= static_cast<int>(rows.size())) return {};
  return createIndex(row, 0, static_cast<quintptr>(rows[static_cast<std::size_t>(row)]));
}

QModelIndex FrameTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  // The parent's own row comes from row_, as Qt requires of the index returned here.
  const int p = parent_[static_cast<std::size_t>(child.internalId())];
  if (p < 0) return {};
  return createIndex(row_[static_cast<std::size_t>(p)], 0, static_cast<quintptr>(p));
}

int FrameTreeModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 carries children.
  if (parent.column() > 0) return 0;
  if (!parent.isValid()) return static_cast<int>(top_.size());
  return static_cast<int>(children_[static_cast<std::size_t>(parent.internalId())].size());
}

int FrameTreeModel::columnCount(const QModelIndex&) const { return 1; }

QModelIndex FrameTreeModel::index_of_frame(int frame) const {
  // Checked against the cached shape, so it fails for frames of a model not yet loaded by
  // refresh().
  if (frame < 0 || frame >= static_cast<int>(parent_.size())) return {};
  return createIndex(row_[static_cast<std::size_t>(frame)], 0, static_cast<quintptr>(frame));
}

QVariant FrameTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto frame = static_cast<std::size_t>(index.internalId());
  switch (role) {
    case Qt::DisplayRole: {
      // The state may hold a newer model than the shape until refresh().
      const DffModel* model = session_.state().selection.current_dff.get();
      // Bounds are checked against the live model, because its frame count may differ from the
      // cached shape.
      if (model == nullptr || model->clumps.empty() || frame >= model->clumps[0].frame_list.frames.size()) return {};
      const std::string& name = model->clumps[0].frame_list.frames[frame].name;
      // Frame names are decoded byte for byte as Latin-1.
      return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    case Qt::DecorationRole:
      return has_geometry_[frame] ? with_geometry_ : without_geometry_;
    case Qt::CheckStateRole:
      // A frame absent from the set counts as checked, so frames start shown.
      return session_.viewer().details.unchecked_frames.count(static_cast<std::int32_t>(frame)) != 0 ? Qt::Unchecked
                                                                                                     : Qt::Checked;
    case FrameRole:
      return static_cast<int>(frame);
    default:
      return {};
  }
}

Qt::ItemFlags FrameTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

bool FrameTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::CheckStateRole) return false;
  const auto frame = static_cast<std::int32_t>(index.internalId());
  std::set<std::int32_t>& hidden = session_.viewer().details.unchecked_frames;
  // Checking removes the frame from the hidden set; any other state adds it.
  if (static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked) {
    hidden.erase(frame);
  } else {
    hidden.insert(frame);
  }
  // Only this row is signalled: descendants keep their own entries in the set and their boxes do
  // not change.
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

}  // namespace torq::app
