// The pictures the screens show, by name, for the views to load through
// the "image://vortana/<name>" scheme. Each publish bumps the name's
// revision so that the view's address changes and it loads afresh.
#pragma once

#include <QImage>
#include <QMutex>
#include <QString>

#include <map>

#include "platform/image/Image.h"

namespace vortana {

// A view copy of a premultiplied RGBA picture (the orientation tag is not
// applied; the screens show upright pictures).
QImage toQImage(const Image& image);
// The same scaled down (smoothly) to fit within `maxWidth` × `maxHeight`
// pixels, never up: what a view of that size needs of a 12-megapixel
// picture, so that its animations do not scale 48 MB on every frame.
QImage viewCopy(const Image& image, int maxWidth, int maxHeight);

class ImageStore {
 public:
  static ImageStore& shared();

  // Stores the picture and returns the address the view loads it from
  // ("" for an empty picture: the view shows nothing).
  QString publish(const QString& name, const Image& image);
  QString publish(const QString& name, QImage image);
  void remove(const QString& name);
  // The picture at an address's name (the part after "image://vortana/",
  // revision query allowed).
  QImage image(const QString& id) const;

 private:
  mutable QMutex mutex_;
  std::map<QString, std::pair<QImage, unsigned>> images_;
};

}  // namespace vortana
