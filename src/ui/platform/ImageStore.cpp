/*
 * Turns engine images into QImage and keeps a mutex-guarded map from each name to its last picture
 * and a revision counter. publish stores a picture and returns an address that carries the
 * revision; image() maps an address back to the picture, ignoring the query. Calls from different
 * threads are serialised by the mutex.
 */
#include "ui/platform/ImageStore.h"

#include <cstring>

namespace vortana {

QImage toQImage(const Image& image) {
  if (image.empty()) return {};
  QImage out(image.width(), image.height(), QImage::Format_RGBA8888_Premultiplied);
  // Copies each row's stride bytes as they are, so the pixels are taken as already premultiplied
  // RGBA.
  for (int y = 0; y < image.height(); ++y) std::memcpy(out.scanLine(y), image.row(y), image.stride());
  return out;
}

QImage viewCopy(const Image& image, int maxWidth, int maxHeight) {
  QImage full = toQImage(image);
  if (full.isNull() || maxWidth <= 0 || maxHeight <= 0) return full;
  // A picture already within the bounds is returned unscaled; nothing is ever enlarged.
  if (full.width() <= maxWidth && full.height() <= maxHeight) return full;
  return full.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

ImageStore& ImageStore::shared() {
  static ImageStore store;
  return store;
}

QString ImageStore::publish(const QString& name, const Image& image) { return publish(name, toQImage(image)); }

QString ImageStore::publish(const QString& name, QImage image) {
  QMutexLocker lock(&mutex_);
  if (image.isNull()) {
    // Erasing also drops the revision counter, so a later publish under this name starts again at
    // r=1.
    images_.erase(name);
    return {};
  }
  // operator[] creates a new name with revision 0, so its first publish yields "?r=1".
  auto& entry = images_[name];
  entry.first = std::move(image);
  ++entry.second;
  return QStringLiteral("image://vortana/%1?r=%2").arg(name).arg(entry.second);
}

void ImageStore::remove(const QString& name) {
  QMutexLocker lock(&mutex_);
  images_.erase(name);
}

QImage ImageStore::image(const QString& id) const {
  // "name?r=3" becomes "name"; an id without '?' is taken whole.
  const QString name = id.section(QLatin1Char('?'), 0, 0);
  QMutexLocker lock(&mutex_);
  const auto it = images_.find(name);
  return it != images_.end() ? it->second.first : QImage();
}

}  // namespace vortana
