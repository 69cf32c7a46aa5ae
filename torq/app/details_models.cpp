#include "torq/app/details_models.h"

#include <array>

namespace torq::app {

QColor to_qcolor(std::uint32_t colour) {
  return QColor(catalogue::colour_red(colour), catalogue::colour_green(colour), catalogue::colour_blue(colour));
}

std::uint32_t from_qcolor(const QColor& colour) {
  return catalogue::make_colour(colour.red(), colour.green(), colour.blue());
}

// ------------------------------------------------------------ ColourSetModel

ColourSetModel::ColourSetModel(const TorqSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {}

int ColourSetModel::rowCount(const QModelIndex& parent) const {
  const catalogue::TColourGrid& grid = session_.state().colors_dat;
  return parent.isValid() || !grid.visible ? 0 : grid.row_count;
}

int ColourSetModel::columnCount(const QModelIndex& parent) const {
  const catalogue::TColourGrid& grid = session_.state().colors_dat;
  return parent.isValid() || !grid.visible ? 0 : grid.col_count;
}

QVariant ColourSetModel::data(const QModelIndex& index, int role) const {
  const catalogue::TorqState& state = session_.state();
  const catalogue::TColourGrid& grid = state.colors_dat;
  if (!index.isValid() || !grid.visible || grid.tag < 0 || grid.tag >= state.car_colours.car_count()) return {};
  if (role == SelectedSetRole) return index.column() == grid.col;
  if (role != Qt::BackgroundRole && role != Qt::ToolTipRole) return {};
  // colors_datDrawCell: the colour that set c, position r points to. A set
  // the line did not fill reads as indices 0.
  const catalogue::Tcarcolored& car = state.car_colours.cars[static_cast<std::size_t>(grid.tag)];
  std::array<std::int32_t, 4> set{};
  if (static_cast<std::size_t>(index.column()) < car.sets.size())
    set = car.sets[static_cast<std::size_t>(index.column())];
  const std::int32_t colour_index = set[static_cast<std::size_t>(index.row() % 4)];
  const QColor colour = to_qcolor(state.car_colours.colour_at(colour_index));
  if (role == Qt::BackgroundRole) return colour;
  return QStringLiteral("Set %1, colour %2: %3, %4, %5")
      .arg(index.column() + 1)
      .arg(colour_index)
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue());
}

void ColourSetModel::refresh() {
  beginResetModel();
  endResetModel();
}

// -------------------------------------------------------------- ExtrasModel

ExtrasModel::ExtrasModel(TorqSession& session, QObject* parent) : QAbstractListModel(parent), session_(session) {}

int ExtrasModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(session_.state().box_extras.size());
}

QVariant ExtrasModel::data(const QModelIndex& index, int role) const {
  const std::vector<std::string>& extras = session_.state().box_extras;
  if (!index.isValid() || index.row() >= static_cast<int>(extras.size())) return {};
  const std::string& name = extras[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return QString::fromStdString(name);
  if (role == Qt::CheckStateRole) {
    return session_.viewer().details.checked_extras.count(name) != 0 ? Qt::Checked : Qt::Unchecked;
  }
  return {};
}

Qt::ItemFlags ExtrasModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

bool ExtrasModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const std::vector<std::string>& extras = session_.state().box_extras;
  if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= static_cast<int>(extras.size())) return false;
  const std::string& name = extras[static_cast<std::size_t>(index.row())];
  std::set<std::string>& checked = session_.viewer().details.checked_extras;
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

}  // namespace torq::app
