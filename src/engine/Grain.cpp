#include "engine/Grain.h"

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

std::shared_ptr<const Image> GrainCache::layer(double width, double height, double strength) {
  const std::lock_guard lock(mutex_);
  auto& slot = layers_[{width, height, strength}];
  if (!slot) slot = std::make_shared<const Image>(createNoiseImage(width, height, strength));
  return slot;
}

}  // namespace vortana
