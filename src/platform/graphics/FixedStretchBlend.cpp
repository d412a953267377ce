#include "platform/graphics/FixedStretchBlend.h"
#include "platform/foundation/CpuLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/foundation/VectorKernels.h"

#if VORTANA_X86_KERNELS
#include <emmintrin.h>
#endif

namespace vortana {
namespace {

// Values travel as bytes × 256 in unsigned 16-bit lanes ("8.8"); a weight
// is a fraction of 65536, applied with the high half of a 16-bit product.
std::uint16_t fraction(double w) {
  return static_cast<std::uint16_t>(std::clamp(std::lround(w * 65536.0), 0L, 65535L));
}

// One destination column of the across pass: the left of its two source
// pixels (the right is the next one) and the weights of both, each
// repeated over the four channels, drawing alpha included.
struct Column {
  int left;
  alignas(16) std::uint16_t weights[8];
};

#if VORTANA_X86_KERNELS

// Source row → 8.8 row of the destination's width, two pixels per step.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void resampleAcross(const std::uint8_t* source,
                                                                                const Column* columns, int count,
                                                                                std::uint16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  int k = 0;
  for (; k + 2 <= count; k += 2) {
    const Column& c0 = columns[k];
    const Column& c1 = columns[k + 1];
    const __m128i p0 = _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 4 * c0.left)));
    const __m128i p1 = _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 4 * c1.left)));
    const __m128i m0 = _mm_mulhi_epu16(p0, _mm_load_si128(reinterpret_cast<const __m128i*>(c0.weights)));
    const __m128i m1 = _mm_mulhi_epu16(p1, _mm_load_si128(reinterpret_cast<const __m128i*>(c1.weights)));
    const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k), sum);
  }
  if (k < count) {
    const Column& c = columns[k];
    const __m128i p = _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 4 * c.left)));
    const __m128i m = _mm_mulhi_epu16(p, _mm_load_si128(reinterpret_cast<const __m128i*>(c.weights)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * k), _mm_add_epi16(m, _mm_srli_si128(m, 8)));
  }
}

// Two destination pixels: the source mixed from the rows above and below,
// then composited onto the opaque backdrop (see the formulas in Canvas.cpp,
// with αb = 1):
//   Normal    co = cs + cb·(1 − αs)
//   Multiply  co = cb·(1 − αs + cs)
//   Screen    co = cb + cs·(1 − cb)
// cb × 257 stands for cb / 255 × 65536, so that one high-half product
// divides by 255.
template <BlendMode Mode>
inline __m128i blendTwo(__m128i backdrop, __m128i above, __m128i below, __m128i wAbove, __m128i wBelow) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i cs = _mm_add_epi16(_mm_mulhi_epu16(above, wAbove), _mm_mulhi_epu16(below, wBelow));
  const __m128i full = _mm_set1_epi16(static_cast<short>(255 * 256));
  __m128i out;
  if constexpr (Mode == BlendMode::Screen) {
    const __m128i inverse = _mm_xor_si128(backdrop, _mm_set1_epi8(-1));
    out = _mm_adds_epu16(_mm_unpacklo_epi8(zero, backdrop), _mm_mulhi_epu16(cs, _mm_unpacklo_epi8(inverse, inverse)));
  } else {
    const __m128i as = _mm_shufflehi_epi16(_mm_shufflelo_epi16(cs, 0xFF), 0xFF);
    const __m128i backdrop257 = _mm_unpacklo_epi8(backdrop, backdrop);
    if constexpr (Mode == BlendMode::Multiply) {
      out = _mm_mulhi_epu16(_mm_adds_epu16(_mm_subs_epu16(full, as), cs), backdrop257);
    } else {
      out = _mm_adds_epu16(cs, _mm_mulhi_epu16(_mm_subs_epu16(full, as), backdrop257));
    }
  }
  out = _mm_srli_epi16(_mm_adds_epu16(out, _mm_set1_epi16(128)), 8);  // round to a byte
  return _mm_or_si128(_mm_packus_epi16(out, out), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

template <BlendMode Mode>
VORTANA_CPU_LEVELS_TEMPLATE void blendRow(std::uint8_t* dst, const std::uint16_t* above, const std::uint16_t* below,
                                          int count, std::uint16_t weightBelow) {
  const __m128i wBelow = _mm_set1_epi16(static_cast<short>(weightBelow));
  const __m128i wAbove = _mm_set1_epi16(static_cast<short>(std::min(65535, 65536 - weightBelow)));
  int k = 0;
  for (; k + 2 <= count; k += 2) {
    const __m128i result = blendTwo<Mode>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + 4 * k)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + 4 * k)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + 4 * k)), wAbove,
                                          wBelow);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * k), result);
  }
  if (k < count) {
    std::int32_t pixel;
    std::memcpy(&pixel, dst + 4 * k, 4);
    const __m128i result = blendTwo<Mode>(
        _mm_cvtsi32_si128(pixel), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(above + 4 * k)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(below + 4 * k)), wAbove, wBelow);
    pixel = _mm_cvtsi128_si32(result);
    std::memcpy(dst + 4 * k, &pixel, 4);
  }
}

#else

// The same arithmetic a lane at a time, for processors without the x86
// kernels: the results are the same to the bit.
inline std::uint16_t mulhi(std::uint32_t a, std::uint32_t b) { return static_cast<std::uint16_t>((a * b) >> 16); }
inline std::uint16_t addSaturated(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(a + b, 65535));
}
inline std::uint16_t subtractSaturated(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint16_t>(a > b ? a - b : 0);
}

void resampleAcross(const std::uint8_t* source, const Column* columns, int count, std::uint16_t* out) {
  for (int k = 0; k < count; ++k) {
    const Column& c = columns[k];
    const std::uint8_t* p = source + 4 * c.left;
    for (int ch = 0; ch < 4; ++ch)
      out[4 * k + ch] = static_cast<std::uint16_t>(mulhi(p[ch] << 8u, c.weights[ch]) +
                                                   mulhi(p[4 + ch] << 8u, c.weights[4 + ch]));
  }
}

template <BlendMode Mode>
void blendRow(std::uint8_t* dst, const std::uint16_t* above, const std::uint16_t* below, int count,
              std::uint16_t weightBelow) {
  const std::uint32_t wBelow = weightBelow;
  const std::uint32_t wAbove = static_cast<std::uint32_t>(std::min(65535, 65536 - weightBelow));
  constexpr std::uint32_t full = 255 * 256;
  for (int k = 0; k < count; ++k) {
    std::uint8_t* backdrop = dst + 4 * k;
    std::uint16_t cs[4];
    for (int ch = 0; ch < 4; ++ch)
      cs[ch] = static_cast<std::uint16_t>(mulhi(above[4 * k + ch], wAbove) + mulhi(below[4 * k + ch], wBelow));
    for (int ch = 0; ch < 3; ++ch) {
      const std::uint32_t cb = backdrop[ch];
      std::uint16_t out;
      if constexpr (Mode == BlendMode::Screen) {
        out = addSaturated(cb << 8u, mulhi(cs[ch], (255 - cb) * 257));
      } else if constexpr (Mode == BlendMode::Multiply) {
        out = mulhi(addSaturated(subtractSaturated(full, cs[3]), cs[ch]), cb * 257);
      } else {
        out = addSaturated(cs[ch], mulhi(subtractSaturated(full, cs[3]), cb * 257));
      }
      backdrop[ch] = static_cast<std::uint8_t>(addSaturated(out, 128) >> 8);  // round to a byte
    }
    backdrop[3] = 255;
  }
}

#endif

// The two most recent across-resampled source rows of one thread: a
// destination row needs two, and its neighbour usually the same ones.
class RowPair {
 public:
  RowPair(const ImageRows& image, const std::vector<Column>& columns) : image_(image), columns_(columns) {
    for (auto& row : rows_) row.resize(4 * columns.size());
  }

  // The resampled source row `index`, keeping the row `keep` if held.
  const std::uint16_t* get(int index, int keep) {
    for (int s = 0; s < 2; ++s)
      if (held_[s] == index) return rows_[s].data();
    const int slot = held_[0] == keep ? 1 : 0;
    resampleAcross(image_.row(index), columns_.data(), static_cast<int>(columns_.size()), rows_[slot].data());
    held_[slot] = index;
    return rows_[slot].data();
  }

 private:
  const ImageRows& image_;
  const std::vector<Column>& columns_;
  std::vector<std::uint16_t> rows_[2];
  int held_[2] = {-1, -1};
};

}  // namespace

bool drawStretchedOpaqueFixed(Image& target, const ImageRows& image, BlendMode mode, int i0, int i1,
                              const std::vector<SampleTap>& taps, const std::vector<RowTap>& rows, float globalAlpha) {
  if (mode == BlendMode::Overlay || image.width < 2 || i1 <= i0) return false;
  // The drawn columns, one run.
  int first = 0;
  while (first < i1 - i0 && taps[static_cast<std::size_t>(first)].lower < 0) ++first;
  int last = first;
  while (last < i1 - i0 && taps[static_cast<std::size_t>(last)].lower >= 0) ++last;
  for (int k = last; k < i1 - i0; ++k)
    if (taps[static_cast<std::size_t>(k)].lower >= 0) return false;
  if (first == last) return true;  // nothing to draw

  std::vector<Column> columns(static_cast<std::size_t>(last - first));
  for (int k = first; k < last; ++k) {
    const SampleTap& t = taps[static_cast<std::size_t>(k)];
    double w = t.weight;
    int left = t.lower;
    if (t.upper == t.lower) w = 0;                  // clamped at an edge
    if (left + 1 >= image.width) left -= 1, w = 1;  // keep both reads inside the row
    Column& c = columns[static_cast<std::size_t>(k - first)];
    c.left = left;
    const std::uint16_t wl = fraction((1.0 - w) * globalAlpha);
    const std::uint16_t wr = fraction(w * globalAlpha);
    std::fill(c.weights, c.weights + 4, wl);
    std::fill(c.weights + 4, c.weights + 8, wr);
  }

  const int count = last - first;
  const auto run = [&]<BlendMode Mode>() {
#pragma omp parallel
    {
      RowPair pair(image, columns);
      // Chunks of rows, handed out as threads finish: a core taken away for
      // a moment does not hold the other one up.
#pragma omp for schedule(dynamic, 32)
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& [memoryRow, tap] = rows[r];
        const std::uint16_t* above = pair.get(tap.lower, tap.upper);
        const std::uint16_t* below = pair.get(tap.upper, tap.lower);
        blendRow<Mode>(target.row(memoryRow) + 4 * (i0 + first), above, below, count, fraction(tap.weight));
      }
    }
  };
  switch (mode) {
    case BlendMode::Normal:
      run.template operator()<BlendMode::Normal>();
      break;
    case BlendMode::Multiply:
      run.template operator()<BlendMode::Multiply>();
      break;
    case BlendMode::Screen:
      run.template operator()<BlendMode::Screen>();
      break;
    case BlendMode::Overlay:
      break;
  }
  return true;
}

}  // namespace vortana
