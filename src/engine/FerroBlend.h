// Compositing one picture over another, with the finishing layers of a
// look on request.
#pragma once

#include "platform/graphics/BlendMode.h"
#include "platform/image/Image.h"

namespace vortana {

// What the blend reads from the edit screen besides its arguments.
struct FinishingLayers {
  int cuFilter = 0;                  // look index: look 2 has no overlay texture
  const Image* lastD = nullptr;      // the date-stamp image
  bool dateStampOff = false;         // the stored "dateStamp" preference (YES = off)
  const Image* viTexture = nullptr;  // "vi.png"
  // Pixels of this picture per pixel of the full-size one: below 1 for a
  // preview, whose stamp runs proportionally less off the edge.
  double lengthScale = 1.0;
};

// Draws `bottom` on an opaque canvas of its size, then `top` stretched over
// the whole picture with the blend mode and alpha. With `vi`: "vi.png" in
// multiply mode at alpha 0.6 unless cuFilter is 2, then the date stamp
// (normal, opaque) unless it is switched off. A missing top, texture or
// stamp draws nothing. The result is opaque, upright, scale 1.
Image ferroBlend(Image bottom, const Image* top, BlendMode blendMode, double alpha, bool vi,
                 const FinishingLayers& layers);
// The same over a band of a taller picture: `bottom` holds its memory rows
// [firstRow, firstRow + bottom.height()) of fullHeight. The textures are
// stretched over the whole picture and the stamp placed on it, so the
// band comes out as those rows of the whole picture's blend.
Image ferroBlendBand(Image bottom, int fullHeight, int firstRow, const Image* top, BlendMode blendMode, double alpha,
                     bool vi, const FinishingLayers& layers);

}  // namespace vortana
