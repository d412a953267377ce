// Making a finished picture smaller for output, with a filter that keeps
// fine detail from turning into moiré or jagged edges.
#pragma once

#include "platform/image/Image.h"
#include "platform/image/WideImage.h"

namespace vortana {

// The picture with its longer side at most `longestSide` pixels, the
// proportions kept (each side rounded, at least 1). Each output pixel is a
// Lanczos-3 weighted mean of the input pixels under it, the kernel widened by
// the reduction so that every input pixel counts; computed separably, in
// premultiplied RGBA as the picture is stored. A picture that already fits
// is returned as it is (never enlarged). The scale and orientation tag are
// kept.
Image downscaleToFit(Image picture, int longestSide);
// The same for a 16-bit picture, in premultiplied floats (its samples are
// straight), rounded to 16 bits.
WideImage downscaleToFit(WideImage picture, int longestSide);

// The picture shrunk to width × height pixels (each side at most the
// picture's own) with an area filter: every output pixel is the mean of the
// input area it covers, fractional pixels at its borders counted by their
// share. It is what an eye sees of the picture at that size, so previews are
// checked against it. The result has scale 1 and no orientation tag.
Image downscaleArea(const Image& picture, int width, int height);

}  // namespace vortana
