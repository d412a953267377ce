// Conversion of decoded pixels from an embedded colour profile to sRGB.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/image/Image.h"

namespace vortana {

// Converts straight (not premultiplied) RGBA pixels from the profile to
// sRGB in place. Profiles that are sRGB already, that are not RGB, or that
// cannot be parsed leave the pixels untouched. Returns the profile's
// description ("Display P3", …), empty when there is none.
std::string convertToSRGB(Image& straightRgba, std::span<const std::uint8_t> iccProfile);

}  // namespace vortana
