#include "ui/platform/ViewValue.h"

#include <cmath>

namespace vortana {

// Seconds are rounded to whole milliseconds (0.3 becomes 300), and changed is emitted even for an
// equal value, so QML also sees the new timing.
void ViewValue::set(const QVariant& value, const AnimationTiming& timing) {
  value_ = value;
  ms_ = static_cast<int>(std::lround(timing.duration * 1000));
  delayMs_ = static_cast<int>(std::lround(timing.delay * 1000));
  dissolve_ = timing.crossDissolve;
  emit changed();
}

}  // namespace vortana
