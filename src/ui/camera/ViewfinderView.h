// The viewfinder's picture in a QML scene: the controller's latest frame,
// fitted into the item with its proportions kept, drawn as a texture. It
// works with every scene graph backend (the software one included, as on a
// machine without a GPU or in the offscreen screenshots).
#pragma once

#include <QPointer>
#include <QQuickItem>

#include "ui/camera/ViewfinderController.h"

namespace vortana {

class ViewfinderView : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(vortana::ViewfinderController* source READ source WRITE setSource NOTIFY sourceChanged)

 public:
  explicit ViewfinderView(QQuickItem* parent = nullptr);

  ViewfinderController* source() const { return source_; }
  void setSource(ViewfinderController* source);

 signals:
  void sourceChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

 private:
  QPointer<ViewfinderController> source_;
  QMetaObject::Connection shown_;
  std::uint64_t drawnFrame_ = 0;
};

}  // namespace vortana
