// Turning stored pixels upright, as drawing an oriented image does.
#pragma once

#include "platform/image/Image.h"

namespace vortana {

// A new image whose pixels stand upright (orientation Up), with the same
// scale; for an image that is already upright it is a plain copy.
Image drawUpright(const Image& image);

}  // namespace vortana
