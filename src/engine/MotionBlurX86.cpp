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

// Sixteen output levels (sum + 128) / 256 from a channel's two pair sums
// at column `col`: the sum, at most 65408, read unsigned.
__attribute__((target("arch=x86-64-v3"))) inline __m128i pairLevels(const std::int16_t* first,
                                                                    const std::int16_t* second, int col) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + col));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + col));
  const __m256i words = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(a, b), _mm256_set1_epi16(128)), 8);
  return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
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
// (values × 64, weights in Q15, rounding multiplies), a colour plane at a
// time: red averages rungs 0–3, green 2–5, blue 4–7, so each plane is
// blended and interpolated for its own four rungs only, twelve plane rows
// where the interleaved pixels took eight rows of four channels, alpha
// and the unused channels included. Each channel's arithmetic is the one
// the interleaved version did, lane for lane, so the result is the same to
// the bit. The whole blur of a 12-megapixel photo on one thread went from
// 141 ms to 102 ms on the test machine. `scratch` holds 18 rows of w values.
__attribute__((target("arch=x86-64-v3"))) void blurLinearAvx2(const BlurRows& c, int row, std::uint8_t* dst, int first,
                                                              int last, std::int16_t* scratch) {
  using L = Ladder<4>;
  const int w = c.w, h = c.h;
  const auto plane = static_cast<std::size_t>(w);
  const float y = static_cast<float>(h - row) - 0.5f;
  const float t = y / static_cast<float>(h) - 0.5f;
  // Each rung's two source rows and the weight of the lower one.
  const std::uint8_t* upper[L::kRungs];
  const std::uint8_t* lower[L::kRungs];
  std::int16_t wy[L::kRungs];
  for (int j = 0; j < L::kRungs; ++j) {
    const float fy = rungSourceRow(y, t, j, c.blur, h);
    const float fl = std::floor(fy);
    const int iy = static_cast<int>(fl);
    wy[j] = static_cast<std::int16_t>(std::lround(std::min((fy - fl) * 32768.0f, 32767.0f)));
    upper[j] = c.planes[std::clamp(iy, 0, h - 1)];
    lower[j] = c.planes[std::clamp(iy + 1, 0, h - 1)];
  }
  // Channel ch's rung 2·ch + i, blended over the columns the span reads, in
  // scratch row 4·ch + i.
  for (int ch = 0; ch < 3; ++ch)
    for (int i = 0; i < 4; ++i) {
      const int j = 2 * ch + i;
      const std::uint8_t* a = upper[j] + ch * plane;
      const std::uint8_t* b = lower[j] + ch * plane;
      std::int16_t* v = scratch + static_cast<std::size_t>(4 * ch + i) * plane;
      const int from = c.x0[static_cast<std::size_t>(j) * w + first];
      const int to = c.x0[static_cast<std::size_t>(j) * w + last - 1] + 2;
      const __m256i weight = _mm256_set1_epi16(wy[j]);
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
        v[k] = static_cast<std::int16_t>(av + (((bv - av) * wy[j] + 16384) >> 15));
      }
    }
  // Each rung interpolated along the row into its channel's pair sum:
  // scratch row 12 + 2·ch + p sums rungs 2·ch + 2·p (which sets it) and the
  // one after (which adds to it).
  std::int16_t* pairs = scratch + 12 * plane;
  for (int ch = 0; ch < 3; ++ch)
    for (int i = 0; i < 4; ++i) {
      const int j = 2 * ch + i;
      const bool adds = i % 2 == 1;
      const int* x0 = c.x0 + static_cast<std::size_t>(j) * w;
      const std::int16_t* v = scratch + static_cast<std::size_t>(4 * ch + i) * plane;
      const std::int16_t* weight = c.wxq + static_cast<std::size_t>(j) * plane;
      std::int16_t* sum = pairs + static_cast<std::size_t>(2 * ch + i / 2) * plane;
      const std::vector<int>& starts = c.runStarts[j];
      auto run = std::upper_bound(starts.begin(), starts.end(), first) - 1;
      for (int col = first; col < last; ++run) {
        const int end = std::min(*(run + 1), last);
        const std::int16_t* source = v + (x0[col] - col);
        int k = col;
        for (; k + 16 <= end; k += 16) {
          const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k));
          const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k + 1));
          const __m256i wq = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + k));
          const __m256i sample = _mm256_add_epi16(v0, _mm256_mulhrs_epi16(_mm256_sub_epi16(v1, v0), wq));
          __m256i* out = reinterpret_cast<__m256i*>(sum + k);
          _mm256_storeu_si256(out, adds ? _mm256_add_epi16(_mm256_loadu_si256(out), sample) : sample);
        }
        for (; k < end; ++k)
          sum[k] = static_cast<std::int16_t>((adds ? sum[k] : 0) + source[k] +
                                             (((source[k + 1] - source[k]) * weight[k] + 16384) >> 15));
        col = end;
      }
    }
  // Four samples × 64 per channel: (sum + 128) / 256, sixteen pixels at a
  // time, interleaved with an opaque alpha.
  const std::int16_t* red = pairs;
  const std::int16_t* green = pairs + 2 * plane;
  const std::int16_t* blue = pairs + 4 * plane;
  const auto level = [plane](const std::int16_t* pair, int col) { return pairLevels(pair, pair + plane, col); };
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  int col = first;
  for (; col + 16 <= last; col += 16) {
    const __m128i r = level(red, col), g = level(green, col), b = level(blue, col);
    const __m128i rgLow = _mm_unpacklo_epi8(r, g), rgHigh = _mm_unpackhi_epi8(r, g);
    const __m128i baLow = _mm_unpacklo_epi8(b, opaque), baHigh = _mm_unpackhi_epi8(b, opaque);
    auto* out = reinterpret_cast<__m128i*>(dst + 4 * col);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(rgLow, baLow));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(rgLow, baLow));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(rgHigh, baHigh));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(rgHigh, baHigh));
  }
  for (; col < last; ++col) {
    std::uint8_t* px = dst + 4 * col;
    px[0] = static_cast<std::uint8_t>(std::clamp((red[col] + red[plane + col] + 128) >> 8, 0, 255));
    px[1] = static_cast<std::uint8_t>(std::clamp((green[col] + green[plane + col] + 128) >> 8, 0, 255));
    px[2] = static_cast<std::uint8_t>(std::clamp((blue[col] + blue[plane + col] + 128) >> 8, 0, 255));
    px[3] = 255;
  }
}

__attribute__((target("arch=x86-64-v3"))) void splitPlanesAvx2(const std::uint8_t* rgba, std::uint8_t* planes, int w) {
  std::uint8_t* r = planes;
  std::uint8_t* g = planes + w;
  std::uint8_t* b = planes + 2 * static_cast<std::size_t>(w);
  // Eight pixels at a time: each lane's bytes gathered by channel, then the
  // lanes' channel groups put side by side.
  const __m256i byChannel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                             13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i lanes = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba + 4 * x));
    const __m256i grouped = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, byChannel), lanes);
    const __m128i rg = _mm256_castsi256_si128(grouped);
    const __m128i ba = _mm256_extracti128_si256(grouped, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r + x), rg);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(g + x), _mm_srli_si128(rg, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(b + x), ba);
  }
  for (; x < w; ++x) {
    r[x] = rgba[4 * x];
    g[x] = rgba[4 * x + 1];
    b[x] = rgba[4 * x + 2];
  }
}

template int blurDirectAvx2<false>(const BlurRows&, int, std::uint8_t*, int, int);
template int blurDirectAvx2<true>(const BlurRows&, int, std::uint8_t*, int, int);

}  // namespace vortana::motionblur

#endif
