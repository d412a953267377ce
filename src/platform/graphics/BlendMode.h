// Blend modes of the drawing service, numbered as the platform numbers them,
// with the separable formulas of the PDF / W3C compositing model.
#pragma once

namespace vortana {

enum class BlendMode : int { Normal = 0, Multiply = 1, Screen = 2, Overlay = 3 };

// The blend term αs·αb·B(Cb, Cs) of source-over compositing, per channel,
// computed from premultiplied values (cb = αb·Cb, cs = αs·Cs) so that no
// division is needed. The composite is then
//   co = cs·(1 − αb) + cb·(1 − αs) + term,   αo = αs + αb − αs·αb.
// For valid premultiplied pixels this equals the textbook form with
// un-premultiplied colours; pixels whose colour exceeds their alpha (the
// grain layer has them) blend by the same linear formulas, unclamped.
// Overlay tests the backdrop: Cb ≤ 0.5, that is 2·cb ≤ αb.
inline float blendTerm(BlendMode mode, float cb, float ab, float cs, float as) {
  switch (mode) {
    case BlendMode::Normal: return ab * cs;
    case BlendMode::Multiply: return cb * cs;
    case BlendMode::Screen: return as * cb + ab * cs - cb * cs;
    case BlendMode::Overlay:
      return 2.0f * cb <= ab ? 2.0f * cb * cs : as * ab - 2.0f * (ab - cb) * (as - cs);
  }
  return ab * cs;
}

}  // namespace vortana
