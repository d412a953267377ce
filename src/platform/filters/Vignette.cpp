#include "platform/filters/Vignette.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vortana {

double Vignette::factor(int x, int y, int width, int height) const {
  const double dx = x + 0.5 - width / 2.0;
  const double dy = y + 0.5 - height / 2.0;
  const double halfDiagonal = std::hypot(width, height) / 2.0;
  const double d = std::hypot(dx, dy) / halfDiagonal;
  if (radius >= 1.0) return 1.0;
  const double t = std::clamp((d - radius) / (1.0 - radius), 0.0, 1.0);
  return 1.0 - intensity * t * t;
}

void Vignette::applyInPlace(Image& image) const {
  if (image.empty() || intensity == 0.0 || radius >= 1.0) return;
  const int w = image.width();
  const int h = image.height();
  const double r2 = (w * static_cast<double>(w) + h * static_cast<double>(h)) / 4.0;
  // d² splits into a column part and a row part; with radius 0 the factor
  // is 1 − intensity·d², so no square root is needed per pixel.
  std::vector<float> columnPart(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) {
    const double dx = x + 0.5 - w / 2.0;
    columnPart[x] = static_cast<float>(dx * dx / r2);
  }
  const bool simple = radius == 0.0;
#pragma omp parallel for schedule(static)
  for (int y = 0; y < h; ++y) {
    const double dy = y + 0.5 - h / 2.0;
    const auto rowPart = static_cast<float>(dy * dy / r2);
    std::uint8_t* p = image.row(y);
    for (int x = 0; x < w; ++x, p += 4) {
      const float d2 = std::min(columnPart[x] + rowPart, 1.0f);
      float f;
      if (simple) {
        f = 1.0f - static_cast<float>(intensity) * d2;
      } else {
        const double t = std::clamp((std::sqrt(d2) - radius) / (1.0 - radius), 0.0, 1.0);
        f = static_cast<float>(1.0 - intensity * t * t);
      }
      p[0] = static_cast<std::uint8_t>(p[0] * f + 0.5f);
      p[1] = static_cast<std::uint8_t>(p[1] * f + 0.5f);
      p[2] = static_cast<std::uint8_t>(p[2] * f + 0.5f);
    }
  }
}

}  // namespace vortana
