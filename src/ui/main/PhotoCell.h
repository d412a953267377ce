// One grid cell as the view reuses it: the asset it was last configured
// for and the thumbnail it shows. A thumbnail that arrives for another
// asset than the cell now shows is dropped.
#pragma once

#include <QObject>
#include <QString>

namespace vortana {

class PhotoCell : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString image READ image NOTIFY imageChanged)

 public:
  using QObject::QObject;

  QString representedAssetIdentifier;

  QString image() const { return image_; }
  void setImage(QString address) {
    image_ = std::move(address);
    emit imageChanged();
  }
  // The view is about to show another asset in this cell.
  Q_INVOKABLE void prepareForReuse() { setImage(QString()); }

 signals:
  void imageChanged();

 private:
  QString image_;
};

}  // namespace vortana
