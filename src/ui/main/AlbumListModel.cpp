/*
 * Feeds the album list's rows to the view through named roles. reset swaps the whole row vector
 * inside a model reset. setThumbnail patches rows in place later and signals only the thumbnail
 * role, so each thumbnail can arrive after the rows are shown.
 */
#include "ui/main/AlbumListModel.h"

namespace vortana {

int AlbumListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: only the invisible root has children, so any valid parent reports none.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AlbumListModel::data(const QModelIndex& index, int role) const {
  // Invalid or out-of-range indexes yield an empty QVariant instead of reading past rows_.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case TitleRole:
      return QString::fromStdString(row.collection.localizedTitle);
    case CountRole:
      return row.count;
    case ThumbnailRole:
      return row.thumbnail;
    case HighlightedRole:
      return row.highlighted;
    case SectionRole:
      return row.section;
    case BackRole:
      return row.back;
    case FolderRole:
      // A back row never reports folder, whatever its collection's type.
      return !row.back && row.collection.type == photos::CollectionType::Folder;
    default:
      return {};
  }
}

QHash<int, QByteArray> AlbumListModel::roleNames() const {
  return {{TitleRole, "title"},
          {CountRole, "count"},
          {ThumbnailRole, "thumbnail"},
          {HighlightedRole, "highlighted"},
          {SectionRole, "section"},
          {BackRole, "back"},
          {FolderRole, "folder"}};
}

void AlbumListModel::reset(std::vector<Row> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void AlbumListModel::setThumbnail(const std::string& collection, const QString& address) {
  // Every row with that identifier is updated, not only the first; no match emits nothing.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].collection.localIdentifier != collection) continue;
    rows_[i].thumbnail = address;
    const QModelIndex at = index(static_cast<int>(i));
    emit dataChanged(at, at, {ThumbnailRole});
  }
}

}  // namespace vortana
