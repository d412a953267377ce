#include "engine/MotionBlur.h"

#include <algorithm>
#include <cmath>

#include "engine/MotionBlurParts.h"

namespace vortana {
namespace {

using motionblur::sampleBilinear;

// The velocity V at destination coordinate (x, y); zero at the exact
// centre, where the direction is undefined and we keep the pixel as it is.
inline void velocity(double x, double y, double w, double h, double start, double blur, double& vx, double& vy) {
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

void motionBlurPixel(const Image& image, double x, double y, double sampleCount, double start, double blur,
                     float out[3]) {
  // No samples below 1 (nor for NaN); a count beyond 10⁶ is taken as 10⁶,
  // so that any number converts safely.
  const double whole = std::floor(sampleCount);
  const int n = whole >= 1.0 ? static_cast<int>(std::min(whole, 1e6)) : 0;
  double vx = 0, vy = 0;
  velocity(x, y, image.width(), image.height(), start, blur, vx, vy);
  for (int c = 0; c < 3; ++c) {
    double ox = -vx * kChannelFactor[c], oy = -vy * kChannelFactor[c];
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      sum += sampleBilinear([&image](int memoryRow) { return image.row(memoryRow); }, image.width(), image.height(),
                            static_cast<float>(x + ox), static_cast<float>(y + oy))[c];
      ox -= vx / sampleCount;
      oy -= vy / sampleCount;
    }
    out[c] = static_cast<float>(n > 0 ? sum / n : 0.0);
  }
}

Image VortanaS::outputImage() const { return outputImage(nullptr); }

Image VortanaS::outputImage(const std::function<void(std::uint8_t*, int)>& eachRow) const {
  if (inputImage == nullptr || inputImage->empty()) return {};
  const Image& in = *inputImage;
  Image out(in.width(), in.height(), in.scale());
  // The inputs as the float kernels can take them: NaN counts as 0 and a
  // magnitude beyond 10³⁰ as 10³⁰ (a float holds 3.4·10³⁸ at most).
  const auto usable = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -1e30, 1e30); };
  const double falloff = usable(inputFalloff), blurLength = usable(inputBlur), samples = usable(inputSamples);
  const auto start = static_cast<float>(falloff);
  const auto blur = static_cast<float>(blurLength);
  if (samples == 4 && in.width() >= 2) {
    motionblur::blurWithLadder(in, out, start, blur, eachRow);
    return out;
  }
  // Other sample counts: the kernel as written, pixel by pixel.
  const int w = in.width(), h = in.height();
#pragma omp parallel for schedule(dynamic, 8)
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      float rgb[3];
      motionBlurPixel(in, col + 0.5, h - row - 0.5, samples, falloff, blurLength, rgb);
      motionblur::storePixel(out.row(row) + 4 * col, rgb);
    }
    if (eachRow) eachRow(out.row(row), row);
  }
  return out;
}

}  // namespace vortana
