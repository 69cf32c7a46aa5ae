// One of the main window's three lists as a Qt list model over the lines
// the catalogue holds in the session's state: no copy is kept. The
// selected entry is the state's, not the view's.
#pragma once

#include <QAbstractListModel>

#include "torq/app/torq_session.h"

namespace torq::app {

class EntryListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // Besides Qt::DisplayRole (the model name, field 1 of the line):
  enum Role {
    LineRole = Qt::UserRole + 1,  // the whole catalogue line
    SelectedRole,                 // bool: the state's selected entry
  };

  EntryListModel(TorqSession& session, ListKind list, QObject* parent = nullptr);

  ListKind list() const { return list_; }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  void on_selection_changed(ListKind list);

  TorqSession& session_;
  ListKind list_;
};

}  // namespace torq::app
