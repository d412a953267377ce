/*
 * Draws the controller's shown frame as a scene graph texture, fitted into the item with its
 * proportions kept. setSource ties the controller's frameShown signal to update(), so each new
 * frame schedules updatePaintNode. drawnFrame_ records the last uploaded frame number, so the
 * texture is rebuilt only when it changes.
 */
#include "ui/camera/ViewfinderView.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <algorithm>

namespace vortana {

ViewfinderView::ViewfinderView(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void ViewfinderView::setSource(ViewfinderController* source) {
  if (source_ == source) return;
  disconnect(shown_);
  source_ = source;
  if (source_) shown_ = connect(source_, &ViewfinderController::frameShown, this, &QQuickItem::update);
  // Zeroing forces the next paint to upload the new source's frame, even if its number matches.
  drawnFrame_ = 0;
  update();
  emit sourceChanged();
}

QSGNode* ViewfinderView::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
  auto* picture = static_cast<QSGSimpleTextureNode*>(node);
  const Image* image = source_ ? &source_->shownImage() : nullptr;
  // Nothing draws without a source, image, live controller or positive size; the node is freed,
  // and the zeroed frame forces a fresh upload later.
  if (image == nullptr || image->empty() || !source_->live() || width() <= 0 || height() <= 0) {
    delete picture;
    drawnFrame_ = 0;
    return nullptr;
  }
  if (picture == nullptr) {
    picture = new QSGSimpleTextureNode;
    picture->setOwnsTexture(true);
    picture->setFiltering(QSGTexture::Linear);
  }
  if (drawnFrame_ != source_->shownFrame() || picture->texture() == nullptr) {
    // The scene graph may upload after the main thread goes on: a copy of
    // the pixels goes with the texture.
    const QImage frame = QImage(image->data(), image->width(), image->height(), static_cast<qsizetype>(image->stride()),
                                QImage::Format_RGBX8888)
                             .copy();
    picture->setTexture(window()->createTextureFromImage(frame));
    drawnFrame_ = source_->shownFrame();
  }
  // Item 400×300, image 1600×900: scale = min(0.25, 0.333) = 0.25, giving 400×225 at y 37.5.
  const double scale = std::min(width() / image->width(), height() / image->height());
  const double w = image->width() * scale, h = image->height() * scale;
  picture->setRect(QRectF((width() - w) / 2, (height() - h) / 2, w, h));
  return picture;
}

}  // namespace vortana
