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

Vignette::Rows::Rows(const Vignette& vignette, int width, int height)
    : radius_(vignette.radius), intensity_(vignette.intensity), width_(width), height_(height),
      r2_((width * static_cast<double>(width) + height * static_cast<double>(height)) / 4.0),
      columnPart_(static_cast<std::size_t>(std::max(width, 0))) {
  // d² splits into a column part and a row part; with radius 0 the factor
  // is 1 − intensity·d², so no square root is needed per pixel.
  for (int x = 0; x < width; ++x) {
    const double dx = x + 0.5 - width / 2.0;
    columnPart_[x] = static_cast<float>(dx * dx / r2_);
  }
}

void Vignette::Rows::apply(std::uint8_t* p, int y) const {
  if (intensity_ == 0.0 || radius_ >= 1.0) return;
  const double dy = y + 0.5 - height_ / 2.0;
  const auto rowPart = static_cast<float>(dy * dy / r2_);
  const auto intensity = static_cast<float>(intensity_);
  const bool simple = radius_ == 0.0;
  for (int x = 0; x < width_; ++x, p += 4) {
    const float d2 = std::min(columnPart_[x] + rowPart, 1.0f);
    float f;
    if (simple) {
      f = 1.0f - intensity * d2;
    } else {
      const double t = std::clamp((std::sqrt(d2) - radius_) / (1.0 - radius_), 0.0, 1.0);
      f = static_cast<float>(1.0 - intensity_ * t * t);
    }
    p[0] = static_cast<std::uint8_t>(p[0] * f + 0.5f);
    p[1] = static_cast<std::uint8_t>(p[1] * f + 0.5f);
    p[2] = static_cast<std::uint8_t>(p[2] * f + 0.5f);
  }
}

void Vignette::applyInPlace(Image& image) const {
  if (image.empty() || intensity == 0.0 || radius >= 1.0) return;
  const Rows rows(*this, image.width(), image.height());
#pragma omp parallel for schedule(static)
  for (int y = 0; y < image.height(); ++y) rows.apply(image.row(y), y);
}

}  // namespace vortana
