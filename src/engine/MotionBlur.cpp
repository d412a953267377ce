#include "engine/MotionBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vortana {
namespace {

using Float4 = float __attribute__((vector_size(16)));
using Bytes4 = std::uint8_t __attribute__((vector_size(4)));

inline Float4 pixelAt(const Image& image, int x, int y) {
  Bytes4 b;
  std::memcpy(&b, image.row(y) + 4 * x, 4);
  return __builtin_convertvector(b, Float4);
}

// Bilinear sample of all four channels at (px, py) in y-up coordinates,
// pixel centres on half units, clamped to the edge pixels.
inline Float4 sampleAt(const Image& image, float px, float py) {
  const int w = image.width(), h = image.height();
  const float fx = px - 0.5f;
  const float fy = static_cast<float>(h) - py - 0.5f;  // memory rows run downwards
  const float flx = std::floor(fx), fly = std::floor(fy);
  const float wx = fx - flx, wy = fy - fly;
  const int ix = static_cast<int>(flx), iy = static_cast<int>(fly);
  const int x0 = std::clamp(ix, 0, w - 1), x1 = std::clamp(ix + 1, 0, w - 1);
  const int y0 = std::clamp(iy, 0, h - 1), y1 = std::clamp(iy + 1, 0, h - 1);
  const Float4 top = pixelAt(image, x0, y0) + (pixelAt(image, x1, y0) - pixelAt(image, x0, y0)) * wx;
  const Float4 bottom = pixelAt(image, x0, y1) + (pixelAt(image, x1, y1) - pixelAt(image, x0, y1)) * wx;
  return top + (bottom - top) * wy;
}

// The velocity V at destination coordinate (x, y); zero at the exact
// centre, where the direction is undefined and we keep the pixel as it is.
inline void velocity(double x, double y, double w, double h, double start, double blur,
                     double& vx, double& vy) {
  const double u = x / w - 0.5, t = y / h - 0.5;
  const double length = std::sqrt(u * u + t * t);
  if (length == 0.0) {
    vx = vy = 0.0;
    return;
  }
  const double s = std::clamp((2.0 * length - start) * (1.0 / (1.0 - start)), 0.0, 1.0);
  vx = u / length * s * blur;
  vy = t / length * s * blur;
}

constexpr double kChannelFactor[3] = {1.0, 1.5, 2.0};

}  // namespace

void VortanaS::setDefaults() {
  inputBlur = 19;
  inputFalloff = 0.0;
  inputSamples = 4;
}

const FilterAttributes& VortanaS::customAttributes() {
  static const FilterAttributes attributes = {
      "vortanaS",
      {
          {"inputImage", "Image", "CIAttributeTypeImage", 0.0, 0.0, 0.0, 0.0, 0.0},
          {"inputBlur", "Blur", "CIAttributeTypeScalar", 0.0, 10.0, 0.0, 0.0, 40.0},
          {"inputFalloff", "Falloff", "CIAttributeTypeScalar", 0.0, 0.2, 0.0, 0.0, 0.5},
          {"inputSamples", "Samples", "CIAttributeTypeScalar", 0.0, 10.0, 5.0, 5.0, 40.0},
      }};
  return attributes;
}

void motionBlurPixel(const Image& image, double x, double y, double sampleCount, double start,
                     double blur, float out[3]) {
  const int n = static_cast<int>(std::floor(sampleCount));
  double vx = 0, vy = 0;
  velocity(x, y, image.width(), image.height(), start, blur, vx, vy);
  for (int c = 0; c < 3; ++c) {
    double ox = -vx * kChannelFactor[c], oy = -vy * kChannelFactor[c];
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      sum += sampleAt(image, static_cast<float>(x + ox), static_cast<float>(y + oy))[c];
      ox -= vx / sampleCount;
      oy -= vy / sampleCount;
    }
    out[c] = static_cast<float>(n > 0 ? sum / n : 0.0);
  }
}

Image VortanaS::outputImage() const {
  if (inputImage == nullptr || inputImage->empty()) return {};
  const Image& in = *inputImage;
  const int w = in.width(), h = in.height();
  Image out(w, h, in.scale());
  const double sampleCount = inputSamples;
  const int n = static_cast<int>(std::floor(sampleCount));
  const double start = inputFalloff, blur = inputBlur;
  // With a whole number of samples the three channels' positions fall on a
  // shared ladder of factors (1, 1.25, …, 2.75 for 4 samples): each rung is
  // sampled once for all channels.
  const bool shared = n >= 1 && sampleCount == n && n * 2 % 4 == 0;
  const int rungs = shared ? n * 2 : 0;  // factors 1 + j / n, j = 0 … 2n − 1 (k + i/n, k ∈ {1, 1.5, 2})

#pragma omp parallel for schedule(dynamic, 16)
  for (int row = 0; row < h; ++row) {
    std::uint8_t* dst = out.row(row);
    const double y = h - row - 0.5;
    for (int col = 0; col < w; ++col) {
      const double x = col + 0.5;
      float rgb[3];
      if (shared) {
        double vx = 0, vy = 0;
        velocity(x, y, w, h, start, blur, vx, vy);
        Float4 sums[3] = {};
        // Rung j sits at factor 1 + j/n; red uses j in [0, n), green
        // [n/2, 3n/2), blue [n, 2n).
        for (int j = 0; j < rungs; ++j) {
          const double f = 1.0 + static_cast<double>(j) / n;
          const Float4 s = sampleAt(in, static_cast<float>(x - vx * f), static_cast<float>(y - vy * f));
          if (j < n) sums[0] += s;
          if (j >= n / 2 && j < n + n / 2) sums[1] += s;
          if (j >= n) sums[2] += s;
        }
        rgb[0] = sums[0][0] / static_cast<float>(n);
        rgb[1] = sums[1][1] / static_cast<float>(n);
        rgb[2] = sums[2][2] / static_cast<float>(n);
      } else {
        motionBlurPixel(in, x, y, sampleCount, start, blur, rgb);
      }
      dst[4 * col + 0] = static_cast<std::uint8_t>(std::clamp(rgb[0] + 0.5f, 0.0f, 255.0f));
      dst[4 * col + 1] = static_cast<std::uint8_t>(std::clamp(rgb[1] + 0.5f, 0.0f, 255.0f));
      dst[4 * col + 2] = static_cast<std::uint8_t>(std::clamp(rgb[2] + 0.5f, 0.0f, 255.0f));
      dst[4 * col + 3] = 255;
    }
  }
  return out;
}

}  // namespace vortana
