#include "engine/Grain.h"

#include "platform/foundation/VectorKernels.h"
#include "platform/graphics/Canvas.h"

#if VORTANA_X86_KERNELS
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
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

// ⌊u × strength⌋ for every u, once: the noise's bytes as the layer holds
// them.
using ScaledBytes = std::array<std::uint8_t, 256>;
ScaledBytes scaledBytes(double strength) {
  ScaledBytes scaled{};
  for (int u = 0; u < 256; ++u)
    scaled[static_cast<std::size_t>(u)] = static_cast<std::uint8_t>(std::clamp(std::floor(u * strength), 0.0, 255.0));
  return scaled;
}

// Row `row` of the layer ⌊width⌋ pixels wide whose rows are ⌊4·width⌋
// bytes of the generator's sequence, scaled.
void layerRow(std::uint8_t* dst, double width, int row, const ScaledBytes& scaled) {
  const int w = static_cast<int>(std::floor(width));
  const auto bytesPerRow = static_cast<std::uint64_t>(std::floor(4.0 * width));
  const std::uint64_t rowStart = static_cast<std::uint64_t>(row) * bytesPerRow;
  // Eight bytes come from one mix: it is kept while the bytes stay in it.
  std::uint64_t held = ~std::uint64_t{0}, word = 0;
  const auto byteAt = [&](std::uint64_t i) {
    if ((i >> 3) != held) {
      held = i >> 3;
      word = mix(held ^ (kSeed << 56));
    }
    return scaled[static_cast<std::uint8_t>(word >> (8 * (i & 7)))];
  };
  for (int x = 0; x < w; ++x) {
    const std::uint64_t i = rowStart + 4 * static_cast<std::uint64_t>(x);
    // Memory order of the layer is A, R, G, B; ours is R, G, B, A.
    dst[4 * x + 3] = byteAt(i);
    dst[4 * x + 0] = byteAt(i + 1);
    dst[4 * x + 1] = byteAt(i + 2);
    dst[4 * x + 2] = byteAt(i + 3);
  }
}

}  // namespace

Image createNoiseImage(double width, double height, double strength) {
  const int w = static_cast<int>(std::floor(width));
  const int h = static_cast<int>(std::floor(height));
  if (w <= 0 || h <= 0) return {};
  Image layer(w, h);
  const auto scaled = scaledBytes(strength);
#pragma omp parallel for schedule(static)
  for (int y = 0; y < h; ++y) layerRow(layer.row(y), width, y, scaled);
  return layer;
}

void noiseLayerRow(std::uint8_t* out, double width, int row, double strength) {
  if (width < 1 || row < 0) return;
  layerRow(out, width, row, scaledBytes(strength));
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
void noiseSlopes(std::int16_t* slope, std::uint64_t rowStart, int width, const ScaledBytes& scaled) {
  std::uint64_t i = rowStart;
  int x = 0;
  while (x < width) {
    const std::uint64_t word = mix((i >> 3) ^ (kSeed << 56));
    // The row may start at either half of a word.
    for (int half = (i & 7) == 0 ? 0 : 1; half < 2 && x < width; ++half, ++x, i += 4) {
      const std::uint64_t bits = word >> (32 * half);
      const int as = scaled[bits & 0xFF];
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

// Pixels [from, to) of a row whose first pixel's noise starts at byte
// `rowStart`, one by one.
void overlayNoisePixels(std::uint8_t* row, std::uint64_t rowStart, int from, int to, const ScaledBytes& scaled) {
  if (from >= to) return;
  thread_local std::vector<std::int16_t> slope;
  slope.resize(4 * static_cast<std::size_t>(to - from));
  std::uint8_t* px = row + 4 * static_cast<std::size_t>(from);
  noiseSlopes(slope.data(), rowStart + 4 * static_cast<std::uint64_t>(from), to - from, scaled);
  overlaySlopes(px, slope.data(), 4 * (to - from));
  for (int x = 0; x < to - from; ++x) px[4 * x + 3] = 255;
}

#if VORTANA_X86_KERNELS

// The multiplier M with ⌊u·M / 65536⌋ = scaled[u] for every byte u, when
// there is one and the scaled values stay within 0 … 127 (then the vector
// kernel's products fit 16 bits); 0 otherwise.
std::uint16_t vectorMultiplier(const ScaledBytes& scaled, double strength) {
  if (scaled[255] > 127) return 0;
  const auto nearest = static_cast<long>(std::floor(strength * 65536.0));
  for (long m = std::max(nearest - 2, 1L); m <= std::min(nearest + 3, 65535L); ++m) {
    bool fits = true;
    for (long u = 0; u < 256 && fits; ++u) fits = (u * m) >> 16 == scaled[u];
    if (fits) return static_cast<std::uint16_t>(m);
  }
  return 0;
}

// The low 64 bits of a × b in each 64-bit lane, from 32-bit products.
__attribute__((target("arch=x86-64-v3"))) inline __m256i times64(__m256i a, __m256i b) {
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), b),
                                         _mm256_mul_epu32(a, _mm256_srli_epi64(b, 32)));
  return _mm256_add_epi64(_mm256_mul_epu32(a, b), _mm256_slli_epi64(cross, 32));
}

// mix() in four lanes.
__attribute__((target("arch=x86-64-v3"))) inline __m256i mixLanes(__m256i x) {
  x = _mm256_add_epi64(x, _mm256_set1_epi64x(static_cast<long long>(0x9E3779B97F4A7C15ull)));
  x = times64(_mm256_xor_si256(x, _mm256_srli_epi64(x, 30)),
              _mm256_set1_epi64x(static_cast<long long>(0xBF58476D1CE4E5B9ull)));
  x = times64(_mm256_xor_si256(x, _mm256_srli_epi64(x, 27)),
              _mm256_set1_epi64x(static_cast<long long>(0x94D049BB133111EBull)));
  return _mm256_xor_si256(x, _mm256_srli_epi64(x, 31));
}

// The overlay of four pixels (16-bit lanes, R G B A) under their four
// noise dwords (16-bit lanes, α R G B), as overlaySlopes works it out.
__attribute__((target("arch=x86-64-v3"))) inline __m256i overlayLanes(__m256i cb, __m256i noise, __m256i multiplier) {
  const __m256i colourOrder = _mm256_setr_epi8(2, 3, 4, 5, 6, 7, -128, -128, 10, 11, 12, 13, 14, 15, -128, -128, 2, 3,
                                               4, 5, 6, 7, -128, -128, 10, 11, 12, 13, 14, 15, -128, -128);
  const __m256i alphaOrder = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, -128, -128, 8, 9, 8, 9, 8, 9, -128, -128, 0, 1, 0, 1, 0,
                                              1, -128, -128, 8, 9, 8, 9, 8, 9, -128, -128);
  const __m256i scaled = _mm256_mulhi_epu16(noise, multiplier);
  const __m256i slope = _mm256_sub_epi16(_mm256_slli_epi16(_mm256_shuffle_epi8(scaled, colourOrder), 1),
                                         _mm256_shuffle_epi8(scaled, alphaOrder));  // 0 for alpha
  const __m256i m = _mm256_min_epu16(cb, _mm256_sub_epi16(_mm256_set1_epi16(255), cb));
  // m·slope lies within −127·127 … 127·254; with 64·255 + 127 added it is
  // positive, and ⌊x / 255⌋ = (x + 1 + ⌊x / 256⌋) / 256 below 65535.
  const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(m, slope), _mm256_set1_epi16(64 * 255 + 127));
  const __m256i q = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
  return _mm256_sub_epi16(_mm256_add_epi16(cb, q), _mm256_set1_epi16(64));
}

// `count` pixels (a multiple of 8) whose noise starts at word `word`, eight
// at a time: the same bytes as the scalar path.
__attribute__((target("arch=x86-64-v3"))) void overlayNoiseAvx2(std::uint8_t* px, std::uint64_t word, int count,
                                                                std::uint16_t multiplier) {
  const __m256i step = _mm256_setr_epi64x(0, 1, 2, 3);
  const __m256i seed = _mm256_set1_epi64x(static_cast<long long>(kSeed << 56));
  const __m256i times = _mm256_set1_epi16(static_cast<short>(multiplier));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (int x = 0; x < count; x += 8, word += 4) {
    const __m256i noise = mixLanes(
        _mm256_xor_si256(_mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(word)), step), seed));
    auto* at = reinterpret_cast<__m256i*>(px + 4 * static_cast<std::size_t>(x));
    const __m256i pixels = _mm256_loadu_si256(at);
    const __m256i low = overlayLanes(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(pixels)),
                                     _mm256_cvtepu8_epi16(_mm256_castsi256_si128(noise)), times);
    const __m256i high = overlayLanes(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(pixels, 1)),
                                      _mm256_cvtepu8_epi16(_mm256_extracti128_si256(noise, 1)), times);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(at, _mm256_or_si256(packed, opaque));
  }
}

#endif

}  // namespace

void overlayNoiseRows(std::uint8_t* rows, int width, int firstRow, int count, double strength) {
  const int w = width;
  if (w <= 0 || count <= 0) return;
  const std::uint64_t bytesPerRow = 4 * static_cast<std::uint64_t>(w);
  const ScaledBytes scaled = scaledBytes(strength);
#if VORTANA_X86_KERNELS
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  const std::uint16_t multiplier = avx2 ? vectorMultiplier(scaled, strength) : 0;
#endif
#pragma omp parallel for schedule(static)
  for (int r = 0; r < count; ++r) {
    std::uint8_t* px = rows + bytesPerRow * static_cast<std::uint64_t>(r);
    const std::uint64_t rowStart = static_cast<std::uint64_t>(firstRow + r) * bytesPerRow;
#if VORTANA_X86_KERNELS
    if (multiplier != 0) {
      // A row starting in the middle of a word takes its first pixel alone.
      const int lead = (rowStart & 7) == 0 ? 0 : 1;
      const int vectorPixels = (w - lead) / 8 * 8;
      overlayNoisePixels(px, rowStart, 0, lead, scaled);
      overlayNoiseAvx2(px + 4 * lead, (rowStart + 4 * static_cast<std::uint64_t>(lead)) >> 3, vectorPixels, multiplier);
      overlayNoisePixels(px, rowStart, lead + vectorPixels, w, scaled);
      continue;
    }
#endif
    overlayNoisePixels(px, rowStart, 0, w, scaled);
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

Image overlayStretchedNoise(Image band, int fullHeight, int firstRow, double strength) {
  if (band.empty()) return band;
  constexpr int kLayerWidth = 3024, kLayerHeight = 4032;
  band.setScale(1.0);
  Canvas canvas(std::move(band), Canvas::Kind::Opaque, fullHeight, firstRow);
  const Rect whole{0, 0, static_cast<double>(canvas.width()), static_cast<double>(canvas.height())};
  // Only the layer rows the band reads, made here.
  const std::vector<int> read = canvas.imageRowsRead(kLayerHeight, whole);
  const std::size_t stride = 4 * static_cast<std::size_t>(kLayerWidth);
  std::vector<std::uint8_t> made(read.size() * stride);
  std::vector<const std::uint8_t*> rows(kLayerHeight, nullptr);
  const auto scaled = scaledBytes(strength);
#pragma omp parallel for schedule(static)
  for (std::size_t k = 0; k < read.size(); ++k) {
    layerRow(made.data() + k * stride, kLayerWidth, read[k], scaled);
    rows[static_cast<std::size_t>(read[k])] = made.data() + k * stride;
  }
  canvas.setBlendMode(BlendMode::Overlay);
  canvas.drawImage(
      ImageRows{kLayerWidth, kLayerHeight, [&rows](int row) { return rows[static_cast<std::size_t>(row)]; }}, whole);
  return canvas.takeImage();
}

void overlayStretchedNoiseRows(std::uint8_t* rows, int width, int fullHeight, int firstRow, int count,
                               double strength) {
  // A few hundred rows at a time: the layer rows made stay a few megabytes.
  constexpr int kChunk = 256;
  const std::size_t stride = 4 * static_cast<std::size_t>(width);
  for (int done = 0; done < count; done += kChunk) {
    const int n = std::min(kChunk, count - done);
    Image band(width, n);
    std::uint8_t* at = rows + stride * static_cast<std::size_t>(done);
    std::memcpy(band.data(), at, band.byteCount());
    band = overlayStretchedNoise(std::move(band), fullHeight, firstRow + done, strength);
    std::memcpy(at, band.data(), band.byteCount());
  }
}

}  // namespace vortana
