// The album list's rows: section 0 the smart albums, section 1 the user's
// albums and folders; each row with its title, count, thumbnail and
// whether it is the album the grid shows. Inside a folder of albums the
// list holds a row back to the level above, then the folder's albums and
// folders.
#pragma once

#include <QAbstractListModel>

#include <vector>

#include "platform/photos/PhotoTypes.h"

namespace vortana {

class AlbumListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { TitleRole = Qt::UserRole + 1, CountRole, ThumbnailRole, HighlightedRole, SectionRole, BackRole, FolderRole };

  struct Row {
    photos::Collection collection;
    int section = 0;
    int row = 0;
    QString count = QStringLiteral("Unknown");
    QString thumbnail;
    bool highlighted = false;
    bool back = false;  // the row back to the level above; its title names that level
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void reset(std::vector<Row> rows);
  const std::vector<Row>& rows() const { return rows_; }
  // Sets a row's thumbnail (the row is found by its collection).
  void setThumbnail(const std::string& collection, const QString& address);

 private:
  std::vector<Row> rows_;
};

}  // namespace vortana
