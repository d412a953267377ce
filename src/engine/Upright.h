// Making a picture's pixels upright before any image work.
#pragma once

#include "platform/image/Image.h"

namespace vortana {

// A picture whose pixels stand upright (orientation up) at the picture's own
// scale. An upright picture is returned as it is: the same pixels, no copy.
Image removeRotationForImage(Image image);

}  // namespace vortana
