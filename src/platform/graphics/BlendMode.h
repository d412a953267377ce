// Blend modes of the drawing service, numbered as the platform numbers them,
// with the separable formulas of the PDF / W3C compositing model.
#pragma once

namespace vortana {

enum class BlendMode : int { Normal = 0, Multiply = 1, Screen = 2, Overlay = 3 };

// B(Cb, Cs) per channel, values 0..1. Overlay tests the backdrop.
inline float blendChannel(BlendMode mode, float cb, float cs) {
  switch (mode) {
    case BlendMode::Normal: return cs;
    case BlendMode::Multiply: return cb * cs;
    case BlendMode::Screen: return cb + cs - cb * cs;
    case BlendMode::Overlay:
      return cb <= 0.5f ? 2.0f * cb * cs : 1.0f - 2.0f * (1.0f - cb) * (1.0f - cs);
  }
  return cs;
}

}  // namespace vortana
