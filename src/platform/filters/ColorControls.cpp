/*
 * Adjusts an 8-bit RGBA picture in place with saturation, brightness and contrast, leaving each
 * alpha byte untouched. With saturation exactly 1, a 256-entry table built from mapChannel
 * replaces the per-pixel arithmetic. Otherwise each pixel is first mixed with its Rec. 709 grey,
 * then given the same brightness and contrast step.
 */
#include "platform/filters/ColorControls.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vortana {
namespace {

// Clamps to 0…1 and rounds to the nearest level: 0.5 gives lround(127.5) = 128, and 1.3 gives 255.
std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

void ColorControls::applyInPlace(Image& image) const {
  if (image.empty()) return;
  std::uint8_t* p = image.data();
  const std::size_t n = image.byteCount();
  if (saturation == 1.0) {
    // Without saturation every channel maps on its own: one 256-entry table.
    std::array<std::uint8_t, 256> table;
    for (int v = 0; v < 256; ++v) table[v] = toByte(mapChannel(v / 255.0));
#pragma omp parallel for schedule(static)
    for (std::size_t i = 0; i < n; i += 4) {
      p[i] = table[p[i]];
      p[i + 1] = table[p[i + 1]];
      p[i + 2] = table[p[i + 2]];
    }
    return;
  }
  const double s = saturation;
#pragma omp parallel for schedule(static)
  for (std::size_t i = 0; i < n; i += 4) {
    const double r = p[i] / 255.0, g = p[i + 1] / 255.0, b = p[i + 2] / 255.0;
    const double grey = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double channels[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
      const double saturated = grey + s * (channels[c] - grey);
      p[i + c] = toByte((saturated + brightness - 0.5) * contrast + 0.5);
    }
  }
}

}  // namespace vortana
