// Stretched drawing onto an opaque canvas in 16-bit fixed point.
//
// The finishing textures of a look (dust, light fall-off) are small images
// stretched over the whole picture with a constant drawing alpha. In floats
// that costs about 20 ms per layer on a 12-megapixel picture; here each
// source row is resampled across once (the rows share the column weights),
// and each destination row is a vertical mix of two such rows and a blend,
// eight 16-bit channels at a time. Results stay within one level of the
// float path.
#pragma once

#include "platform/graphics/BlendMode.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/SampleTaps.h"
#include "platform/image/Image.h"

namespace vortana {

// Draws `image` onto the opaque `target` for destination columns
// [i0, i1) (taps in `columns`, one per column) and the given rows, in
// Normal, Multiply or Screen mode. Returns false, having drawn nothing, for
// what it does not handle (Overlay, a source narrower than two pixels, a
// run of columns with a gap); the caller then takes the float path.
bool drawStretchedOpaqueFixed(Image& target, const ImageRows& image, BlendMode mode, int i0, int i1,
                              const std::vector<SampleTap>& columns, const std::vector<RowTap>& rows,
                              float globalAlpha);

}  // namespace vortana
