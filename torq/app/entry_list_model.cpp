/*
 * Serves one catalogue list to Qt views by reading the session's state on every call, so no copy
 * of the lines is kept. The session's refill signals bracket a full model reset. A selection
 * change repaints only the SelectedRole of the rows of the list it concerns.
 */
#include "torq/app/entry_list_model.h"

namespace torq::app {

EntryListModel::EntryListModel(TorqSession& session, ListKind list, QObject* parent)
    : QAbstractListModel(parent), session_(session), list_(list) {
  // The reset must begin before the catalogue's lines change, because rowCount and data read them
  // live; lists_refilled then ends it.
  connect(&session_, &TorqSession::lists_about_to_be_refilled, this, [this] { beginResetModel(); });
  connect(&session_, &TorqSession::lists_refilled, this, [this] { endResetModel(); });
  connect(&session_, &TorqSession::selection_changed, this, &EntryListModel::on_selection_changed);
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(session_.state().catalogue.lines(list_).size());
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  const std::vector<std::string>& lines = session_.state().catalogue.lines(list_);
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(lines.size())) return {};
  const std::string& line = lines[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(catalogue::entry_model_name(line));
    case LineRole:
      return QString::fromStdString(line);
    case SelectedRole:
      return index.row() == session_.state().selection.line(list_);
    default:
      return {};
  }
}

void EntryListModel::on_selection_changed(ListKind list) {
  // A change for another list is ignored, and so is an empty list, where index(rowCount() - 1)
  // would be index(-1) and give no valid range.
  if (list != list_ || rowCount() == 0) return;
  emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

}  // namespace torq::app
