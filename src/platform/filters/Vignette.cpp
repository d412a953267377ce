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
    : radius_(vignette.radius),
      intensity_(vignette.intensity),
      width_(width),
      height_(height),
      r2_((width * static_cast<double>(width) + height * static_cast<double>(height)) / 4.0),
      columnPart_(static_cast<std::size_t>(std::max(width, 0))) {
  // d² splits into a column part and a row part; with radius 0 the factor
  // is 1 − intensity·d², so no square root is needed per pixel.
  for (int x = 0; x < width; ++x) {
    const double dx = x + 0.5 - width / 2.0;
    columnPart_[x] = static_cast<float>(dx * dx / r2_);
  }
  // With radius 0 the factor is (1 − intensity·row part) − intensity·column
  // part: the second term per channel byte, and for alpha a value that
  // keeps its factor at 1.
  if (radius_ == 0.0) {
    columnTerm4_.resize(4 * columnPart_.size());
    for (std::size_t x = 0; x < columnPart_.size(); ++x) {
      const auto term = static_cast<float>(intensity_) * columnPart_[x];
      columnTerm4_[4 * x] = columnTerm4_[4 * x + 1] = columnTerm4_[4 * x + 2] = term;
      columnTerm4_[4 * x + 3] = -2.0f;
    }
  }
}

namespace {

// c · f for every channel byte, f in 1/1024 steps and 1024 for alpha: plain
// integer loops over the row that the compiler vectorises (the float
// version, pixel by pixel, was a tenth of a look's render time).
__attribute__((target_clones("arch=x86-64-v3", "default"))) void scaleRow(std::uint8_t* __restrict p,
                                                                          const std::uint16_t* __restrict factor4,
                                                                          int n) {
  for (int k = 0; k < n; ++k) p[k] = static_cast<std::uint8_t>((p[k] * factor4[k] + 512) >> 10);
}

// Radius 0: the factor of each byte in 1/1024 steps, worked out in a loop
// of its own that the compiler vectorises; d² is capped at 1, so the factor
// never falls below 1 − intensity, nor rises above 1 (capped as an
// integer: capped as a float, the compiler made a branch of it and kept
// the loop scalar).
__attribute__((target_clones("arch=x86-64-v3", "default"))) void radialFactors(std::uint16_t* __restrict factor4,
                                                                               const float* __restrict columnTerm4,
                                                                               float rowFactor, float lowest, int n) {
  for (int k = 0; k < n; ++k) {
    const float f = std::max(rowFactor - columnTerm4[k], lowest);
    factor4[k] = static_cast<std::uint16_t>(std::min(static_cast<std::int32_t>(f * 1024.0f + 0.5f), 1024));
  }
}

}  // namespace

void Vignette::Rows::apply(std::uint8_t* p, int y) const {
  if (intensity_ == 0.0 || radius_ >= 1.0) return;
  const double dy = y + 0.5 - height_ / 2.0;
  const auto rowPart = static_cast<float>(dy * dy / r2_);
  const auto intensity = static_cast<float>(intensity_);
  thread_local std::vector<std::uint16_t> factor4;
  factor4.resize(4 * static_cast<std::size_t>(width_));
  if (radius_ == 0.0) {
    radialFactors(factor4.data(), columnTerm4_.data(), 1.0f - intensity * rowPart, std::max(0.0f, 1.0f - intensity),
                  4 * width_);
    scaleRow(p, factor4.data(), 4 * width_);
    return;
  }
  for (int x = 0; x < width_; ++x) {
    const float d2 = std::min(columnPart_[x] + rowPart, 1.0f);
    const double t = std::clamp((std::sqrt(d2) - radius_) / (1.0 - radius_), 0.0, 1.0);
    const auto f = static_cast<float>(1.0 - intensity_ * t * t);
    const auto q = static_cast<std::uint16_t>(std::clamp(f, 0.0f, 1.0f) * 1024.0f + 0.5f);
    factor4[4 * x] = factor4[4 * x + 1] = factor4[4 * x + 2] = q;
    factor4[4 * x + 3] = 1024;
  }
  scaleRow(p, factor4.data(), 4 * width_);
}

void Vignette::applyInPlace(Image& image) const {
  if (image.empty() || intensity == 0.0 || radius >= 1.0) return;
  const Rows rows(*this, image.width(), image.height());
#pragma omp parallel for schedule(static)
  for (int y = 0; y < image.height(); ++y) rows.apply(image.row(y), y);
}

}  // namespace vortana
