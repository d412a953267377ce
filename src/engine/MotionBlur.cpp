#include "engine/MotionBlur.h"

#include "platform/graphics/PixelVector.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vortana {
namespace {

inline Float4 pixelAt(const Image& image, int x, int y) { return loadPixel(image.row(y) + 4 * x); }

// A sample coordinate (in pixels, before the floor) brought within one
// pixel of the picture: beyond that the sampler repeats the edge anyway,
// and any blur length, however large, then converts to an integer safely.
// NaN (from a NaN blur) becomes −1.
inline float withinReach(float f, int size) { return std::max(-1.0f, std::min(f, static_cast<float>(size))); }

// Bilinear sample of all four channels at (px, py) in y-up coordinates,
// pixel centres on half units, clamped to the edge pixels.
inline Float4 sampleAt(const Image& image, float px, float py) {
  const int w = image.width(), h = image.height();
  const float fx = withinReach(px - 0.5f, w);
  const float fy = withinReach(static_cast<float>(h) - py - 0.5f, h);  // memory rows run downwards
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
  // No samples below 1 (nor for NaN); a count beyond 10⁶ is taken as 10⁶,
  // so that any number converts safely.
  const double whole = std::floor(sampleCount);
  const int n = whole >= 1.0 ? static_cast<int>(std::min(whole, 1e6)) : 0;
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

// Row pointers and size of the input, for the sampling loops below.
struct Source {
  const std::uint8_t* const* rows;
  int w, h;

  // Bilinear RGBA at (px, py), y up, pixel centres on half units, clamped.
  Float4 sample(float px, float py) const {
    const float fx = withinReach(px - 0.5f, w);
    const float fy = withinReach(static_cast<float>(h) - py - 0.5f, h);
    const float flx = std::floor(fx), fly = std::floor(fy);
    const float wx = fx - flx, wy = fy - fly;
    const int ix = static_cast<int>(flx), iy = static_cast<int>(fly);
    const int x0 = std::clamp(ix, 0, w - 1), x1 = std::clamp(ix + 1, 0, w - 1);
    const std::uint8_t* r0 = rows[std::clamp(iy, 0, h - 1)];
    const std::uint8_t* r1 = rows[std::clamp(iy + 1, 0, h - 1)];
    const Float4 a = load(r0 + 4 * x0), b = load(r0 + 4 * x1);
    const Float4 c = load(r1 + 4 * x0), d = load(r1 + 4 * x1);
    const Float4 top = a + (b - a) * wx;
    const Float4 bottom = c + (d - c) * wx;
    return top + (bottom - top) * wy;
  }

  static Float4 load(const std::uint8_t* p) { return loadPixel(p); }
};

// With N samples (N even) the three channels' positions fall on a shared
// ladder of 2N factors 1 + j/N (1, 1.25, …, 2.75 for 4): red uses rungs
// [0, N), green [N/2, 3N/2), blue [N, 2N). Each rung is sampled once for
// all channels; N is a template argument so the ladder unrolls.
template <int N>
struct Ladder {
  static constexpr int kRungs = 2 * N;
  static constexpr float factor(int j) { return 1.0f + static_cast<float>(j) / N; }

  template <typename SampleRung>
  static void average(SampleRung&& sampleRung, float rgb[3]) {
    Float4 red = {}, green = {}, blue = {};
#pragma GCC unroll 16
    for (int j = 0; j < kRungs; ++j) {
      const Float4 s = sampleRung(j);
      if (j < N) red += s;
      if (j >= N / 2 && j < N + N / 2) green += s;
      if (j >= N) blue += s;
    }
    rgb[0] = red[0] / N;
    rgb[1] = green[1] / N;
    rgb[2] = blue[2] / N;
  }
};

// v[k] = a[k] + (b[k] − a[k])·weight over [from, to): one rung's two source
// rows blended. The restrict qualifiers let the compiler vectorise it (a
// byte pointer may otherwise alias the floats).
void blendRows(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, float weight,
               float* __restrict v, int from, int to) {
  for (int k = from; k < to; ++k)
    v[k] = static_cast<float>(a[k]) + (static_cast<float>(b[k]) - static_cast<float>(a[k])) * weight;
}

// sum[k] += v[k] + (v[k + 4] − v[k])·weight[k] over [from, to): one rung's
// horizontal interpolation over a run of columns, channels interleaved.
inline void interpolateRun(const float* __restrict v, const float* __restrict weight, float* __restrict sum,
                           int from, int to) {
  for (int k = from; k < to; ++k) sum[k] += v[k] + (v[k + 4] - v[k]) * weight[k];
}

inline void storePixel(std::uint8_t* dst, const float rgb[3]) {
  dst[0] = static_cast<std::uint8_t>(std::clamp(rgb[0] + 0.5f, 0.0f, 255.0f));
  dst[1] = static_cast<std::uint8_t>(std::clamp(rgb[1] + 0.5f, 0.0f, 255.0f));
  dst[2] = static_cast<std::uint8_t>(std::clamp(rgb[2] + 0.5f, 0.0f, 255.0f));
  dst[3] = 255;
}

// Everything one output row of the 4-sample blur needs.
struct BlurRows {
  using L = Ladder<4>;
  const std::uint8_t* const* rows;  // input rows
  int w, h;
  float start, blur;
  bool linear;                      // falloff 0: the linear region exists
  const int* x0;                    // per rung, per column (linear region)
  const float* wx;
  const float* wx4;                 // per rung, per column, repeated for the 4 channels
  const std::int16_t* wx4q;         // the same in Q15
  // Per rung, the columns where its source offset (x0 − column) changes,
  // ending with w: the same for every row, so found once.
  const std::vector<int>* runStarts;
  const std::uint8_t* pixels;       // the input, rows of w × 4 bytes
};

// One channel (at bit `shift`) of eight bilinear samples from their four
// gathered taps.
__attribute__((target("arch=x86-64-v3"))) inline __m256 bilinearChannel(__m256i p00, __m256i p01, __m256i p10,
                                                                         __m256i p11, __m256 wx, __m256 wy,
                                                                         int shift) {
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
__attribute__((target("arch=x86-64-v3"))) inline void gatherPairs(const long long* base, __m256i index,
                                                                  __m256i& left, __m256i& right) {
  const __m256 lo = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(index), 4));
  const __m256 hi = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(index, 1), 4));
  left = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
  right = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
}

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
  const __m256 wF = _mm256_set1_ps(static_cast<float>(w)), minusOne = _mm256_set1_ps(-1.0f);
  const auto* pairBase = reinterpret_cast<const long long*>(c.pixels);
  int col = from;
  for (; col + 8 <= to; col += 8) {
    const __m256 x = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(col)), lane), half);
    const __m256 u = _mm256_sub_ps(_mm256_mul_ps(x, invW), half);
    const __m256 length = _mm256_sqrt_ps(_mm256_fmadd_ps(u, u, _mm256_mul_ps(tv, tv)));
    const __m256 s = _mm256_min_ps(one, _mm256_max_ps(zero, _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(length, length), startV), invRange)));
    // scale = s·blur / length, and 0 at the exact centre.
    const __m256 safe = _mm256_max_ps(length, _mm256_set1_ps(1e-30f));
    const __m256 scale = _mm256_and_ps(_mm256_div_ps(_mm256_mul_ps(s, blurV), safe), _mm256_cmp_ps(length, zero, _CMP_GT_OQ));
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
      const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(y0, wI), x0);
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
__attribute__((target("arch=x86-64-v3")))
void blurLinearAvx2(const BlurRows& c, int row, std::uint8_t* dst, int first, int last, std::int16_t* scratch) {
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
      const __m256i av = _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k))), 6);
      const __m256i bv = _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))), 6);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + k),
                          _mm256_add_epi16(av, _mm256_mulhrs_epi16(_mm256_sub_epi16(bv, av), weight)));
    }
    for (; k < to; ++k) {
      const int av = a[k] << 6, bv = b[k] << 6;
      v[k] = static_cast<std::int16_t>(av + (((bv - av) * wy + 16384) >> 15));
    }
  }
  std::int16_t* pairs = scratch + static_cast<std::size_t>(L::kRungs) * stride;
  for (int p = 0; p < 4; ++p)
    std::fill(pairs + p * stride + 4 * first, pairs + p * stride + 4 * last, std::int16_t{0});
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
        sum[k] = static_cast<std::int16_t>(sum[k] + source[k] + (((source[k + 4] - source[k]) * weight[k] + 16384) >> 15));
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

// One output row of the blur.
//
// Where the falloff is 0 and the strength below 1 (d < 1, the ellipse
// through the edge midpoints, 79 % of a picture), V = 2·blur·(u, t), so
// the sample at factor f lies at
//   x − 2·blur·f·(x / w − 0.5)  and  y − 2·blur·f·(y / h − 0.5):
// its column depends on the column alone and its row on the row alone. Per
// row, each rung's two source rows are blended once over the span the row
// needs; every pixel then takes one horizontal interpolation per rung, from
// column tables built once. Elsewhere each pixel samples directly.
//
// Built twice, for the x86-64 baseline and for x86-64-v3 (AVX2, FMA), and
// chosen when the program loads: a 12-megapixel photo took 245 ms with the
// baseline build alone and takes 160–200 ms with both, on the test machine.
__attribute__((target_clones("arch=x86-64-v3", "default")))
void blurRow(const BlurRows& c, int row, std::uint8_t* dst, float* blended, std::int16_t* fixedScratch) {
  using L = BlurRows::L;
  const int w = c.w, h = c.h;
  const Source source{c.rows, w, h};
  const float y = static_cast<float>(h - row) - 0.5f;
  const float t = y / static_cast<float>(h) - 0.5f;
  int first = w, last = w;
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (c.linear && 4 * t * t < 1.0f) {
    // Columns with 4·(u² + t²) < 1, one column of margin inside.
    const float half = std::sqrt(0.25f - t * t);
    first = std::clamp(static_cast<int>(std::ceil((0.5f - half) * static_cast<float>(w) - 0.5f)) + 1, 0, w);
    last = std::clamp(static_cast<int>(std::floor((0.5f + half) * static_cast<float>(w) - 0.5f)), first, w);
  }
  if (avx2 && first < last) {
    blurLinearAvx2(c, row, dst, first, last, fixedScratch);
  } else if (first < last) {
    for (int j = 0; j < L::kRungs && first < last; ++j) {
      const float py = y - 2.0f * c.blur * L::factor(j) * t;
      const float fy = withinReach(static_cast<float>(h) - py - 0.5f, h);
      const float fl = std::floor(fy);
      const int iy = static_cast<int>(fl);
      const float wy = fy - fl;
      const int lo = c.x0[static_cast<std::size_t>(j) * w + first];
      const int hi = c.x0[static_cast<std::size_t>(j) * w + last - 1] + 1;
      blendRows(c.rows[std::clamp(iy, 0, h - 1)], c.rows[std::clamp(iy + 1, 0, h - 1)], wy,
                blended + static_cast<std::size_t>(j) * 4 * w, 4 * lo, 4 * (hi + 1));
    }
    // Rung pairs (0, 1), (2, 3), (4, 5), (6, 7) summed into four rows:
    // red = pairs 0 and 1, green = 1 and 2, blue = 2 and 3. Along a row a
    // rung's source column is the output column minus an offset that
    // changes only every 70 or so columns (the rung is a zoom by about
    // 0.99): between those points the interpolation runs over contiguous
    // memory and vectorises.
    float* pairs = blended + static_cast<std::size_t>(L::kRungs) * 4 * w;
    std::fill(pairs, pairs + 4 * 4 * static_cast<std::size_t>(w), 0.0f);
    for (int j = 0; j < L::kRungs; ++j) {
      const int* x0 = c.x0 + static_cast<std::size_t>(j) * w;
      const float* v = blended + static_cast<std::size_t>(j) * 4 * w;
      const float* weight = c.wx4 + static_cast<std::size_t>(j) * 4 * w;
      float* sum = pairs + static_cast<std::size_t>(j / 2) * 4 * w;
      const std::vector<int>& starts = c.runStarts[j];
      // The run holding `first`, then each run up to `last`.
      auto run = std::upper_bound(starts.begin(), starts.end(), first) - 1;
      for (int col = first; col < last; ++run) {
        const int end = std::min(*(run + 1), last);
        interpolateRun(v + 4 * (x0[col] - col), weight, sum, 4 * col, 4 * end);
        col = end;
      }
    }
    const float* s01 = pairs;
    const float* s23 = pairs + 4 * static_cast<std::size_t>(w);
    const float* s45 = pairs + 8 * static_cast<std::size_t>(w);
    const float* s67 = pairs + 12 * static_cast<std::size_t>(w);
    for (int col = first; col < last; ++col) {
      const float rgb[3] = {(s01[4 * col] + s23[4 * col]) * 0.25f, (s23[4 * col + 1] + s45[4 * col + 1]) * 0.25f,
                            (s45[4 * col + 2] + s67[4 * col + 2]) * 0.25f};
      storePixel(dst + 4 * col, rgb);
    }
  }
  int leftDone = 0, rightDone = last;
  if (avx2 && w >= 2 && h >= 2) {  // the vector path reads taps in pairs
    // Positions stay within 2.75·|blur| of the picture.
    const bool farReach = !(std::abs(c.blur) * 2.75f + static_cast<float>(w + h) < 1e9f);
    leftDone = farReach ? blurDirectAvx2<true>(c, row, dst, 0, first) : blurDirectAvx2<false>(c, row, dst, 0, first);
    rightDone = farReach ? blurDirectAvx2<true>(c, row, dst, last, w) : blurDirectAvx2<false>(c, row, dst, last, w);
  }
  for (int col = leftDone; col < w; ++col) {
    if (col == first) col = std::max(last, rightDone);
    if (col >= w) break;
    const float x = static_cast<float>(col) + 0.5f;
    const float u = x / static_cast<float>(w) - 0.5f;
    const float length = std::sqrt(u * u + t * t);
    float vx = 0, vy = 0;
    if (length > 0) {
      const float s = std::clamp((2.0f * length - c.start) * (1.0f / (1.0f - c.start)), 0.0f, 1.0f);
      vx = u / length * s * c.blur;
      vy = t / length * s * c.blur;
    }
    float rgb[3];
    L::average([&](int j) { return source.sample(x - vx * L::factor(j), y - vy * L::factor(j)); }, rgb);
    storePixel(dst + 4 * col, rgb);
  }
}

// The blur of a whole picture with 4 samples and any falloff.
void blurWithLadder(const Image& in, Image& out, float start, float blur,
                    const std::function<void(std::uint8_t*, int)>& eachRow) {
  using L = BlurRows::L;
  const int w = in.width(), h = in.height();
  std::vector<const std::uint8_t*> rowPointers(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) rowPointers[y] = in.row(y);
  bool linear = start == 0.0f;

  // Column tables of the linear region, per rung.
  std::vector<int> x0(linear ? static_cast<std::size_t>(L::kRungs) * w : 0);
  std::vector<float> wx(x0.size());
  std::vector<float> wx4(4 * x0.size());
  for (int j = 0; j < L::kRungs && linear; ++j)
    for (int col = 0; col < w; ++col) {
      const float x = static_cast<float>(col) + 0.5f;
      const float px = x - 2.0f * blur * L::factor(j) * (x / static_cast<float>(w) - 0.5f);
      const float fx = withinReach(px - 0.5f, w);
      const int lower = std::clamp(static_cast<int>(std::floor(fx)), 0, w - 2);
      x0[static_cast<std::size_t>(j) * w + col] = lower;
      wx[static_cast<std::size_t>(j) * w + col] = std::clamp(fx - static_cast<float>(lower), 0.0f, 1.0f);
      for (int k = 0; k < 4; ++k)
        wx4[(static_cast<std::size_t>(j) * w + col) * 4 + k] = wx[static_cast<std::size_t>(j) * w + col];
    }
  // The row method reads each rung's blended source span from the first
  // column's source to the last one's: it needs every rung's source column
  // to grow (or stay) with the output column. The rung at factor f is a
  // zoom by 1 − 2·blur·f / w, so that holds only while w > 5.5·blur (f up
  // to 2.75); narrower pictures, or a large blur, sample directly.
  for (int j = 0; j < L::kRungs && linear; ++j) {
    const int* row = x0.data() + static_cast<std::size_t>(j) * w;
    linear = std::is_sorted(row, row + w);
  }
  std::vector<std::vector<int>> runStarts(linear ? L::kRungs : 0);
  for (int j = 0; j < L::kRungs && linear; ++j) {
    const int* row = x0.data() + static_cast<std::size_t>(j) * w;
    runStarts[j].push_back(0);
    for (int col = 1; col < w; ++col)
      if (row[col] - col != row[col - 1] - (col - 1)) runStarts[j].push_back(col);
    runStarts[j].push_back(w);
  }
  std::vector<std::int16_t> wx4q(wx4.size());
  for (std::size_t k = 0; k < wx4.size(); ++k)
    wx4q[k] = static_cast<std::int16_t>(std::lround(std::min(wx4[k] * 32768.0f, 32767.0f)));
  const BlurRows context{rowPointers.data(), w, h, start, blur, linear, x0.data(), wx.data(), wx4.data(), wx4q.data(),
                         runStarts.data(), in.data()};

#pragma omp parallel
  {
    // Per thread: each rung's blended source rows, then four rows of sums.
    std::vector<float> blended(linear ? static_cast<std::size_t>(L::kRungs + 4) * 4 * w : 0);
    std::vector<std::int16_t> fixedScratch(linear ? static_cast<std::size_t>(L::kRungs + 4) * 4 * w : 0);
#pragma omp for schedule(dynamic, 8)
    for (int row = 0; row < h; ++row) {
      blurRow(context, row, out.row(row), blended.data(), fixedScratch.data());
      if (eachRow) eachRow(out.row(row), row);
    }
  }
}

}  // namespace

Image VortanaS::outputImage() const { return outputImage(nullptr); }

Image VortanaS::outputImage(const std::function<void(std::uint8_t*, int)>& eachRow) const {
  if (inputImage == nullptr || inputImage->empty()) return {};
  const Image& in = *inputImage;
  Image out(in.width(), in.height(), in.scale());
  // The inputs as the float kernels can take them: NaN counts as 0 and a
  // magnitude beyond 10³⁰ as 10³⁰ (a float holds 3.4·10³⁸ at most).
  const auto usable = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -1e30, 1e30); };
  const double falloff = usable(inputFalloff), blurLength = usable(inputBlur), samples = usable(inputSamples);
  const auto start = static_cast<float>(falloff);
  const auto blur = static_cast<float>(blurLength);
  if (samples == 4 && in.width() >= 2) {
    blurWithLadder(in, out, start, blur, eachRow);
    return out;
  }
  // Other sample counts: the kernel as written, pixel by pixel.
  const int w = in.width(), h = in.height();
#pragma omp parallel for schedule(dynamic, 8)
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      float rgb[3];
      motionBlurPixel(in, col + 0.5, h - row - 0.5, samples, falloff, blurLength, rgb);
      storePixel(out.row(row) + 4 * col, rgb);
    }
    if (eachRow) eachRow(out.row(row), row);
  }
  return out;
}

}  // namespace vortana
