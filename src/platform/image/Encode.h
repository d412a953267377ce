// Encoding Images to files. Pixels are written as stored: the orientation
// tag is not applied. JPEG drops alpha (the premultiplied colour is what
// shows); PNG keeps it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/image/Image.h"

namespace vortana {

inline constexpr int kDefaultJpegQuality = 90;

Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality = kDefaultJpegQuality);
Result<std::vector<std::uint8_t>> encodePng(const Image& image);

}  // namespace vortana
