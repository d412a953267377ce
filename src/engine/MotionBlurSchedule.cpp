// The portable schedule of the 4-sample blur: per row, the linear region
// (where each sample's column depends on the column alone) from blended
// source rows, the rest sampled directly; the x86 vector kernels take over
// parts of a row where they are built and the processor has them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/MotionBlurParts.h"

namespace vortana::motionblur {
namespace {

// v[k] = a[k] + (b[k] − a[k])·weight over [from, to): one rung's two source
// rows blended. The restrict qualifiers let the compiler vectorise it (a
// byte pointer may otherwise alias the floats).
void blendRows(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, float weight, float* __restrict v,
               int from, int to) {
  for (int k = from; k < to; ++k)
    v[k] = static_cast<float>(a[k]) + (static_cast<float>(b[k]) - static_cast<float>(a[k])) * weight;
}

// sum[k] += v[k] + (v[k + 4] − v[k])·weight[k] over [from, to): one rung's
// horizontal interpolation over a run of columns, channels interleaved.
inline void interpolateRun(const float* __restrict v, const float* __restrict weight, float* __restrict sum, int from,
                           int to) {
  for (int k = from; k < to; ++k) sum[k] += v[k] + (v[k + 4] - v[k]) * weight[k];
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
// On x86 built twice, for the x86-64 baseline and for x86-64-v3 (AVX2,
// FMA), and chosen when the program loads: a 12-megapixel photo took 245 ms
// with the baseline build alone and takes 160–200 ms with both, on the test
// machine.
VORTANA_X86_V3_CLONES
void blurRow(const BlurRows& c, int row, std::uint8_t* dst, float* blended, std::int16_t* fixedScratch) {
  using L = BlurRows::L;
  const int w = c.w, h = c.h;
  const Source source{c.rows, w, h};
  const float y = static_cast<float>(h - row) - 0.5f;
  const float t = y / static_cast<float>(h) - 0.5f;
  int first = w, last = w;
#if VORTANA_X86_KERNELS
  const bool avx2 = hasVectorKernels();
#endif
  if (c.linear && 4 * t * t < 1.0f) {
    // Columns with 4·(u² + t²) < 1, one column of margin inside.
    const float half = std::sqrt(0.25f - t * t);
    first = std::clamp(static_cast<int>(std::ceil((0.5f - half) * static_cast<float>(w) - 0.5f)) + 1, 0, w);
    last = std::clamp(static_cast<int>(std::floor((0.5f + half) * static_cast<float>(w) - 0.5f)), first, w);
  }
#if VORTANA_X86_KERNELS
  if (avx2 && first < last) {
    blurLinearAvx2(c, row, dst, first, last, fixedScratch);
  } else
#endif
      if (first < last) {
    for (int j = 0; j < L::kRungs && first < last; ++j) {
      const float fy = rungSourceRow(y, t, j, c.blur, h);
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
#if VORTANA_X86_KERNELS
  if (avx2 && w >= 2 && h >= 2) {  // the vector path reads taps in pairs
    // Positions stay within 2.75·|blur| of the picture.
    const bool farReach = !(std::abs(c.blur) * 2.75f + static_cast<float>(w + h) < 1e9f);
    leftDone = farReach ? blurDirectAvx2<true>(c, row, dst, 0, first) : blurDirectAvx2<false>(c, row, dst, 0, first);
    rightDone = farReach ? blurDirectAvx2<true>(c, row, dst, last, w) : blurDirectAvx2<false>(c, row, dst, last, w);
  }
#else
  (void)fixedScratch;  // the fixed-point scratch serves the vector kernel only
#endif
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

}  // namespace

LadderTables::LadderTables(int w, float start, float blur) : linear(start == 0.0f) {
  using L = BlurRows::L;
  // Column tables of the linear region, per rung.
  x0.resize(linear ? static_cast<std::size_t>(L::kRungs) * w : 0);
  wx.resize(x0.size());
  wx4.resize(4 * x0.size());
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
  runStarts.resize(linear ? L::kRungs : 0);
  for (int j = 0; j < L::kRungs && linear; ++j) {
    const int* row = x0.data() + static_cast<std::size_t>(j) * w;
    runStarts[j].push_back(0);
    for (int col = 1; col < w; ++col)
      if (row[col] - col != row[col - 1] - (col - 1)) runStarts[j].push_back(col);
    runStarts[j].push_back(w);
  }
  wxq.resize(wx.size());
  for (std::size_t k = 0; k < wx.size(); ++k)
    wxq[k] = static_cast<std::int16_t>(std::lround(std::min(wx[k] * 32768.0f, 32767.0f)));
}

void blurWithLadder(const LadderTables& tables, const std::uint8_t* window, int windowFirst, int windowRows, int w,
                    int h, float start, float blur, std::uint8_t* out, int first, int count,
                    const std::function<void(std::uint8_t*, int)>& eachRow) {
  using L = BlurRows::L;
  // Row pointers by the picture's row index; rows outside the window are
  // never read (the caller's window covers the blur's reach).
  std::vector<const std::uint8_t*> rowPointers(static_cast<std::size_t>(h), nullptr);
  const std::size_t stride = 4 * static_cast<std::size_t>(w);
  for (int y = 0; y < windowRows; ++y) rowPointers[static_cast<std::size_t>(windowFirst + y)] = window + stride * y;
  const bool linear = tables.linear;
  // The vector kernel of the linear region reads the rows' colour planes,
  // made per run of output rows for the rows the run reads.
#if VORTANA_X86_KERNELS
  const bool planar = linear && hasVectorKernels();
#endif
  std::vector<const std::uint8_t*> planePointers(static_cast<std::size_t>(h), nullptr);
  std::vector<std::uint8_t> planes;
  const BlurRows context{rowPointers.data(),
                         w,
                         h,
                         start,
                         blur,
                         linear,
                         tables.x0.data(),
                         tables.wx.data(),
                         tables.wx4.data(),
                         tables.wxq.data(),
                         planePointers.data(),
                         tables.runStarts.data(),
                         window,
                         windowFirst};

  // Runs of output rows, so that the planes held stay a few hundred rows
  // however many rows are asked for.
  constexpr int kRun = 256;
  for (int runFirst = first; runFirst < first + count; runFirst += kRun) {
    const int runEnd = std::min(first + count, runFirst + kRun);
#if VORTANA_X86_KERNELS
    int lowest = 0, highest = -1;  // the rows the run's rungs read
    if (planar) {
      lowest = h;
      for (int row = runFirst; row < runEnd; ++row) {
        const float y = static_cast<float>(h - row) - 0.5f;
        const float t = y / static_cast<float>(h) - 0.5f;
        for (int j = 0; j < L::kRungs; ++j) {
          const int iy = static_cast<int>(std::floor(rungSourceRow(y, t, j, blur, h)));
          lowest = std::min(lowest, iy);
          highest = std::max(highest, iy + 1);
        }
      }
      // A row more either side: the kernel works the position out in its
      // own build (with fused multiply-adds), which may round it across a
      // row; the window holds that margin.
      lowest = std::max(lowest - 1, windowFirst);
      highest = std::min(highest + 1, windowFirst + windowRows - 1);
      std::fill(planePointers.begin(), planePointers.end(), nullptr);
      planes.resize(3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(std::max(highest - lowest + 1, 0)));
    }
#endif
#pragma omp parallel
    {
#if VORTANA_X86_KERNELS
      if (planar) {
#pragma omp for schedule(static)
        for (int y = lowest; y <= highest; ++y) {
          std::uint8_t* split = planes.data() + 3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(y - lowest);
          splitPlanesAvx2(rowPointers[static_cast<std::size_t>(y)], split, w);
          planePointers[static_cast<std::size_t>(y)] = split;
        }
      }
#endif
      // Per thread: each rung's blended source rows, then four rows of sums
      // (the plain kernel's), and the vector kernel's scratch rows.
      std::vector<float> blended(linear ? static_cast<std::size_t>(L::kRungs + 4) * 4 * w : 0);
      std::vector<std::int16_t> fixedScratch(linear ? 18 * static_cast<std::size_t>(w) : 0);
#pragma omp for schedule(dynamic, 8)
      for (int row = runFirst; row < runEnd; ++row) {
        std::uint8_t* dst = out + stride * static_cast<std::size_t>(row - first);
        blurRow(context, row, dst, blended.data(), fixedScratch.data());
        if (eachRow) eachRow(dst, row);
      }
    }
  }
}

}  // namespace vortana::motionblur
