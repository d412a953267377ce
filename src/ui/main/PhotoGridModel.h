// The grid's rows: the assets of the shown album, with the row changes
// the view animates (removals and insertions, reloads, moves).
#pragma once

#include <QAbstractListModel>

#include <vector>

#include "platform/photos/ChangeDetails.h"
#include "platform/photos/PhotoTypes.h"

namespace vortana {

class PhotoGridModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { IdentifierRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // A full reload from the result (nothing: empty).
  void reload(const photos::FetchResult<photos::Asset>* result);
  // First batch: removals (indexes before), insertions (indexes after).
  void removeAndInsert(const photos::ChangeDetails<photos::Asset>& details);
  // Second batch: reloads, then moves (brought in line with the new result).
  void reloadAndMove(const photos::ChangeDetails<photos::Asset>& details);
  const std::vector<photos::Asset>& rows() const { return rows_; }

 private:
  std::vector<photos::Asset> rows_;
};

}  // namespace vortana
