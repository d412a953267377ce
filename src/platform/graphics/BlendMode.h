// Blend modes of the drawing service, numbered as the platform numbers them.
// The canvas composites them with the separable formulas of the PDF / W3C
// compositing model (see Canvas.cpp).
#pragma once

namespace vortana {

enum class BlendMode : int { Normal = 0, Multiply = 1, Screen = 2, Overlay = 3 };

}  // namespace vortana
