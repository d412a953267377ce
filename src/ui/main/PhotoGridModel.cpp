/*
 * Keeps the grid's rows as its own copy of the shown album's assets and tells attached views of
 * each change through QAbstractListModel's begin/end calls and signals. reload swaps every row at
 * once. A library change comes in two steps, removeAndInsert and then reloadAndMove, using the
 * indexes ChangeDetails gives against the result before and after the change. A revision count per
 * identifier, exposed as a role, lets a view tell a picture edited in place from an unchanged one.
 */
#include "ui/main/PhotoGridModel.h"

#include <algorithm>

namespace vortana {

int PhotoGridModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PhotoGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const photos::Asset& row = rows_[static_cast<std::size_t>(index.row())];
  if (role == IdentifierRole) return QString::fromStdString(row.localIdentifier);
  if (role == RevisionRole) {
    const auto found = revisions_.find(row.localIdentifier);
    // A row whose picture was never reported changed reads revision 0.
    return found != revisions_.end() ? found->second : 0;
  }
  return {};
}

QHash<int, QByteArray> PhotoGridModel::roleNames() const {
  return {{IdentifierRole, "identifier"}, {RevisionRole, "revision"}};
}

void PhotoGridModel::reload(const photos::FetchResult<photos::Asset>* result) {
  beginResetModel();
  rows_ = result != nullptr ? result->objects() : std::vector<photos::Asset>{};
  endResetModel();
}

void PhotoGridModel::removeAndInsert(const photos::ChangeDetails<photos::Asset>& details) {
  std::vector<std::size_t> removed = details.removedIndexes;
  // Removals run from the highest index down, so each erase leaves the lower indexes still to come
  // in place; e.g. rows [A,B,C,D] with removed {1,3} erase D, then B, leaving [A,C].
  std::sort(removed.rbegin(), removed.rend());
  for (const std::size_t i : removed) {
    if (i >= rows_.size()) continue;
    const int row = static_cast<int>(i);
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    endRemoveRows();
  }
  std::vector<std::size_t> inserted = details.insertedIndexes;
  // Insertions run in ascending order, so each index is already the row's final place in the new
  // result; e.g. [A,C] with inserted {0} from [X,A,C] gives [X,A,C].
  std::sort(inserted.begin(), inserted.end());
  const auto& after = details.fetchResultAfterChanges;
  for (const std::size_t j : inserted) {
    if (j >= after.count()) continue;
    // An index past the current end is clamped to append.
    const int row = static_cast<int>(std::min(j, rows_.size()));
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, after.objectAtIndex(j));
    endInsertRows();
  }
}

void PhotoGridModel::reloadAndMove(const photos::ChangeDetails<photos::Asset>& details) {
  const auto& after = details.fetchResultAfterChanges;
  // When there are moves, or the row count differs from the new result, the rows are replaced
  // whole under a layout change instead of being moved one by one.
  if (!details.moves.empty() || rows_.size() != after.count()) {
    // Moves land every row where the new result has it.
    emit layoutAboutToBeChanged();
    rows_ = after.objects();
    emit layoutChanged();
  }
  for (const std::size_t j : details.changedIndexes) {
    if (j >= rows_.size()) continue;
    rows_[j] = after.objectAtIndex(j);
    // Bumping the revision changes the RevisionRole value, so a view bound to it loads the cell's
    // picture again.
    ++revisions_[rows_[j].localIdentifier];
    const QModelIndex index = this->index(static_cast<int>(j));
    emit dataChanged(index, index);
  }
}

}  // namespace vortana
