#include "engine/Grain.h"

#include "platform/graphics/PixelVector.h"

#include <algorithm>
#include <cmath>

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

void overlayNoiseRows(std::uint8_t* rows, int width, int firstRow, int count, double strength) {
  const int w = width;
  if (w <= 0 || count <= 0) return;
  const std::uint64_t bytesPerRow = 4 * static_cast<std::uint64_t>(w);
  float scaled[256];
  for (int u = 0; u < 256; ++u) scaled[u] = static_cast<float>(std::floor(u * strength));
#pragma omp parallel for schedule(static)
  for (int r = 0; r < count; ++r) {
    std::uint8_t* px = rows + bytesPerRow * static_cast<std::uint64_t>(r);
    const std::uint64_t rowStart = static_cast<std::uint64_t>(firstRow + r) * bytesPerRow;
    // A pixel's four bytes start at a multiple of 4, so they lie within one
    // mixed 64-bit word: one mix per pixel instead of one per byte.
    for (int x = 0; x < w; ++x, px += 4) {
      const std::uint64_t i = rowStart + 4 * static_cast<std::uint64_t>(x);
      const std::uint64_t word = mix((i >> 3) ^ (kSeed << 56)) >> (8 * (i & 7));
      // Source-over overlay on an opaque backdrop, premultiplied source, in
      // 0..255 units: co = cb·(1 − αs) + term, term = 2·cb·cs when
      // 2·cb ≤ 1, else αs − 2·(1 − cb)·(αs − cs).
      const float as = scaled[word & 0xFF] * (1.0f / 255.0f);
      const Float4 cs = {scaled[(word >> 8) & 0xFF], scaled[(word >> 16) & 0xFF], scaled[(word >> 24) & 0xFF], 0};
      const Float4 cb = loadPixel(px);
      const Float4 low = 2.0f * cb * cs * (1.0f / 255.0f);
      const Float4 high = 255.0f * as - 2.0f * (255.0f - cb) * (255.0f * as - cs) * (1.0f / 255.0f);
      const Float4 half = {127.5f, 127.5f, 127.5f, 127.5f};
      Float4 out = cb * (1.0f - as) + (cb <= half ? low : high);
      out[3] = 255.0f;
      storePixel(px, out);
    }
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
