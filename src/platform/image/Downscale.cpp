/*
 * Shrinks pictures by separable resampling: a weight table is built once per axis (Lanczos-3
 * widened by the reduction, or area coverage), a pass across fills a float buffer of input rows by
 * output columns, and a pass down reads that buffer to make the output rows. Each pass runs its
 * rows in parallel with OpenMP; the buffer is written wholly by the first loop before the second
 * reads it. The 8-bit path works on premultiplied bytes and clamps colour to alpha. The 16-bit
 * path premultiplies its straight samples as it reads them and divides alpha out at the end.
 */
#include "platform/image/Downscale.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vortana {
namespace {

// The kernel sinc(x)·sinc(x/3), written as one fraction; at 0 it would be 0/0, so its limit 1 is
// returned, and it is zero from 3 on.
double lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// For each output position along one axis: the first input position it
// reads and the normalised weights of the inputs from there.
struct Taps {
  // Entries are per output position; `first` may be clipped to 0 at the left edge, with `count`
  // shortened to match.
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // `width` a position
  // The stride of `weights` per output position, an upper bound on any `count`.
  int width = 0;
};

Taps taps(int from, int to) {
  Taps t;
  const double scale = static_cast<double>(from) / to;  // ≥ 1: only reductions come here
  const double support = 3.0 * scale;
  // Example: 4000 to 1000 gives scale 4, support 12 and width 25. Output 100 centres at 401.5 and
  // reads inputs 390…413 (24 taps); output 0 centres at 1.5 and reads only 0…13.
  t.width = static_cast<int>(std::ceil(2 * support)) + 1;
  t.first.resize(static_cast<std::size_t>(to));
  t.count.resize(static_cast<std::size_t>(to));
  t.weights.assign(static_cast<std::size_t>(to) * t.width, 0.0f);
  for (int o = 0; o < to; ++o) {
    const double centre = (o + 0.5) * scale - 0.5;
    // The +1 and −1 keep only inputs strictly inside the support, where the kernel is nonzero, so
    // the count never passes `width`.
    const int lo = std::max(0, static_cast<int>(std::floor(centre - support)) + 1);
    const int hi = std::min(from - 1, static_cast<int>(std::ceil(centre + support)) - 1);
    double sum = 0;
    std::vector<double> w;
    for (int i = lo; i <= hi; ++i) {
      w.push_back(lanczos3((i - centre) / scale));
      sum += w.back();
    }
    t.first[static_cast<std::size_t>(o)] = lo;
    t.count[static_cast<std::size_t>(o)] = static_cast<int>(w.size());
    for (std::size_t k = 0; k < w.size(); ++k)
      t.weights[static_cast<std::size_t>(o) * t.width + k] = static_cast<float>(w[k] / sum);
  }
  return t;
}

// Area weights: output position o covers the input span [o·scale,
// (o + 1)·scale), and each input pixel counts by how much of it lies there.
Taps areaTaps(int from, int to) {
  Taps t;
  const double scale = static_cast<double>(from) / to;  // ≥ 1
  // The +1 allows for a span that starts partway into a pixel and so touches ceil(scale)+1 pixels.
  t.width = static_cast<int>(std::ceil(scale)) + 1;
  t.first.resize(static_cast<std::size_t>(to));
  t.count.resize(static_cast<std::size_t>(to));
  t.weights.assign(static_cast<std::size_t>(to) * t.width, 0.0f);
  for (int o = 0; o < to; ++o) {
    const double start = o * scale, end = (o + 1) * scale;
    const int lo = static_cast<int>(std::floor(start));
    const int hi = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
    t.first[static_cast<std::size_t>(o)] = lo;
    t.count[static_cast<std::size_t>(o)] = hi - lo + 1;
    for (int i = lo; i <= hi; ++i) {
      // Example: 10 to 4 gives scale 2.5; output 1 spans [2.5, 5.0) and weights inputs 2, 3 and 4
      // by 0.5, 1 and 1 over 2.5, that is 0.2, 0.4 and 0.4.
      const double cover = std::min<double>(end, i + 1) - std::max<double>(start, i);
      t.weights[static_cast<std::size_t>(o) * t.width + (i - lo)] = static_cast<float>(cover / scale);
    }
  }
  return t;
}

// Lanczos lobes can sum below 0 or above 255, so the rounded value is clamped.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// One pixel of the downward pass: column x of the across pass (`middle`,
// outW pixels a row) weighted over the rows that output row y covers.
void sumDown(const std::vector<float>& middle, int outW, const Taps& down, int y, int x, float acc[4]) {
  const float* weight = down.weights.data() + static_cast<std::size_t>(y) * down.width;
  const int first = down.first[static_cast<std::size_t>(y)];
  for (int c = 0; c < 4; ++c) acc[c] = 0;
  for (int k = 0; k < down.count[static_cast<std::size_t>(y)]; ++k) {
    // `middle` is indexed by input row and output column.
    const float* in = middle.data() + (static_cast<std::size_t>(first + k) * outW + x) * 4;
    for (int c = 0; c < 4; ++c) acc[c] += weight[k] * in[c];
  }
}

// Declared here so the public functions above its definition can call it.
Image resample(const Image& picture, int outW, int outH, const Taps& across, const Taps& down);

}  // namespace

Image downscaleToFit(Image picture, int longestSide) {
  const int w = picture.width();
  const int h = picture.height();
  if (longestSide < 1 || std::max(w, h) <= longestSide) return picture;
  // Example: 4000×3000 to 1000 gives factor 0.25 and 1000×750. A long strip such as 10000×3 would
  // round its height to 0, which the max raises to 1.
  const double factor = static_cast<double>(longestSide) / std::max(w, h);
  const int outW = std::max(1, static_cast<int>(std::lround(w * factor)));
  const int outH = std::max(1, static_cast<int>(std::lround(h * factor)));
  return resample(picture, outW, outH, taps(w, outW), taps(h, outH));
}

WideImage downscaleToFit(WideImage picture, int longestSide) {
  const int w = picture.width();
  const int h = picture.height();
  if (longestSide < 1 || std::max(w, h) <= longestSide) return picture;
  const double factor = static_cast<double>(longestSide) / std::max(w, h);
  const int outW = std::max(1, static_cast<int>(std::lround(w * factor)));
  const int outH = std::max(1, static_cast<int>(std::lround(h * factor)));
  const Taps across = taps(w, outW), down = taps(h, outH);
  // Across, premultiplying as the samples are read; then down, dividing
  // the alpha out again.
  std::vector<float> middle(static_cast<std::size_t>(h) * outW * 4);
#pragma omp parallel for schedule(static)
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* row = picture.row(y);
    float* out = middle.data() + static_cast<std::size_t>(y) * outW * 4;
    for (int x = 0; x < outW; ++x) {
      const float* weight = across.weights.data() + static_cast<std::size_t>(x) * across.width;
      const std::uint16_t* in = row + 4 * across.first[static_cast<std::size_t>(x)];
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < across.count[static_cast<std::size_t>(x)]; ++k) {
        // Alpha becomes a fraction for weighting colour; acc[3] stays in 0…65535 units.
        const float a = in[4 * k + 3] / 65535.0f;
        for (int c = 0; c < 3; ++c) acc[c] += weight[k] * in[4 * k + c] * a;
        acc[3] += weight[k] * in[4 * k + 3];
      }
      for (int c = 0; c < 4; ++c) out[4 * x + c] = acc[c];
    }
  }
  WideImage result(outW, outH, picture.orientation());
  const auto toSample = [](float v) { return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L)); };
#pragma omp parallel for schedule(static)
  for (int y = 0; y < outH; ++y) {
    std::uint16_t* out = result.row(y);
    for (int x = 0; x < outW; ++x) {
      float acc[4];
      sumDown(middle, outW, down, y, x, acc);
      const std::uint16_t alpha = toSample(acc[3]);
      out[4 * x + 3] = alpha;
      for (int c = 0; c < 3; ++c)
        out[4 * x + c] = alpha == 0 ? 0 : std::min<std::uint16_t>(toSample(acc[c] * 65535.0f / acc[3]), 65535);
    }
  }
  return result;
}

Image downscaleArea(const Image& picture, int width, int height) {
  // An empty picture or a non-positive size gives an empty Image.
  if (picture.empty() || width < 1 || height < 1) return {};
  // Capped at the picture's size, since areaTaps needs a scale of at least 1.
  width = std::min(width, picture.width());
  height = std::min(height, picture.height());
  return resample(picture, width, height, areaTaps(picture.width(), width), areaTaps(picture.height(), height));
}

namespace {

Image resample(const Image& picture, int outW, int outH, const Taps& across, const Taps& down) {
  const int h = picture.height();

  // Across first, into floats (rows of the input × columns of the output),
  // then down; a premultiplied picture's alpha bounds its colours, so the
  // result is clamped to alpha as well as to 0…255.
  std::vector<float> middle(static_cast<std::size_t>(h) * outW * 4);
#pragma omp parallel for schedule(static)
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = picture.row(y);
    float* out = middle.data() + static_cast<std::size_t>(y) * outW * 4;
    for (int x = 0; x < outW; ++x) {
      const float* weight = across.weights.data() + static_cast<std::size_t>(x) * across.width;
      const std::uint8_t* in = row + 4 * across.first[static_cast<std::size_t>(x)];
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < across.count[static_cast<std::size_t>(x)]; ++k)
        for (int c = 0; c < 4; ++c) acc[c] += weight[k] * in[4 * k + c];
      for (int c = 0; c < 4; ++c) out[4 * x + c] = acc[c];
    }
  }
  // The input picture's scale and orientation tag are carried to the result.
  Image result(outW, outH, picture.scale(), picture.orientation());
#pragma omp parallel for schedule(static)
  for (int y = 0; y < outH; ++y) {
    std::uint8_t* out = result.row(y);
    for (int x = 0; x < outW; ++x) {
      float acc[4];
      sumDown(middle, outW, down, y, x, acc);
      const std::uint8_t alpha = toByte(acc[3]);
      out[4 * x + 3] = alpha;
      // Clamping colour to alpha restores the premultiplied rule that Lanczos overshoot can break.
      for (int c = 0; c < 3; ++c) out[4 * x + c] = std::min(toByte(acc[c]), alpha);
    }
  }
  return result;
}

}  // namespace

}  // namespace vortana
