#include "engine/Grain.h"

#include "platform/foundation/VectorKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vortana {
namespace {

constexpr std::uint64_t kSeed = 124;

// SplitMix64's finaliser: a bijective mix whose output bytes are uniform.
inline std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The generator's byte at a given index of the layer's buffer: eight bytes
// come from one mix of (index / 8, seed).
inline std::uint8_t noiseByte(std::uint64_t index) {
  const std::uint64_t word = mix((index >> 3) ^ (kSeed << 56));
  return static_cast<std::uint8_t>(word >> (8 * (index & 7)));
}

}  // namespace

Image createNoiseImage(double width, double height, double strength) {
  const int w = static_cast<int>(std::floor(width));
  const int h = static_cast<int>(std::floor(height));
  if (w <= 0 || h <= 0) return {};
  const auto bytesPerRow = static_cast<std::uint64_t>(std::floor(4.0 * width));
  Image layer(w, h);
  // ⌊u × strength⌋ for every u, once.
  std::uint8_t scaled[256];
  for (int u = 0; u < 256; ++u) scaled[u] = static_cast<std::uint8_t>(std::floor(u * strength));
#pragma omp parallel for schedule(static)
  for (int y = 0; y < h; ++y) {
    std::uint8_t* dst = layer.row(y);
    const std::uint64_t rowStart = static_cast<std::uint64_t>(y) * bytesPerRow;
    for (int x = 0; x < w; ++x) {
      const std::uint64_t i = rowStart + 4 * static_cast<std::uint64_t>(x);
      // Memory order of the layer is A, R, G, B; ours is R, G, B, A.
      dst[4 * x + 3] = scaled[noiseByte(i)];
      dst[4 * x + 0] = scaled[noiseByte(i + 1)];
      dst[4 * x + 1] = scaled[noiseByte(i + 2)];
      dst[4 * x + 2] = scaled[noiseByte(i + 3)];
    }
  }
  return layer;
}

void overlayNoiseInPlace(Image& picture, double strength) {
  overlayNoiseRows(picture.data(), picture.width(), 0, picture.height(), strength);
}

namespace {

// A row's noise as the overlay uses it: for each colour byte the slope
// 2·cs − αs of its pixel (cs the byte's noise colour, αs the pixel's noise
// alpha, both ⌊u × strength⌋), 0 for alpha. A pixel's four noise bytes
// start at a multiple of 4, so they lie within one mixed 64-bit word: one
// mix serves two pixels.
void noiseSlopes(std::int16_t* slope, std::uint64_t rowStart, int width, const std::int16_t* scaled) {
  std::uint64_t i = rowStart;
  int x = 0;
  while (x < width) {
    const std::uint64_t word = mix((i >> 3) ^ (kSeed << 56));
    // The row may start at either half of a word.
    for (int half = (i & 7) == 0 ? 0 : 1; half < 2 && x < width; ++half, ++x, i += 4) {
      const std::uint64_t bits = word >> (32 * half);
      const std::int16_t as = scaled[bits & 0xFF];
      std::int16_t* out = slope + 4 * static_cast<std::size_t>(x);
      out[0] = static_cast<std::int16_t>(2 * scaled[(bits >> 8) & 0xFF] - as);
      out[1] = static_cast<std::int16_t>(2 * scaled[(bits >> 16) & 0xFF] - as);
      out[2] = static_cast<std::int16_t>(2 * scaled[(bits >> 24) & 0xFF] - as);
      out[3] = 0;
    }
  }
}

// Source-over overlay on an opaque backdrop cb with a premultiplied source
// (αs, cs), in 0 … 255 units: co = cb·(1 − αs/255) + term, term = 2·cb·cs/255
// when cb ≤ 127.5, else αs − 2·(255 − cb)·(αs − cs)/255. Both cases come to
// 255·co = 255·cb + m·(2·cs − αs) with m = min(cb, 255 − cb), exact in
// integers. 255 being odd, co is never halfway between two levels, so its
// rounding here is the byte the same formula gives in floating point (whose
// error is far below the 1/510 that keeps co from a half). A loop over
// bytes the compiler vectorises; alpha is set afterwards.
VORTANA_X86_V3_CLONES void overlaySlopes(std::uint8_t* __restrict px, const std::int16_t* __restrict slope, int n) {
  // m·slope lies within ±255·128; the offset 128·255 + 127 makes the sum to
  // divide positive and rounds to nearest.
  constexpr int kOffset = 128 * 255 + 127;
  for (int k = 0; k < n; ++k) {
    const int cb = px[k];
    const int m = std::min(cb, 255 - cb);
    const auto sum = static_cast<unsigned>(m * slope[k] + kOffset);
    px[k] = static_cast<std::uint8_t>(cb + static_cast<int>(sum / 255u) - 128);
  }
}

}  // namespace

void overlayNoiseRows(std::uint8_t* rows, int width, int firstRow, int count, double strength) {
  const int w = width;
  if (w <= 0 || count <= 0) return;
  const std::uint64_t bytesPerRow = 4 * static_cast<std::uint64_t>(w);
  std::int16_t scaled[256];
  for (int u = 0; u < 256; ++u)
    scaled[u] = static_cast<std::int16_t>(std::clamp(std::floor(u * strength), 0.0, 255.0));
#pragma omp parallel for schedule(static)
  for (int r = 0; r < count; ++r) {
    thread_local std::vector<std::int16_t> slope;
    slope.resize(4 * static_cast<std::size_t>(w));
    std::uint8_t* px = rows + bytesPerRow * static_cast<std::uint64_t>(r);
    noiseSlopes(slope.data(), static_cast<std::uint64_t>(firstRow + r) * bytesPerRow, w, scaled);
    overlaySlopes(px, slope.data(), 4 * w);
    for (int x = 0; x < w; ++x) px[4 * x + 3] = 255;
  }
}

std::array<std::uint8_t, 256> grainMeanTone(double strength) {
  // The overlay is linear in the noise's alpha and colour, so its mean is
  // the overlay of their means; both are ⌊u × strength⌋ for a uniform byte u.
  double mean = 0;
  for (int u = 0; u < 256; ++u) mean += std::floor(u * strength);
  mean /= 256.0;
  const double as = mean / 255.0, cs = mean;
  std::array<std::uint8_t, 256> tone{};
  for (int v = 0; v < 256; ++v) {
    const double cb = v;
    const double term = cb <= 127.5 ? 2.0 * cb * cs / 255.0
                                    : 255.0 * as - 2.0 * (255.0 - cb) * (255.0 * as - cs) / 255.0;
    tone[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(
        std::clamp(std::lround(cb * (1.0 - as) + term), 0L, 255L));
  }
  return tone;
}

std::shared_ptr<const Image> GrainCache::layer(double width, double height, double strength) {
  const std::lock_guard lock(mutex_);
  auto& slot = layers_[{width, height, strength}];
  if (!slot) slot = std::make_shared<const Image>(createNoiseImage(width, height, strength));
  return slot;
}

}  // namespace vortana
