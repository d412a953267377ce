// The x86 vector kernels of the 4-sample blur (AVX2, FMA), built only on
// x86 and used when the processor has them.
#include "engine/MotionBlurParts.h"

#if VORTANA_X86_KERNELS

#include <immintrin.h>

namespace vortana::motionblur {
namespace {

// One channel (at bit `shift`) of eight bilinear samples from their four
// gathered taps.
__attribute__((target("arch=x86-64-v3"))) inline __m256 bilinearChannel(__m256i p00, __m256i p01, __m256i p10,
                                                                        __m256i p11, __m256 wx, __m256 wy, int shift) {
  const __m256i mask = _mm256_set1_epi32(0xFF);
  const __m256 a = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p00, shift), mask));
  const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p01, shift), mask));
  const __m256 d = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p10, shift), mask));
  const __m256 e = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p11, shift), mask));
  const __m256 top = _mm256_fmadd_ps(_mm256_sub_ps(b, a), wx, a);
  const __m256 bottom = _mm256_fmadd_ps(_mm256_sub_ps(e, d), wx, d);
  return _mm256_fmadd_ps(_mm256_sub_ps(bottom, top), wy, top);
}

// Swaps the middle two 64-bit quarters: lane order 0 1 2 3 4 5 6 7 to
// 0 1 4 5 2 3 6 7 and back.
__attribute__((target("arch=x86-64-v3"))) inline __m256 swapMiddle(__m256 v) {
  return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0)));
}

// Eight pixels and their right-hand neighbours, from eight indices: each
// gather brings four (left, right) pairs; the shuffles split them into
// lefts and rights in the lane order 0 1 4 5 2 3 6 7.
__attribute__((target("arch=x86-64-v3"))) inline void gatherPairs(const long long* base, __m256i index, __m256i& left,
                                                                  __m256i& right) {
  const __m256 lo = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(index), 4));
  const __m256 hi = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(index, 1), 4));
  left = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
  right = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
}

}  // namespace

// Direct sampling of columns [from, to) of a row with AVX2: eight pixels at
// a time, their sample positions and weights in vectors and the four taps
// of each sample gathered. Returns the first column it did not do (it
// leaves a tail of fewer than eight). On the test machine it took the whole
// blur of a 12-megapixel photo from 155 ms to 97 ms (best of ten): the
// corners had cost more than the rest of the picture.
//
// FarReach: the blur is long enough for sample positions to leave the
// range of a 32-bit integer; they are then held within a pixel of the
// picture first (as withinReach does), since a conversion beyond that range
// gives INT_MIN, the left edge. Ordinary blurs skip the two clamps.
template <bool FarReach>
__attribute__((target("arch=x86-64-v3"))) int blurDirectAvx2(const BlurRows& c, int row, std::uint8_t* dst, int from,
                                                             int to) {
  using L = Ladder<4>;
  const int w = c.w, h = c.h;
  const float y = static_cast<float>(h - row) - 0.5f;
  const float t = y / static_cast<float>(h) - 0.5f;
  const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 tv = _mm256_set1_ps(t), yv = _mm256_set1_ps(y), hv = _mm256_set1_ps(static_cast<float>(h));
  const __m256 invW = _mm256_set1_ps(1.0f / static_cast<float>(w));
  const __m256 startV = _mm256_set1_ps(c.start), invRange = _mm256_set1_ps(1.0f / (1.0f - c.start));
  const __m256 blurV = _mm256_set1_ps(c.blur);
  const __m256i wMax2 = _mm256_set1_epi32(w - 2), hMax2 = _mm256_set1_epi32(h - 2), zeroI = _mm256_setzero_si256();
  const __m256i wI = _mm256_set1_epi32(w), mask = _mm256_set1_epi32(0xFF);
  const __m256i firstRow = _mm256_set1_epi32(c.firstRow);
  const __m256 wF = _mm256_set1_ps(static_cast<float>(w)), minusOne = _mm256_set1_ps(-1.0f);
  const auto* pairBase = reinterpret_cast<const long long*>(c.pixels);
  int col = from;
  for (; col + 8 <= to; col += 8) {
    const __m256 x = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(col)), lane), half);
    const __m256 u = _mm256_sub_ps(_mm256_mul_ps(x, invW), half);
    const __m256 length = _mm256_sqrt_ps(_mm256_fmadd_ps(u, u, _mm256_mul_ps(tv, tv)));
    const __m256 s = _mm256_min_ps(
        one, _mm256_max_ps(zero, _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(length, length), startV), invRange)));
    // scale = s·blur / length, and 0 at the exact centre.
    const __m256 safe = _mm256_max_ps(length, _mm256_set1_ps(1e-30f));
    const __m256 scale = _mm256_and_ps(_mm256_div_ps(_mm256_mul_ps(s, blurV), safe),
                                       _mm256_cmp_ps(length, zero, _CMP_GT_OQ));
    const __m256 vx = _mm256_mul_ps(u, scale), vy = _mm256_mul_ps(tv, scale);
    __m256 red = zero, green = zero, blue = zero;
    for (int j = 0; j < L::kRungs; ++j) {
      const __m256 f = _mm256_set1_ps(L::factor(j));
      __m256 fx = _mm256_sub_ps(_mm256_fnmadd_ps(vx, f, x), half);
      __m256 fy = _mm256_sub_ps(_mm256_sub_ps(hv, _mm256_fnmadd_ps(vy, f, yv)), half);
      if constexpr (FarReach) {
        fx = _mm256_max_ps(minusOne, _mm256_min_ps(fx, wF));
        fy = _mm256_max_ps(minusOne, _mm256_min_ps(fy, hv));
      }
      // The top-left tap is kept one pixel inside the right and bottom
      // edges, so that each pair of taps side by side is one 8-byte read
      // inside the picture; weights clamped to 0…1 then give the edge
      // pixel repeated, as clamping both taps would.
      const __m256i x0 = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(_mm256_floor_ps(fx)), zeroI), wMax2);
      const __m256i y0 = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(_mm256_floor_ps(fy)), zeroI), hMax2);
      const __m256 wx = _mm256_min_ps(one, _mm256_max_ps(zero, _mm256_sub_ps(fx, _mm256_cvtepi32_ps(x0))));
      const __m256 wy = _mm256_min_ps(one, _mm256_max_ps(zero, _mm256_sub_ps(fy, _mm256_cvtepi32_ps(y0))));
      const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(y0, firstRow), wI), x0);
      const __m256i bottom = _mm256_add_epi32(top, wI);
      __m256i p00, p01, p10, p11;
      gatherPairs(pairBase, top, p00, p01);
      gatherPairs(pairBase, bottom, p10, p11);
      const __m256 wxs = swapMiddle(wx), wys = swapMiddle(wy);
      if (j < 4) red = _mm256_add_ps(red, bilinearChannel(p00, p01, p10, p11, wxs, wys, 0));
      if (j >= 2 && j < 6) green = _mm256_add_ps(green, bilinearChannel(p00, p01, p10, p11, wxs, wys, 8));
      if (j >= 4) blue = _mm256_add_ps(blue, bilinearChannel(p00, p01, p10, p11, wxs, wys, 16));
    }
    red = swapMiddle(red);
    green = swapMiddle(green);
    blue = swapMiddle(blue);
    const __m256 quarter = _mm256_set1_ps(0.25f);
    const __m256i r = _mm256_cvtps_epi32(_mm256_mul_ps(red, quarter));
    const __m256i g = _mm256_cvtps_epi32(_mm256_mul_ps(green, quarter));
    const __m256i b = _mm256_cvtps_epi32(_mm256_mul_ps(blue, quarter));
    const __m256i rc = _mm256_min_epi32(_mm256_max_epi32(r, zeroI), mask);
    const __m256i gc = _mm256_min_epi32(_mm256_max_epi32(g, zeroI), mask);
    const __m256i bc = _mm256_min_epi32(_mm256_max_epi32(b, zeroI), mask);
    const __m256i packed = _mm256_or_si256(
        _mm256_or_si256(rc, _mm256_slli_epi32(gc, 8)),
        _mm256_or_si256(_mm256_slli_epi32(bc, 16), _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * col), packed);
  }
  return col;
}

// The linear span [first, last) of a row with AVX2 in 16-bit fixed point
// (values × 64, weights in Q15, rounding multiplies): sixteen lanes where
// the float version has eight. `scratch` holds 12 rows of 4·w values. Same
// method as the float version below; the results agree within one level.
// The whole blur of a 12-megapixel photo went from 95 ms to 71 ms (best of
// ten) on the test machine.
__attribute__((target("arch=x86-64-v3"))) void blurLinearAvx2(const BlurRows& c, int row, std::uint8_t* dst, int first,
                                                              int last, std::int16_t* scratch) {
  using L = Ladder<4>;
  const int w = c.w, h = c.h;
  const float y = static_cast<float>(h - row) - 0.5f;
  const float t = y / static_cast<float>(h) - 0.5f;
  const std::size_t stride = 4 * static_cast<std::size_t>(w);
  for (int j = 0; j < L::kRungs; ++j) {
    const float py = y - 2.0f * c.blur * L::factor(j) * t;
    const float fy = withinReach(static_cast<float>(h) - py - 0.5f, h);
    const float fl = std::floor(fy);
    const int iy = static_cast<int>(fl);
    const auto wy = static_cast<std::int16_t>(std::lround(std::min((fy - fl) * 32768.0f, 32767.0f)));
    const std::uint8_t* a = c.rows[std::clamp(iy, 0, h - 1)];
    const std::uint8_t* b = c.rows[std::clamp(iy + 1, 0, h - 1)];
    std::int16_t* v = scratch + static_cast<std::size_t>(j) * stride;
    const int from = 4 * c.x0[static_cast<std::size_t>(j) * w + first];
    const int to = 4 * (c.x0[static_cast<std::size_t>(j) * w + last - 1] + 2);
    const __m256i weight = _mm256_set1_epi16(wy);
    int k = from;
    for (; k + 16 <= to; k += 16) {
      const __m256i av = _mm256_slli_epi16(
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k))), 6);
      const __m256i bv = _mm256_slli_epi16(
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))), 6);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + k),
                          _mm256_add_epi16(av, _mm256_mulhrs_epi16(_mm256_sub_epi16(bv, av), weight)));
    }
    for (; k < to; ++k) {
      const int av = a[k] << 6, bv = b[k] << 6;
      v[k] = static_cast<std::int16_t>(av + (((bv - av) * wy + 16384) >> 15));
    }
  }
  std::int16_t* pairs = scratch + static_cast<std::size_t>(L::kRungs) * stride;
  for (int p = 0; p < 4; ++p) std::fill(pairs + p * stride + 4 * first, pairs + p * stride + 4 * last, std::int16_t{0});
  for (int j = 0; j < L::kRungs; ++j) {
    const int* x0 = c.x0 + static_cast<std::size_t>(j) * w;
    const std::int16_t* v = scratch + static_cast<std::size_t>(j) * stride;
    const std::int16_t* weight = c.wx4q + static_cast<std::size_t>(j) * stride;
    std::int16_t* sum = pairs + static_cast<std::size_t>(j / 2) * stride;
    const std::vector<int>& starts = c.runStarts[j];
    auto run = std::upper_bound(starts.begin(), starts.end(), first) - 1;
    for (int col = first; col < last; ++run) {
      const int end = std::min(*(run + 1), last);
      const std::int16_t* source = v + 4 * (x0[col] - col);
      int k = 4 * col;
      for (; k + 16 <= 4 * end; k += 16) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k + 4));
        const __m256i wq = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + k));
        const __m256i sample = _mm256_add_epi16(v0, _mm256_mulhrs_epi16(_mm256_sub_epi16(v1, v0), wq));
        __m256i* out = reinterpret_cast<__m256i*>(sum + k);
        _mm256_storeu_si256(out, _mm256_add_epi16(_mm256_loadu_si256(out), sample));
      }
      for (; k < 4 * end; ++k)
        sum[k] = static_cast<std::int16_t>(sum[k] + source[k] +
                                           (((source[k + 4] - source[k]) * weight[k] + 16384) >> 15));
      col = end;
    }
  }
  const std::int16_t* s01 = pairs;
  const std::int16_t* s23 = pairs + stride;
  const std::int16_t* s45 = pairs + 2 * stride;
  const std::int16_t* s67 = pairs + 3 * stride;
  for (int col = first; col < last; ++col) {
    // Four samples × 64 per channel: (sum + 128) / 256.
    const int r = (s01[4 * col] + s23[4 * col] + 128) >> 8;
    const int g = (s23[4 * col + 1] + s45[4 * col + 1] + 128) >> 8;
    const int b = (s45[4 * col + 2] + s67[4 * col + 2] + 128) >> 8;
    std::uint8_t* px = dst + 4 * col;
    px[0] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
    px[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
    px[2] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
    px[3] = 255;
  }
}

template int blurDirectAvx2<false>(const BlurRows&, int, std::uint8_t*, int, int);
template int blurDirectAvx2<true>(const BlurRows&, int, std::uint8_t*, int, int);

}  // namespace vortana::motionblur

#endif
