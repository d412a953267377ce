#include "platform/filters/ColorCube.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/foundation/VectorKernels.h"
#include "platform/graphics/PixelVector.h"

#if VORTANA_X86_KERNELS
#include <immintrin.h>
#endif

namespace vortana {
namespace {

// Fixed point of the prepared cube: 1.0 = 255 · 64, so that an output byte
// is (v + 32) >> 6 and values up to ±2.0 fit 16 bits.
constexpr float kFixedOne = 255.0f * 64.0f;
// Entries are kept within this magnitude (see the constructor).
constexpr float kLargestEntry = 1e30f;

// Per 8-bit input value and axis: the lower lattice index (already
// multiplied by the axis stride, in entries), the step to the upper one and
// the weight of the upper one. Built per application, so no pixel divides
// or floors.
struct AxisTable {
  std::array<std::uint32_t, 256> offset;
  std::array<std::uint32_t, 256> step;
  std::array<float, 256> weight;
  // The weight in Q15, repeated over the eight lanes the fast kernel uses.
  alignas(16) std::array<std::array<std::int16_t, 8>, 256> weightQ15;

  AxisTable(int n, std::uint32_t stride) {
    for (int v = 0; v < 256; ++v) {
      const double coordinate = v * (n - 1) / 255.0;
      const int lower = std::min(static_cast<int>(coordinate), n - 1);
      offset[v] = static_cast<std::uint32_t>(lower) * stride;
      step[v] = lower < n - 1 ? stride : 0;
      weight[v] = static_cast<float>(coordinate - lower);
      weightQ15[v].fill(static_cast<std::int16_t>(std::lround((coordinate - lower) * 32768.0)));
    }
  }
};

inline std::uint8_t toByte(float v) {
  v = v > 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f;  // NaN gives 0
  return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

void unpremultiply(const std::uint8_t* px, unsigned rgb[3]) {
  const unsigned a = px[3];
  for (int c = 0; c < 3; ++c) rgb[c] = straightLevel(px[c], a);
}

// Reference kernel in floats, used for pixels with alpha and on x86
// processors without SSSE3.
void mapPixelFloat(const float* cube, const AxisTable& red, const AxisTable& green, const AxisTable& blue,
                   std::uint8_t* px) {
  const unsigned a = px[3];
  if (a == 0) return;  // fully transparent stays (0, 0, 0, 0)
  unsigned rgb[3] = {px[0], px[1], px[2]};
  if (a != 255) unpremultiply(px, rgb);
  const unsigned r = rgb[0], g = rgb[1], b = rgb[2];
  const float* p000 = cube + 4 * (red.offset[r] + green.offset[g] + blue.offset[b]);
  const std::uint32_t sr = 4 * red.step[r], sg = 4 * green.step[g], sb = 4 * blue.step[b];
  const float wr = red.weight[r], wg = green.weight[g], wb = blue.weight[b];
  for (int c = 0; c < 3; ++c) {
    const auto lerp = [](float x, float y, float t) { return x + (y - x) * t; };
    const float c00 = lerp(p000[c], p000[sr + c], wr);
    const float c10 = lerp(p000[sg + c], p000[sg + sr + c], wr);
    const float c01 = lerp(p000[sb + c], p000[sb + sr + c], wr);
    const float c11 = lerp(p000[sb + sg + c], p000[sb + sg + sr + c], wr);
    const float v = lerp(lerp(c00, c10, wg), lerp(c01, c11, wg), wb) * (static_cast<float>(a) / 255.0f);
    px[c] = toByte(a == 255 ? v : std::min(v, static_cast<float>(a) / 255.0f));
  }
}

// Rows of `width` pixels held one after another, `in` to `out` (which may
// be the same rows).
void applyRowsFloat(const std::uint8_t* in, std::uint8_t* out, int width, int height, const float* cube,
                    const AxisTable& red, const AxisTable& green, const AxisTable& blue) {
  const std::size_t stride = 4 * static_cast<std::size_t>(width);
#pragma omp parallel for schedule(static)
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = in + stride * static_cast<std::size_t>(y);
    std::uint8_t* px = out + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x, px += 4, src += 4) {
      if (px != src) std::memcpy(px, src, 4);
      mapPixelFloat(cube, red, green, blue, px);
    }
  }
}

#if VORTANA_X86_KERNELS

// The fast kernel. One 16-byte load fetches two neighbouring entries along
// red (an entry is 4 × 16 bits), so the eight corners take four loads;
// interpolation runs in Q15 with rounding multiplies: along green, then
// blue, then red across the two halves. On the test machine (two cores) a
// 12-megapixel photo takes 19–22 ms here against 51 ms in the float kernel.
// One opaque pixel; the other pixels go through the float kernel.
__attribute__((target("ssse3"))) inline void mapOpaquePixelFixed(const std::uint8_t* src, std::uint8_t* px,
                                                                 const std::int16_t* cube, const AxisTable& red,
                                                                 const AxisTable& green, const AxisTable& blue) {
  const unsigned r = src[0], g = src[1], b = src[2];
  const std::int16_t* p = cube + 4 * (red.offset[r] + green.offset[g] + blue.offset[b]);
  const std::uint32_t sg = 4 * green.step[g], sb = 4 * blue.step[b];
  const __m128i wr = _mm_load_si128(reinterpret_cast<const __m128i*>(red.weightQ15[r].data()));
  const __m128i wg = _mm_load_si128(reinterpret_cast<const __m128i*>(green.weightQ15[g].data()));
  const __m128i wb = _mm_load_si128(reinterpret_cast<const __m128i*>(blue.weightQ15[b].data()));
  const __m128i l00 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i l10 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + sg));
  const __m128i l01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + sb));
  const __m128i l11 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + sb + sg));
  const __m128i a = _mm_add_epi16(l00, _mm_mulhrs_epi16(_mm_sub_epi16(l10, l00), wg));
  const __m128i c = _mm_add_epi16(l01, _mm_mulhrs_epi16(_mm_sub_epi16(l11, l01), wg));
  const __m128i e = _mm_add_epi16(a, _mm_mulhrs_epi16(_mm_sub_epi16(c, a), wb));
  const __m128i swapped = _mm_shuffle_epi32(e, 0x4E);  // upper red neighbour into the low half
  const __m128i v = _mm_add_epi16(e, _mm_mulhrs_epi16(_mm_sub_epi16(swapped, e), wr));
  const __m128i bytes = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(32)), 6), v);
  const int packed = _mm_cvtsi128_si32(_mm_or_si128(bytes, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
  std::memcpy(px, &packed, 4);
}

__attribute__((target("ssse3"))) inline void mapPixelFixed(const std::uint8_t* src, std::uint8_t* px,
                                                           const std::int16_t* cube, const float* floatCube,
                                                           const AxisTable& red, const AxisTable& green,
                                                           const AxisTable& blue) {
  if (src[3] == 255) {
    mapOpaquePixelFixed(src, px, cube, red, green, blue);
    return;
  }
  if (px != src) std::memcpy(px, src, 4);
  mapPixelFloat(floatCube, red, green, blue, px);
}

// Eight 16-bit values from `low` and eight from `high`, in the two halves.
__attribute__((target("arch=x86-64-v3"))) inline __m256i pair(const std::int16_t* low, const std::int16_t* high) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high), reinterpret_cast<const __m128i*>(low));
}

// Two opaque pixels at once, one in each half of the AVX2 registers: the
// same arithmetic lane for lane as the one-pixel kernel, half the
// instructions.
__attribute__((target("arch=x86-64-v3"))) void mapRowFixedAvx2(const std::uint8_t* src, std::uint8_t* px, int width,
                                                               const std::int16_t* cube, const float* floatCube,
                                                               const AxisTable& red, const AxisTable& green,
                                                               const AxisTable& blue) {
  const __m256i rounding = _mm256_set1_epi16(32);
  const __m256i firstDwords = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 2 <= width; x += 2, src += 8, px += 8) {
    if ((src[3] & src[7]) != 255) {
      mapPixelFixed(src, px, cube, floatCube, red, green, blue);
      mapPixelFixed(src + 4, px + 4, cube, floatCube, red, green, blue);
      continue;
    }
    const unsigned r0 = src[0], g0 = src[1], b0 = src[2], r1 = src[4], g1 = src[5], b1 = src[6];
    const std::int16_t* p0 = cube + 4 * (red.offset[r0] + green.offset[g0] + blue.offset[b0]);
    const std::int16_t* p1 = cube + 4 * (red.offset[r1] + green.offset[g1] + blue.offset[b1]);
    const std::uint32_t sg0 = 4 * green.step[g0], sb0 = 4 * blue.step[b0];
    const std::uint32_t sg1 = 4 * green.step[g1], sb1 = 4 * blue.step[b1];
    const __m256i wr = pair(red.weightQ15[r0].data(), red.weightQ15[r1].data());
    const __m256i wg = pair(green.weightQ15[g0].data(), green.weightQ15[g1].data());
    const __m256i wb = pair(blue.weightQ15[b0].data(), blue.weightQ15[b1].data());
    const __m256i l00 = pair(p0, p1);
    const __m256i l10 = pair(p0 + sg0, p1 + sg1);
    const __m256i l01 = pair(p0 + sb0, p1 + sb1);
    const __m256i l11 = pair(p0 + sb0 + sg0, p1 + sb1 + sg1);
    const __m256i a = _mm256_add_epi16(l00, _mm256_mulhrs_epi16(_mm256_sub_epi16(l10, l00), wg));
    const __m256i c = _mm256_add_epi16(l01, _mm256_mulhrs_epi16(_mm256_sub_epi16(l11, l01), wg));
    const __m256i e = _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(c, a), wb));
    const __m256i swapped = _mm256_shuffle_epi32(e, 0x4E);
    const __m256i v = _mm256_add_epi16(e, _mm256_mulhrs_epi16(_mm256_sub_epi16(swapped, e), wr));
    const __m256i bytes = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(v, rounding), 6), v);
    // Each half's first four bytes are its pixel: both to the front.
    const __m128i both = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, firstDwords));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(px), _mm_or_si128(both, opaque));
  }
  if (x < width) mapPixelFixed(src, px, cube, floatCube, red, green, blue);
}

__attribute__((target("ssse3"))) void applyRowsFixed(const std::uint8_t* in, std::uint8_t* out, int width, int height,
                                                     const std::int16_t* cube, const float* floatCube,
                                                     const AxisTable& red, const AxisTable& green,
                                                     const AxisTable& blue) {
  const std::size_t stride = 4 * static_cast<std::size_t>(width);
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
#pragma omp parallel for schedule(dynamic, 16)
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = in + stride * static_cast<std::size_t>(y);
    std::uint8_t* px = out + stride * static_cast<std::size_t>(y);
    if (avx2) {
      mapRowFixedAvx2(src, px, width, cube, floatCube, red, green, blue);
      continue;
    }
    for (int x = 0; x < width; ++x, px += 4, src += 4) mapPixelFixed(src, px, cube, floatCube, red, green, blue);
  }
}

#else

// The fast kernel's arithmetic a lane at a time (Q15 rounding multiplies,
// the same order), for processors without the x86 kernels: the results are
// the same to the bit.
inline std::int16_t lerpQ15(std::int16_t from, std::int16_t to, std::int16_t weight) {
  const std::int32_t difference = static_cast<std::int16_t>(to - from);
  const auto product = static_cast<std::int16_t>((difference * weight + 0x4000) >> 15);
  return static_cast<std::int16_t>(from + product);
}

void applyRowsFixed(const std::uint8_t* in, std::uint8_t* out, int width, int height, const std::int16_t* cube,
                    const float* floatCube, const AxisTable& red, const AxisTable& green, const AxisTable& blue) {
  const std::size_t stride = 4 * static_cast<std::size_t>(width);
#pragma omp parallel for schedule(dynamic, 16)
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = in + stride * static_cast<std::size_t>(y);
    std::uint8_t* px = out + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x, px += 4, src += 4) {
      if (src[3] != 255) {
        if (px != src) std::memcpy(px, src, 4);
        mapPixelFloat(floatCube, red, green, blue, px);
        continue;
      }
      const unsigned r = src[0], g = src[1], b = src[2];
      const std::int16_t* p = cube + 4 * (red.offset[r] + green.offset[g] + blue.offset[b]);
      const std::uint32_t sg = 4 * green.step[g], sb = 4 * blue.step[b];
      const std::int16_t wr = red.weightQ15[r][0], wg = green.weightQ15[g][0], wb = blue.weightQ15[b][0];
      // Both red neighbours at once, as the vector kernel's two halves.
      std::int16_t e[8];
      for (int lane = 0; lane < 8; ++lane) {
        const std::int16_t a = lerpQ15(p[lane], p[sg + lane], wg);
        const std::int16_t c = lerpQ15(p[sb + lane], p[sb + sg + lane], wg);
        e[lane] = lerpQ15(a, c, wb);
      }
      for (int ch = 0; ch < 3; ++ch) {
        const std::int16_t v = lerpQ15(e[ch], e[4 + ch], wr);
        const int level = static_cast<std::int16_t>(v + 32) >> 6;
        px[ch] = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
      }
      px[3] = 255;
    }
  }
}

#endif

}  // namespace

ColorCube::ColorCube(std::vector<float>&& data, int dimension) : data_(std::move(data)), dimension_(dimension) {
  prepare();
}

void ColorCube::prepare() {
  fixed_.clear();  // its room is kept for a table prepared again
  if (!valid()) return;
  // Every value finite and within ±10³⁰, so that no difference or blend of
  // two entries in the float kernel can reach infinity (and then NaN). An
  // entry (four floats) at a time in vector types: a table is a million
  // values, made for every render, and the compiler keeps plain float
  // comparisons in a loop as branches.
  using Int4 = std::int32_t __attribute__((vector_size(16)));
  float* values = data_.data();
  const std::size_t entries = data_.size() / 4;
  const auto load = [values](std::size_t e) {
    Float4 v;
    std::memcpy(&v, values + 4 * e, sizeof v);
    return v;
  };
  const Float4 largest = {kLargestEntry, kLargestEntry, kLargestEntry, kLargestEntry};
  const Float4 zero = {0, 0, 0, 0};
  // The range of the colour channels (alpha's lane is left out after).
  Float4 low = zero, high = zero;
  for (std::size_t e = 0; e < entries; ++e) {
    Float4 v = load(e);
    v = v == v ? v : zero;  // NaN gives 0
    v = v < -largest ? -largest : v;
    v = v > largest ? largest : v;
    std::memcpy(values + 4 * e, &v, sizeof v);
    low = v < low ? v : low;
    high = v > high ? v : high;
  }
  const float lowest = std::min({low[0], low[1], low[2]});
  const float highest = std::max({high[0], high[1], high[2]});
  // The fixed-point kernel subtracts neighbouring entries in 16 bits: the
  // colour values must lie within ±2 and span at most 2 (2 · 255 · 64 =
  // 32640). Tables beyond that, rare and only from .cube files or extreme
  // tone maps, go through the float kernel, which clamps only its result.
  if (lowest < -2.0f || highest > 2.0f || highest - lowest > 2.0f) return;
  fixed_.resize(data_.size() + 4, 0);
  const Float4 two = {2, 2, 2, 2}, half = {0.5f, 0.5f, 0.5f, 0.5f};
  for (std::size_t e = 0; e < entries; ++e) {
    Float4 v = load(e);  // alpha is not used but must fit
    v = v < -two ? -two : v;
    v = v > two ? two : v;
    v *= kFixedOne;
    const Int4 rounded = __builtin_convertvector(v + (v < 0 ? -half : half), Int4);  // half away from 0
    for (int c = 0; c < 4; ++c) fixed_[4 * e + c] = static_cast<std::int16_t>(rounded[c]);
  }
}

namespace {

// c → c·scale + offset on the colour channels of every entry, in double as
// the map is defined, an entry at a time in vector types (alpha kept).
void mapColourChannels(std::vector<float>& data, double scale, double offset) {
  using Double4 = double __attribute__((vector_size(32)));
  const Double4 lowest = {-double{kLargestEntry}, -double{kLargestEntry}, -double{kLargestEntry},
                          -double{kLargestEntry}};
  for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
    Float4 entry;
    std::memcpy(&entry, data.data() + i, sizeof entry);
    Double4 v = __builtin_convertvector(entry, Double4) * scale + offset;
    v = v < lowest ? lowest : v;
    v = v > -lowest ? -lowest : v;
    Float4 mapped = __builtin_convertvector(v, Float4);
    mapped[3] = entry[3];
    std::memcpy(data.data() + i, &mapped, sizeof mapped);
  }
}

}  // namespace

ColorCube ColorCube::withAffineChannelMap(double scale, double offset) const& {
  if (!valid()) return ColorCube();
  std::vector<float> mapped(data_);
  mapColourChannels(mapped, scale, offset);
  return ColorCube(std::move(mapped), dimension_);
}

ColorCube ColorCube::withAffineChannelMap(double scale, double offset) && {
  if (!valid()) return ColorCube();
  mapColourChannels(data_, scale, offset);
  prepare();
  return std::move(*this);
}

void ColorCube::applyInPlace(Image& image) const { apply(image, image); }

void ColorCube::apply(const Image& in, Image& out) const {
  if (in.empty() || out.width() != in.width() || out.height() != in.height()) return;
  applyRows(in.data(), out.data(), in.width(), in.height());
}

void ColorCube::applyRows(const std::uint8_t* in, std::uint8_t* out, int width, int rows) const {
  if (width <= 0 || rows <= 0) return;
  if (!valid()) {
    if (in != out) std::memcpy(out, in, 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
    return;
  }
  const auto n = static_cast<std::uint32_t>(dimension_);
  const AxisTable red(dimension_, 1);
  const AxisTable green(dimension_, n);
  const AxisTable blue(dimension_, n * n);
#if VORTANA_X86_KERNELS
  static const bool hasFastKernel = __builtin_cpu_supports("ssse3") != 0;
#else
  constexpr bool hasFastKernel = true;
#endif
  if (hasFastKernel && !fixed_.empty()) {
    applyRowsFixed(in, out, width, rows, fixed_.data(), data_.data(), red, green, blue);
  } else {
    applyRowsFloat(in, out, width, rows, data_.data(), red, green, blue);
  }
}

void ColorCube::applyInPlace(WideImage& image) const {
  if (image.empty() || !valid()) return;
  const int n = dimension_;
  const float* cube = data_.data();
  const float toCoordinate = static_cast<float>(n - 1) / 65535.0f;
  // One axis: the lower lattice index (times the axis stride, in floats),
  // the step to the upper one and the upper one's weight.
  const auto axis = [&](unsigned v, std::uint32_t stride, std::uint32_t& offset, std::uint32_t& step, float& weight) {
    const float coordinate = static_cast<float>(v) * toCoordinate;
    const int lower = std::min(static_cast<int>(coordinate), n - 1);
    offset = 4 * static_cast<std::uint32_t>(lower) * stride;
    step = lower < n - 1 ? 4 * stride : 0;
    weight = coordinate - static_cast<float>(lower);
  };
  const auto nn = static_cast<std::uint32_t>(n);
#pragma omp parallel for schedule(static)
  for (int y = 0; y < image.height(); ++y) {
    std::uint16_t* px = image.row(y);
    for (int x = 0; x < image.width(); ++x, px += 4) {
      if (px[3] == 0) {
        px[0] = px[1] = px[2] = 0;
        continue;
      }
      std::uint32_t or_ = 0, og = 0, ob = 0, sr = 0, sg = 0, sb = 0;
      float wr = 0, wg = 0, wb = 0;
      axis(px[0], 1, or_, sr, wr);
      axis(px[1], nn, og, sg, wg);
      axis(px[2], nn * nn, ob, sb, wb);
      const float* p000 = cube + or_ + og + ob;
      for (int c = 0; c < 3; ++c) {
        const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
        const float c00 = lerp(p000[c], p000[sr + c], wr);
        const float c10 = lerp(p000[sg + c], p000[sg + sr + c], wr);
        const float c01 = lerp(p000[sb + c], p000[sb + sr + c], wr);
        const float c11 = lerp(p000[sb + sg + c], p000[sb + sg + sr + c], wr);
        float v = lerp(lerp(c00, c10, wg), lerp(c01, c11, wg), wb);
        v = v > 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f;  // NaN gives 0
        px[c] = static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
      }
    }
  }
}

Image ColorCube::outputImage(const Image& input) const {
  Image out(input.width(), input.height(), input.scale(), input.orientation());
  apply(input, out);
  return out;
}

}  // namespace vortana
