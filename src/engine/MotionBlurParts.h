// The parts of the blur its schedules share: the sampler, the ladder of
// sample positions, what one output row needs; and the schedules of the
// 4-sample blur (the portable one, and the x86 vector kernels where those
// are built). Internal to the blur.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/foundation/VectorKernels.h"
#include "platform/graphics/PixelVector.h"
#include "platform/image/Image.h"

namespace vortana::motionblur {

// A sample coordinate (in pixels, before the floor) brought within one
// pixel of the picture: beyond that the sampler repeats the edge anyway,
// and any blur length, however large, then converts to an integer safely.
// NaN (from a NaN blur) becomes −1.
inline float withinReach(float f, int size) { return std::max(-1.0f, std::min(f, static_cast<float>(size))); }

// Bilinear RGBA at (px, py), y up, pixel centres on half units, clamped to
// the edge pixels; `rowAt(i)` gives memory row i. The one sampler of the
// blur: the reference kernel reads an image's rows, the schedules a table
// of row pointers.
template <typename RowAt>
inline Float4 sampleBilinear(const RowAt& rowAt, int w, int h, float px, float py) {
  const float fx = withinReach(px - 0.5f, w);
  const float fy = withinReach(static_cast<float>(h) - py - 0.5f, h);  // memory rows run downwards
  const float flx = std::floor(fx), fly = std::floor(fy);
  const float wx = fx - flx, wy = fy - fly;
  const int ix = static_cast<int>(flx), iy = static_cast<int>(fly);
  const int x0 = std::clamp(ix, 0, w - 1), x1 = std::clamp(ix + 1, 0, w - 1);
  const std::uint8_t* r0 = rowAt(std::clamp(iy, 0, h - 1));
  const std::uint8_t* r1 = rowAt(std::clamp(iy + 1, 0, h - 1));
  const Float4 a = loadPixel(r0 + 4 * x0), b = loadPixel(r0 + 4 * x1);
  const Float4 c = loadPixel(r1 + 4 * x0), d = loadPixel(r1 + 4 * x1);
  const Float4 top = a + (b - a) * wx;
  const Float4 bottom = c + (d - c) * wx;
  return top + (bottom - top) * wy;
}

// Row pointers and size of the input, for the sampling loops.
struct Source {
  const std::uint8_t* const* rows;
  int w, h;

  Float4 sample(float px, float py) const {
    return sampleBilinear([this](int i) { return rows[i]; }, w, h, px, py);
  }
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

// In the linear region, where rung j of the output row at destination y
// (t = y / h − 0.5) reads: the memory-row coordinate of its sample before
// the floor, in a picture h rows tall. The one place the schedules work it
// out.
inline float rungSourceRow(float y, float t, int j, float blur, int h) {
  const float py = y - 2.0f * blur * Ladder<4>::factor(j) * t;
  return withinReach(static_cast<float>(h) - py - 0.5f, h);
}

#if VORTANA_X86_KERNELS
// Whether the processor runs the AVX2 kernels: asked once, so that the
// schedule and the planes made for it always agree.
inline bool hasVectorKernels() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}
#endif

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
  bool linear;    // falloff 0: the linear region exists
  const int* x0;  // per rung, per column (linear region)
  const float* wx;
  const float* wx4;         // per rung, per column, repeated for the 4 channels
  const std::int16_t* wxq;  // per rung, per column, in Q15
  // Per memory row, the row's red, green and blue planes (w bytes each, one
  // after another) where the planar kernel reads it; null elsewhere.
  const std::uint8_t* const* planes;
  // Per rung, the columns where its source offset (x0 − column) changes,
  // ending with w: the same for every row, so found once.
  const std::vector<int>* runStarts;
  // The input rows held, w × 4 bytes each, one after another: memory row
  // `firstRow` of the picture is the first of them.
  const std::uint8_t* pixels;
  int firstRow;
};

// The column tables of the 4-sample blur for one picture width and blur:
// made once per picture, shared by all of its bands.
struct LadderTables {
  LadderTables(int w, float start, float blur);
  bool linear;  // falloff 0 and a picture wide enough for the row method
  std::vector<int> x0;
  std::vector<float> wx, wx4;
  std::vector<std::int16_t> wxq;
  std::vector<std::vector<int>> runStarts;
};

// The blur with 4 samples and any falloff of output rows [first, first +
// count) into `out` (count rows), from the input rows [windowFirst,
// windowFirst + windowRows) held one after another in `window`, which must
// hold every row those outputs read. Each finished row goes to `eachRow`
// (when set) with its row index in the picture.
void blurWithLadder(const LadderTables& tables, const std::uint8_t* window, int windowFirst, int windowRows, int w,
                    int h, float start, float blur, std::uint8_t* out, int first, int count,
                    const std::function<void(std::uint8_t*, int)>& eachRow);

#if VORTANA_X86_KERNELS
// Direct sampling of columns [from, to) with AVX2; returns the first column
// it did not do. FarReach: the blur can carry sample positions past the
// range of a 32-bit integer, so they are held near the picture first.
template <bool FarReach>
__attribute__((target("arch=x86-64-v3"))) int blurDirectAvx2(const BlurRows& c, int row, std::uint8_t* dst, int from,
                                                             int to);
// The linear span [first, last) with AVX2 in 16-bit fixed point, from the
// rows' colour planes (c.planes).
__attribute__((target("arch=x86-64-v3"))) void blurLinearAvx2(const BlurRows& c, int row, std::uint8_t* dst, int first,
                                                              int last, std::int16_t* scratch);
// A row of w RGBA pixels as its red, green and blue planes, one after another.
__attribute__((target("arch=x86-64-v3"))) void splitPlanesAvx2(const std::uint8_t* rgba, std::uint8_t* planes, int w);
#endif

}  // namespace vortana::motionblur
