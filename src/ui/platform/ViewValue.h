// One value a view shows (an alpha, a frame, an image address) together
// with how it last changed, so that the view can animate to it: QML binds
// `value`, and runs its animation over `ms` after `delayMs` (a cross-fade
// when `dissolve`). The rule that changed it lives in the controller.
#pragma once

#include <QObject>
#include <QVariant>

#include "platform/foundation/Animator.h"

namespace vortana {

class ViewValue : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariant value READ value NOTIFY changed)
  Q_PROPERTY(int ms READ ms NOTIFY changed)
  Q_PROPERTY(int delayMs READ delayMs NOTIFY changed)
  Q_PROPERTY(bool dissolve READ dissolve NOTIFY changed)

 public:
  explicit ViewValue(QVariant initial = {}, QObject* parent = nullptr) : QObject(parent), value_(std::move(initial)) {}

  QVariant value() const { return value_; }
  double number() const { return value_.toDouble(); }
  int ms() const { return ms_; }
  int delayMs() const { return delayMs_; }
  bool dissolve() const { return dissolve_; }

  // Sets the value with the timing of the animation in effect (none outside
  // an animation).
  void set(const QVariant& value, const AnimationTiming& timing = {});

 signals:
  void changed();

 private:
  QVariant value_;
  int ms_ = 0;
  int delayMs_ = 0;
  bool dissolve_ = false;
};

}  // namespace vortana
