// Turning stored pixels upright, as drawing an oriented image does.
#pragma once

#include "platform/image/Image.h"

namespace vortana {

// A new image whose pixels stand upright (orientation Up), with the same
// scale; for an image that is already upright it is a plain copy.
Image drawUpright(const Image& image);

// Rows [firstRow, firstRow + count) of the upright picture into `out`
// (width × 4 bytes a row, one after another), the same pixels drawUpright
// puts there.
void uprightRows(const Image& image, int firstRow, int count, std::uint8_t* out);
// The same from stored pixels of `bytesPerPixel` bytes (3: RGB, made opaque;
// 4: RGBA), `storedWidth` × `storedHeight`, rows `stride` bytes apart,
// stored with `orientation`.
void uprightRows(const std::uint8_t* stored, std::size_t stride, int bytesPerPixel, int storedWidth, int storedHeight,
                 Orientation orientation, int firstRow, int count, std::uint8_t* out);

}  // namespace vortana
