#include "platform/filters/ColorCube.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vortana {
namespace {

// Per 8-bit input value: the lower lattice index (already multiplied by the
// axis stride), the step to the upper one and the weight of the upper one.
// Built once per application, so no pixel divides or floors.
struct AxisTable {
  std::array<std::uint32_t, 256> offset;
  std::array<std::uint32_t, 256> step;
  std::array<float, 256> weight;

  AxisTable(int n, std::uint32_t stride) {
    for (int v = 0; v < 256; ++v) {
      const double coordinate = v * (n - 1) / 255.0;
      const int lower = std::min(static_cast<int>(coordinate), n - 1);
      offset[v] = static_cast<std::uint32_t>(lower) * stride;
      step[v] = lower < n - 1 ? stride : 0;
      weight[v] = static_cast<float>(coordinate - lower);
    }
  }
};

using Vec4 = float __attribute__((vector_size(16)));

inline Vec4 load(const float* p) {
  Vec4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

inline Vec4 lerp(Vec4 a, Vec4 b, float t) { return a + (b - a) * t; }

inline std::uint8_t toByte(float v) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace

ColorCube::ColorCube(std::vector<float>&& data, int dimension)
    : data_(std::move(data)), dimension_(dimension) {}

void ColorCube::applyInPlace(Image& image) const {
  if (!valid() || image.empty()) return;
  const int n = dimension_;
  const auto n1 = static_cast<std::uint32_t>(n);
  const AxisTable red(n, 4);
  const AxisTable green(n, 4 * n1);
  const AxisTable blue(n, 4 * n1 * n1);
  const float* cube = data_.data();
  const int width = image.width();

#pragma omp parallel for schedule(static)
  for (int y = 0; y < image.height(); ++y) {
    std::uint8_t* px = image.row(y);
    for (int x = 0; x < width; ++x, px += 4) {
      const unsigned a = px[3];
      unsigned r = px[0], g = px[1], b = px[2];
      if (a != 255) {
        if (a == 0) continue;  // fully transparent stays (0, 0, 0, 0)
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
      }
      const float* p000 = cube + red.offset[r] + green.offset[g] + blue.offset[b];
      const std::uint32_t sr = red.step[r], sg = green.step[g], sb = blue.step[b];
      const float wr = red.weight[r], wg = green.weight[g], wb = blue.weight[b];
      const Vec4 c00 = lerp(load(p000), load(p000 + sr), wr);
      const Vec4 c10 = lerp(load(p000 + sg), load(p000 + sg + sr), wr);
      const Vec4 c01 = lerp(load(p000 + sb), load(p000 + sb + sr), wr);
      const Vec4 c11 = lerp(load(p000 + sb + sg), load(p000 + sb + sg + sr), wr);
      Vec4 c = lerp(lerp(c00, c10, wg), lerp(c01, c11, wg), wb);
      if (a != 255) c *= static_cast<float>(a) / 255.0f;
      px[0] = toByte(c[0]);
      px[1] = toByte(c[1]);
      px[2] = toByte(c[2]);
    }
  }
}

Image ColorCube::outputImage(const Image& input) const {
  Image out = input.copy();
  applyInPlace(out);
  return out;
}

}  // namespace vortana
