/*
 * Composites a top picture over a bottom one on an opaque canvas, then, on request, the look's
 * overlay texture and date stamp. ferroBlend is the band form covering the whole picture, with its
 * own height as fullHeight and row 0, so both share one drawing sequence. Each draw sets its own
 * blend mode and alpha first.
 */
#include "engine/FerroBlend.h"

#include "engine/DateStamp.h"
#include "platform/graphics/Canvas.h"

namespace vortana {

Image ferroBlend(Image bottom, const Image* top, BlendMode blendMode, double alpha, bool vi,
                 const FinishingLayers& layers) {
  const int height = bottom.height();
  return ferroBlendBand(std::move(bottom), height, 0, top, blendMode, alpha, vi, layers);
}

Image ferroBlendBand(Image bottom, int fullHeight, int firstRow, const Image* top, BlendMode blendMode, double alpha,
                     bool vi, const FinishingLayers& layers) {
  if (bottom.empty()) return {};
  // The result comes out at scale 1, whatever scale the input had.
  bottom.setScale(1.0);
  Canvas canvas(std::move(bottom), Canvas::Kind::Opaque, fullHeight, firstRow);
  const Rect whole{0, 0, static_cast<double>(canvas.width()), static_cast<double>(canvas.height())};
  if (top != nullptr && !top->empty()) {
    canvas.setBlendMode(blendMode);
    canvas.setAlpha(alpha);
    canvas.drawImage(*top, whole);
  }
  if (vi) {
    // Look 2 has no overlay texture.
    if (layers.cuFilter != 2 && layers.viTexture != nullptr && !layers.viTexture->empty()) {
      canvas.setBlendMode(BlendMode::Multiply);
      canvas.setAlpha(0.6);
      canvas.drawImage(*layers.viTexture, whole);
    }
    if (!layers.dateStampOff && layers.lastD != nullptr) {
      canvas.setBlendMode(BlendMode::Normal);
      canvas.setAlpha(1.0);
      // The stamp's bleed scales with the picture: 2 at full size, 0.5 for a quarter-width preview
      // (lengthScale 0.25).
      drawDateStamp(canvas, *layers.lastD, 2.0 * layers.lengthScale);
    }
  }
  return canvas.takeImage();
}

}  // namespace vortana
