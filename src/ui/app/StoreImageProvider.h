// Serves the screens' pictures to QML under "image://vortana/…".
#pragma once

#include <QQuickImageProvider>

#include "ui/platform/ImageStore.h"

namespace vortana {

class StoreImageProvider : public QQuickImageProvider {
 public:
  // Declared as an Image provider, so QML asks it for QImage objects through requestImage.
  StoreImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override {
    QImage image = ImageStore::shared().image(id);
    // size reports the stored image's own size, before any scaling.
    if (size != nullptr) *size = image.size();
    // An invalid requestedSize means the view set no source size; KeepAspectRatio fits the picture
    // within the requested box.
    if (requestedSize.isValid() && !image.isNull())
      image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
  }
};

}  // namespace vortana
