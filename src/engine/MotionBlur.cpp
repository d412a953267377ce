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

namespace {

// The kernel for one pixel over rows given by `rowAt` (memory row index).
template <typename RowAt>
void blurPixel(const RowAt& rowAt, int w, int h, double x, double y, double sampleCount, double start, double blur,
               float out[3]) {
  // No samples below 1 (nor for NaN); a count beyond 10⁶ is taken as 10⁶,
  // so that any number converts safely.
  const double whole = std::floor(sampleCount);
  const int n = whole >= 1.0 ? static_cast<int>(std::min(whole, 1e6)) : 0;
  double vx = 0, vy = 0;
  velocity(x, y, w, h, start, blur, vx, vy);
  for (int c = 0; c < 3; ++c) {
    double ox = -vx * kChannelFactor[c], oy = -vy * kChannelFactor[c];
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      sum += sampleBilinear(rowAt, w, h, static_cast<float>(x + ox), static_cast<float>(y + oy))[c];
      ox -= vx / sampleCount;
      oy -= vy / sampleCount;
    }
    out[c] = static_cast<float>(n > 0 ? sum / n : 0.0);
  }
}

// The inputs as the float kernels can take them: NaN counts as 0 and a
// magnitude beyond 10³⁰ as 10³⁰ (a float holds 3.4·10³⁸ at most).
double usable(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -1e30, 1e30); }

}  // namespace

void motionBlurPixel(const Image& image, double x, double y, double sampleCount, double start, double blur,
                     float out[3]) {
  blurPixel([&image](int memoryRow) { return image.row(memoryRow); }, image.width(), image.height(), x, y,
            sampleCount, start, blur, out);
}

MotionBlurBands::MotionBlurBands(const VortanaS& filter, int width, int height)
    : width_(width),
      height_(height),
      falloff_(usable(filter.inputFalloff)),
      blur_(usable(filter.inputBlur)),
      samples_(usable(filter.inputSamples)) {
  // The farthest sample: channel factor 2, then N − 1 steps of 1 / samples
  // (the 4-sample ladder's last rung is 2.75); the velocity is at most
  // |blur| long. Two rows more: the bilinear read's second row, and the
  // float rounding of the position.
  const double whole = std::floor(samples_);
  const double steps = whole >= 1.0 ? (std::min(whole, 1e6) - 1.0) / std::abs(samples_) : 0.0;
  const double rows = std::ceil(std::abs(blur_) * (2.0 + steps)) + 2.0;
  reach_ = rows < static_cast<double>(height) ? static_cast<int>(rows) : std::max(height, 0);
  if (samples_ == 4 && width >= 2)
    tables_ = std::make_unique<motionblur::LadderTables>(width, static_cast<float>(falloff_),
                                                         static_cast<float>(blur_));
}

MotionBlurBands::~MotionBlurBands() = default;

void MotionBlurBands::run(const std::uint8_t* window, int windowFirst, int windowRows, std::uint8_t* out, int first,
                          int count, const std::function<void(std::uint8_t*, int)>& eachRow) const {
  const int w = width_, h = height_;
  if (tables_) {
    motionblur::blurWithLadder(*tables_, window, windowFirst, windowRows, w, h, static_cast<float>(falloff_),
                               static_cast<float>(blur_), out, first, count, eachRow);
    return;
  }
  // Other sample counts: the kernel as written, pixel by pixel.
  const std::size_t stride = 4 * static_cast<std::size_t>(w);
  const auto rowAt = [&](int memoryRow) { return window + stride * static_cast<std::size_t>(memoryRow - windowFirst); };
#pragma omp parallel for schedule(dynamic, 8)
  for (int row = first; row < first + count; ++row) {
    std::uint8_t* dst = out + stride * static_cast<std::size_t>(row - first);
    for (int col = 0; col < w; ++col) {
      float rgb[3];
      blurPixel(rowAt, w, h, col + 0.5, h - row - 0.5, samples_, falloff_, blur_, rgb);
      motionblur::storePixel(dst + 4 * col, rgb);
    }
    if (eachRow) eachRow(dst, row);
  }
}

Image VortanaS::outputImage() const { return outputImage(nullptr); }

Image VortanaS::outputImage(const std::function<void(std::uint8_t*, int)>& eachRow) const {
  if (inputImage == nullptr || inputImage->empty()) return {};
  const Image& in = *inputImage;
  Image out(in.width(), in.height(), in.scale());
  const MotionBlurBands bands(*this, in.width(), in.height());
  bands.run(in.data(), 0, in.height(), out.data(), 0, in.height(), eachRow);
  return out;
}

}  // namespace vortana
