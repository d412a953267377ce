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

namespace {

// The blur of one row segment [first, last) in the region where the
// strength is below 1 and the falloff is 0. There V = 2·blur·(u, t), so the
// sample at factor f lies at
//   x − 2·blur·f·(x / w − 0.5)  and  y − 2·blur·f·(y / h − 0.5):
// its column depends on the column alone and its row on the row alone. Each
// factor's two source rows are blended once for the whole segment, after
// which every pixel needs only a horizontal interpolation per factor.
struct LinearRegion {
  int rungs = 0;
  int n = 0;
  std::vector<double> factors;                 // per rung
  std::vector<std::vector<int>> x0, x1;        // per rung, per column
  std::vector<std::vector<float>> wx;          // per rung, per column
};

LinearRegion linearRegion(int w, int n, double blur) {
  LinearRegion region;
  region.n = n;
  region.rungs = 2 * n;
  for (int j = 0; j < region.rungs; ++j) {
    const double f = 1.0 + static_cast<double>(j) / n;
    region.factors.push_back(f);
    std::vector<int> lower(static_cast<std::size_t>(w)), upper(static_cast<std::size_t>(w));
    std::vector<float> weight(static_cast<std::size_t>(w));
    for (int col = 0; col < w; ++col) {
      const double x = col + 0.5;
      const auto px = static_cast<float>(x - 2.0 * blur * f * (x / w - 0.5));
      const float fx = px - 0.5f;
      const float fl = std::floor(fx);
      const int ix = static_cast<int>(fl);
      lower[col] = std::clamp(ix, 0, w - 1);
      upper[col] = std::clamp(ix + 1, 0, w - 1);
      weight[col] = fx - fl;
    }
    region.x0.push_back(std::move(lower));
    region.x1.push_back(std::move(upper));
    region.wx.push_back(std::move(weight));
  }
  return region;
}

inline void storePixel(std::uint8_t* dst, float r, float g, float b) {
  dst[0] = static_cast<std::uint8_t>(std::clamp(r + 0.5f, 0.0f, 255.0f));
  dst[1] = static_cast<std::uint8_t>(std::clamp(g + 0.5f, 0.0f, 255.0f));
  dst[2] = static_cast<std::uint8_t>(std::clamp(b + 0.5f, 0.0f, 255.0f));
  dst[3] = 255;
}

}  // namespace

Image VortanaS::outputImage() const {
  if (inputImage == nullptr || inputImage->empty()) return {};
  const Image& in = *inputImage;
  const int w = in.width(), h = in.height();
  Image out(w, h, in.scale());
  const double sampleCount = inputSamples;
  const int n = static_cast<int>(std::floor(sampleCount));
  const double start = inputFalloff, blur = inputBlur;
  // With an even, whole number of samples the three channels' positions
  // fall on a shared ladder of factors 1 + j/n (1, 1.25, …, 2.75 for 4
  // samples): red uses rungs [0, n), green [n/2, 3n/2), blue [n, 2n), and
  // each rung is sampled once for all channels.
  const bool shared = n >= 2 && sampleCount == n && n % 2 == 0;
  const bool linear = shared && start == 0.0;
  const LinearRegion region = linear ? linearRegion(w, n, blur) : LinearRegion{};
  const float inverseN = 1.0f / static_cast<float>(n);

#pragma omp parallel
  {
    // Per thread: each rung's two source rows blended, for one output row.
    std::vector<std::vector<float>> blended(static_cast<std::size_t>(region.rungs),
                                            std::vector<float>(4 * static_cast<std::size_t>(w)));
#pragma omp for schedule(dynamic, 8)
    for (int row = 0; row < h; ++row) {
      std::uint8_t* dst = out.row(row);
      const double y = h - row - 0.5;
      const double t = y / h - 0.5;
      // Columns where d = 2·|(u, t)| < 1: strength below 1, V linear.
      int first = w, last = w;
      if (linear && 4 * t * t < 1.0) {
        const double half = std::sqrt(0.25 - t * t);  // |u| bound
        first = std::clamp(static_cast<int>(std::ceil((0.5 - half) * w - 0.5)), 0, w);
        last = std::clamp(static_cast<int>(std::floor((0.5 + half) * w - 0.5)) + 1, first, w);
        // The region boundary is where the strength formula changes; keep a
        // column margin so that every linear-path pixel truly has d < 1.
        first = std::min(first + 1, last);
        last = std::max(last - 1, first);
        for (int j = 0; j < region.rungs && first < last; ++j) {
          const double f = region.factors[j];
          const auto py = static_cast<float>(y - 2.0 * blur * f * t);
          const float fy = static_cast<float>(h) - py - 0.5f;
          const float fl = std::floor(fy);
          const int iy = static_cast<int>(fl);
          const float wy = fy - fl;
          const std::uint8_t* a = in.row(std::clamp(iy, 0, h - 1));
          const std::uint8_t* b = in.row(std::clamp(iy + 1, 0, h - 1));
          const int lo = region.x0[j][first], hi = region.x1[j][last - 1];
          float* v = blended[j].data();
          for (int k = 4 * lo; k < 4 * (hi + 1); ++k)
            v[k] = static_cast<float>(a[k]) + (static_cast<float>(b[k]) - static_cast<float>(a[k])) * wy;
        }
        for (int col = first; col < last; ++col) {
          Float4 sums[3] = {};
          for (int j = 0; j < region.rungs; ++j) {
            const float* v = blended[j].data();
            Float4 p0, p1;
            std::memcpy(&p0, v + 4 * region.x0[j][col], sizeof p0);
            std::memcpy(&p1, v + 4 * region.x1[j][col], sizeof p1);
            const Float4 sample = p0 + (p1 - p0) * region.wx[j][col];
            if (j < n) sums[0] += sample;
            if (j >= n / 2 && j < n + n / 2) sums[1] += sample;
            if (j >= n) sums[2] += sample;
          }
          storePixel(dst + 4 * col, sums[0][0] * inverseN, sums[1][1] * inverseN, sums[2][2] * inverseN);
        }
      }
      // Everything else (the corners, and all of it without the fast path).
      for (int col = 0; col < w; ++col) {
        if (col == first) col = last;
        if (col >= w) break;
        const double x = col + 0.5;
        float rgb[3];
        if (shared) {
          double vx = 0, vy = 0;
          velocity(x, y, w, h, start, blur, vx, vy);
          Float4 sums[3] = {};
          for (int j = 0; j < 2 * n; ++j) {
            const double f = 1.0 + static_cast<double>(j) / n;
            const Float4 s = sampleAt(in, static_cast<float>(x - vx * f), static_cast<float>(y - vy * f));
            if (j < n) sums[0] += s;
            if (j >= n / 2 && j < n + n / 2) sums[1] += s;
            if (j >= n) sums[2] += s;
          }
          rgb[0] = sums[0][0] * inverseN;
          rgb[1] = sums[1][1] * inverseN;
          rgb[2] = sums[2][2] * inverseN;
        } else {
          motionBlurPixel(in, x, y, sampleCount, start, blur, rgb);
        }
        storePixel(dst + 4 * col, rgb[0], rgb[1], rgb[2]);
      }
    }
  }
  return out;
}

}  // namespace vortana
