// The grid's rows: the assets of the shown album, with the row changes
// the view animates (removals and insertions, reloads, moves).
#pragma once

#include <QAbstractListModel>

#include <vector>

#include "platform/photos/ChangeDetails.h"
#include "platform/photos/PhotoTypes.h"

#include <string>
#include <unordered_map>

namespace vortana {

class PhotoGridModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // The identifier; and the row's revision, which grows when the library
  // reports the picture changed (edited in place), so its cell loads afresh.
  enum Role { IdentifierRole = Qt::UserRole + 1, RevisionRole };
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
  std::unordered_map<std::string, int> revisions_;
};

}  // namespace vortana
