/*
 * Converts a frame description into an opaque RGBA Image. holdsTogether first checks the
 * description: a positive size, a pointer for each plane the layout uses, rows long enough, and
 * Packed32 offsets within 0–3. imageFromFrame then takes one of three loops: byte picking for
 * Packed32, pair unpacking for 4:2:2, or plane sampling for 4:2:0. The two YCbCr loops share one
 * fixed-point store built by coefficientsFor. Each output row depends only on its own source rows,
 * so the rows run in parallel under OpenMP.
 */
#include "platform/image/FramePixels.h"

#include <algorithm>
#include <cstdlib>

namespace vortana {
namespace {

// Fixed-point YCbCr to RGB, 16 fractional bits: R = y·Y' + rv·V',
// G = y·Y' − gu·U' − gv·V', B = y·Y' + bu·U', from the matrix's Kr and Kb.
struct Coefficients {
  // Each field is a factor times 65536, rounded to nearest; yOffset is the luma black level
  // subtracted first (16 for video range, 0 for full range).
  int y, rv, gu, gv, bu, yOffset;
};

Coefficients coefficientsFor(YuvMatrix matrix, bool fullRange) {
  const double kr = matrix == YuvMatrix::BT709 ? 0.2126 : 0.299;
  const double kb = matrix == YuvMatrix::BT709 ? 0.0722 : 0.114;
  const double kg = 1.0 - kr - kb;
  const double yScale = fullRange ? 1.0 : 255.0 / 219.0;
  const double cScale = fullRange ? 1.0 : 255.0 / 224.0;
  const auto fixed = [](double v) { return static_cast<int>(v * 65536.0 + 0.5); };
  return {fixed(yScale),
          fixed(2.0 * (1.0 - kr) * cScale),
          fixed(2.0 * kb * (1.0 - kb) / kg * cScale),
          fixed(2.0 * kr * (1.0 - kr) / kg * cScale),
          fixed(2.0 * (1.0 - kb) * cScale),
          fullRange ? 0 : 16};
}

inline std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Only row lengths are checked, not plane heights, and a stride's sign is ignored so reversed rows
// pass. Example: width 5 in NV12 gives chromaWidth 3, so the chroma stride must be at least 6
// bytes; in YUYV a row needs 4·3 = 12, as an odd width still ends on a whole pair.
bool holdsTogether(const FramePixels& f) {
  if (f.width <= 0 || f.height <= 0) return false;
  const bool packed422 = f.layout == FrameLayout::YUYV || f.layout == FrameLayout::UYVY;
  const int planes = f.layout == FrameLayout::Packed32 || packed422
                         ? 1
                         : (f.layout == FrameLayout::NV12 || f.layout == FrameLayout::NV21 ? 2 : 3);
  const int chromaWidth = (f.width + 1) / 2;
  for (int p = 0; p < planes; ++p) {
    if (f.planes[static_cast<std::size_t>(p)] == nullptr) return false;
    const int stride = f.strides[static_cast<std::size_t>(p)];
    int needed = f.width;
    if (f.layout == FrameLayout::Packed32) needed = 4 * f.width;
    else if (packed422) needed = 4 * ((f.width + 1) / 2);
    else if (p > 0) needed = planes == 2 ? 2 * chromaWidth : chromaWidth;
    if (std::abs(stride) < needed) return false;
  }
  // Each offset indexes one of a pixel's 4 bytes; anything outside 0–3 would read into the next
  // pixel or past the row.
  if (f.layout == FrameLayout::Packed32)
    for (const int o : f.order)
      if (o < 0 || o > 3) return false;
  return true;
}

}  // namespace

Image imageFromFrame(const FramePixels& f) {
  // An invalid description gives a default Image, which is empty.
  if (!holdsTogether(f)) return {};
  Image out(f.width, f.height);
  const int height = f.height, width = f.width;
  // Maps an upright row to its stored row; with bottomUp and height 4, y 0 reads stored row 3.
  const auto source = [&f, height](int plane, int y) {
    const std::size_t p = static_cast<std::size_t>(plane);
    const int row = f.bottomUp ? height - 1 - y : y;
    return f.planes[p] + static_cast<std::ptrdiff_t>(row) * f.strides[p];
  };
  if (f.layout == FrameLayout::Packed32) {
    const int r = f.order[0], g = f.order[1], b = f.order[2];
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = source(0, y);
      std::uint8_t* px = out.row(y);
      for (int x = 0; x < width; ++x, in += 4, px += 4) {
        px[0] = in[r];
        px[1] = in[g];
        px[2] = in[b];
        // Alpha is written as 255, never read, so the fourth source byte has no effect and every
        // pixel is opaque.
        px[3] = 255;
      }
    }
    return out;
  }
  const Coefficients c = coefficientsFor(f.matrix, f.fullRange);
  const auto store = [&c](std::uint8_t* px, int luma, int u, int v) {
    // Adding 32768, half of 65536, makes the >> 16 round to nearest. Video range: luma 16 with U =
    // V = 128 gives yy = 32768, so every channel is 0; luma 235 gives 219·76309 + 32768 =
    // 16744439, which shifts to 255.
    const int yy = (luma - c.yOffset) * c.y + 32768;
    u -= 128;
    v -= 128;
    px[0] = clampByte((yy + c.rv * v) >> 16);
    px[1] = clampByte((yy - c.gu * u - c.gv * v) >> 16);
    px[2] = clampByte((yy + c.bu * u) >> 16);
    px[3] = 255;
  };
  if (f.layout == FrameLayout::YUYV || f.layout == FrameLayout::UYVY) {
    // Byte offsets within a pair of pixels: first luma, U, second luma, V.
    const bool yuyv = f.layout == FrameLayout::YUYV;
    const int y0 = yuyv ? 0 : 1, uAt = yuyv ? 1 : 0, y1 = yuyv ? 2 : 3, vAt = yuyv ? 3 : 2;
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = source(0, y);
      std::uint8_t* px = out.row(y);
      for (int x = 0; x < width; ++x, px += 4) {
        // Pixels x and x + 1 (x even) share one 4-byte group and its U and V; x's parity picks the
        // first or second luma.
        const std::uint8_t* pair = in + 4 * (x / 2);
        store(px, pair[(x & 1) != 0 ? y1 : y0], pair[uAt], pair[vAt]);
      }
    }
    return out;
  }
  const bool interleaved = f.layout == FrameLayout::NV12 || f.layout == FrameLayout::NV21;
  const bool vFirst = f.layout == FrameLayout::YV12 || f.layout == FrameLayout::NV21;
#pragma omp parallel for schedule(static)
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* luma = source(0, y);
    // A chroma row serves two stored luma rows.
    const int cy = (f.bottomUp ? height - 1 - y : y) / 2;
    const auto chromaRow = [&f, cy](int plane) {
      const std::size_t p = static_cast<std::size_t>(plane);
      return f.planes[p] + static_cast<std::ptrdiff_t>(cy) * f.strides[p];
    };
    const std::uint8_t* first = chromaRow(1);
    // Only three-plane layouts have a second chroma plane; in YV12, plane 1 is V and plane 2 is U,
    // which vFirst swaps.
    const std::uint8_t* second = interleaved ? nullptr : chromaRow(2);
    std::uint8_t* px = out.row(y);
    for (int x = 0; x < width; ++x, px += 4) {
      int u, v;
      if (interleaved) {
        // One U,V (or V,U) byte pair serves two pixels, at byte 2·(x/2).
        const std::uint8_t* pair = first + 2 * (x / 2);
        u = vFirst ? pair[1] : pair[0];
        v = vFirst ? pair[0] : pair[1];
      } else {
        u = vFirst ? second[x / 2] : first[x / 2];
        v = vFirst ? first[x / 2] : second[x / 2];
      }
      store(px, luma[x], u, v);
    }
  }
  return out;
}

}  // namespace vortana
