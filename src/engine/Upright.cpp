/*
 * Returns an upright picture as it is and redraws any other orientation upright.
 */
#include "engine/Upright.h"

#include "platform/image/Orientation.h"

namespace vortana {

Image removeRotationForImage(Image image) {
  if (image.orientation() == Orientation::Up) return image;
  return drawUpright(image);
}

}  // namespace vortana
