#include "platform/graphics/Canvas.h"

#include "platform/graphics/FixedStretchBlend.h"
#include "platform/graphics/PixelVector.h"
#include "platform/foundation/CpuLevels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace vortana {
namespace {

inline Float4 load4(const std::uint8_t* p) { return loadPixel(p); }
inline void store4(std::uint8_t* p, Float4 v) { storePixel(p, v); }

// Source-over compositing with a separable blend (W3C compositing), from
// premultiplied values in 0..255 units (cb = αb·Cb, cs = αs·Cs), so that
// no division is needed:
//   co = cs·(1 − αb) + cb·(1 − αs) + αs·αb·B(Cb, Cs),   αo = αs + αb − αs·αb.
// For valid premultiplied pixels this equals the textbook form with
// un-premultiplied colours; pixels whose colour exceeds their alpha (the
// grain layer has them) blend by the same linear formulas, unclamped.
// Overlay tests the backdrop: Cb ≤ 0.5, that is 2·cb ≤ αb. Alpha comes last.
template <BlendMode Mode, bool Opaque>
inline Float4 composite(Float4 cb, Float4 cs) {
  const float as = cs[3] * (1.0f / 255.0f);
  const float ab = Opaque ? 1.0f : cb[3] * (1.0f / 255.0f);
  Float4 term;
  if constexpr (Mode == BlendMode::Normal) {
    term = cs * ab;
  } else if constexpr (Mode == BlendMode::Multiply) {
    term = cb * cs * (1.0f / 255.0f);
  } else if constexpr (Mode == BlendMode::Screen) {
    term = cb * as + cs * ab - cb * cs * (1.0f / 255.0f);
  } else {
    const Float4 low = 2.0f * cb * cs * (1.0f / 255.0f);
    const Float4 high = 255.0f * as * ab - 2.0f * (ab * 255.0f - cb) * (as * 255.0f - cs) * (1.0f / 255.0f);
    const Float4 abv = {ab * 255.0f, ab * 255.0f, ab * 255.0f, ab * 255.0f};
    term = 2.0f * cb <= abv ? low : high;
  }
  Float4 out = cs * (1.0f - ab) + cb * (1.0f - as) + term;
  out[3] = Opaque ? 255.0f : (as + ab - as * ab) * 255.0f;
  return out;
}

// The same with the mode and canvas kind chosen at run time.
inline Float4 compositePixel(BlendMode mode, bool opaque, Float4 cb, Float4 cs) {
  switch (mode) {
    case BlendMode::Normal:
      return opaque ? composite<BlendMode::Normal, true>(cb, cs) : composite<BlendMode::Normal, false>(cb, cs);
    case BlendMode::Multiply:
      return opaque ? composite<BlendMode::Multiply, true>(cb, cs) : composite<BlendMode::Multiply, false>(cb, cs);
    case BlendMode::Screen:
      return opaque ? composite<BlendMode::Screen, true>(cb, cs) : composite<BlendMode::Screen, false>(cb, cs);
    case BlendMode::Overlay:
      return opaque ? composite<BlendMode::Overlay, true>(cb, cs) : composite<BlendMode::Overlay, false>(cb, cs);
  }
  return cb;
}

using Rgba = std::array<float, 4>;  // premultiplied, 0..1

// Bilinear sample of premultiplied pixels at (s, t) in 0..1, t = 0 at the
// top row; beyond the edge the edge pixel repeats.
Rgba sampleBilinear(const Image& image, double s, double t) {
  const double fx = s * image.width() - 0.5;
  const double fy = t * image.height() - 0.5;
  const double flx = std::floor(fx);
  const double fly = std::floor(fy);
  const auto wx = static_cast<float>(fx - flx);
  const auto wy = static_cast<float>(fy - fly);
  const int maxX = image.width() - 1;
  const int maxY = image.height() - 1;
  const int x0 = std::clamp(static_cast<int>(flx), 0, maxX);
  const int x1 = std::clamp(static_cast<int>(flx) + 1, 0, maxX);
  const int y0 = std::clamp(static_cast<int>(fly), 0, maxY);
  const int y1 = std::clamp(static_cast<int>(fly) + 1, 0, maxY);
  const std::uint8_t* r0 = image.row(y0);
  const std::uint8_t* r1 = image.row(y1);
  Rgba out{};
  for (int c = 0; c < 4; ++c) {
    const float top = r0[4 * x0 + c] + (r0[4 * x1 + c] - r0[4 * x0 + c]) * wx;
    const float bottom = r1[4 * x0 + c] + (r1[4 * x1 + c] - r1[4 * x0 + c]) * wx;
    out[c] = (top + (bottom - top) * wy) / 255.0f;
  }
  return out;
}

}  // namespace

Canvas::Canvas(int width, int height, Kind kind, double scale) : target_(width, height, scale), kind_(kind) {
  if (kind == Kind::Opaque) {
    target_.fill(0, 0, 0, 255);
  } else {
    target_.fill(0, 0, 0, 0);
  }
}

Canvas::Canvas(Image target, Kind kind) : target_(std::move(target)), kind_(kind) {
  target_.setOrientation(Orientation::Up);
  if (kind == Kind::Opaque) {
    std::uint8_t* p = target_.data();
    for (std::size_t i = 3; i < target_.byteCount(); i += 4) p[i] = 255;
  }
}

Canvas::Canvas(Image band, Kind kind, int fullHeight, int firstRow) : Canvas(std::move(band), kind) {
  fullHeight_ = fullHeight;
  firstRow_ = firstRow;
}

void Canvas::rotate(double radians) { transform_ = transform_.after(AffineTransform::rotation(radians)); }

void Canvas::translate(double tx, double ty) { transform_ = transform_.after(AffineTransform::translation(tx, ty)); }

template <typename Sample>
void Canvas::paint(Rect rect, Sample&& sample) {
  if (target_.empty() || rect.width <= 0 || rect.height <= 0 || alpha_ <= 0) return;

  // Device-space bounds of the transformed rectangle, clipped to the canvas.
  const Point corners[4] = {transform_.apply({rect.x, rect.y}), transform_.apply({rect.x + rect.width, rect.y}),
                            transform_.apply({rect.x, rect.y + rect.height}),
                            transform_.apply({rect.x + rect.width, rect.y + rect.height})};
  double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Point& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const int i0 = std::max(0, static_cast<int>(std::floor(minX)));
  const int i1 = std::min(width(), static_cast<int>(std::ceil(maxX)));
  const int j0 = std::max(bandLow(), static_cast<int>(std::floor(minY)));
  const int j1 = std::min(bandHigh(), static_cast<int>(std::ceil(maxY)));
  if (i0 >= i1 || j0 >= j1) return;

  const AffineTransform toUser = transform_.inverted();
  // The drawing alpha is quantised to a byte, as the platform does.
  const float globalAlpha = std::round(static_cast<float>(alpha_) * 255.0f) / 255.0f;
  const BlendMode mode = blendMode_;
  const bool opaque = kind_ == Kind::Opaque;

#pragma omp parallel for schedule(static)
  for (int j = j0; j < j1; ++j) {
    std::uint8_t* row = target_.row(memoryRow(j));
    for (int i = i0; i < i1; ++i) {
      const Point user = toUser.apply({i + 0.5, j + 0.5});
      if (user.x < rect.x || user.x >= rect.x + rect.width || user.y < rect.y || user.y >= rect.y + rect.height) {
        continue;
      }
      const Rgba src = sample((user.x - rect.x) / rect.width, (rect.y + rect.height - user.y) / rect.height);
      const float as = src[3] * globalAlpha;
      if (as <= 0 && mode != BlendMode::Normal) continue;
      std::uint8_t* px = row + 4 * i;
      const Float4 cs = Float4{src[0], src[1], src[2], src[3]} * (255.0f * globalAlpha);
      store4(px, compositePixel(mode, opaque, load4(px), cs));
    }
  }
}

void Canvas::drawImage(const Image& image, Rect rect) {
  if (image.empty()) return;
  if (axisAligned()) {
    drawImageAxisAligned(ImageRows{image.width(), image.height(), [&image](int row) { return image.row(row); }}, rect);
    return;
  }
  paint(rect, [&image](double s, double t) { return sampleBilinear(image, s, t); });
}

void Canvas::drawImage(const ImageRows& image, Rect rect) {
  if (image.width <= 0 || image.height <= 0 || !axisAligned()) return;
  drawImageAxisAligned(image, rect);
}

namespace {

// One destination row: the source rows either side blended vertically once
// (in floats, over the source's width), then each pixel interpolated
// horizontally from them and composited. Built for the x86-64 baseline and
// for x86-64-v3, chosen at load time.
template <BlendMode Mode, bool Opaque>
VORTANA_CPU_LEVELS_TEMPLATE void compositeRow(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* bottom,
                                              float rowWeight, int imageWidth, int i0, int i1, const SampleTap* columns,
                                              float globalAlpha, bool exact, float* scratch) {
  if (!exact) {
    for (int k = 0; k < 4 * imageWidth; ++k)
      scratch[k] = static_cast<float>(top[k]) +
                   (static_cast<float>(bottom[k]) - static_cast<float>(top[k])) * rowWeight;
  }
  for (int i = i0; i < i1; ++i) {
    const SampleTap& c = columns[i - i0];
    if (c.lower < 0) continue;  // outside the rectangle
    Float4 cs;
    if (exact) {
      cs = load4(top + 4 * c.lower);
    } else {
      Float4 a, b;
      std::memcpy(&a, scratch + 4 * c.lower, sizeof a);
      std::memcpy(&b, scratch + 4 * c.upper, sizeof b);
      cs = a + (b - a) * c.weight;
    }
    cs *= globalAlpha;
    std::uint8_t* px = dst + 4 * i;
    store4(px, composite<Mode, Opaque>(load4(px), cs));
  }
}

template <BlendMode Mode, bool Opaque>
void compositeRows(Image& target, const ImageRows& image, int i0, int i1, const std::vector<SampleTap>& columns,
                   const std::vector<RowTap>& rows, float globalAlpha, bool exact) {
#pragma omp parallel
  {
    std::vector<float> scratch(exact ? 0 : 4 * static_cast<std::size_t>(image.width));
#pragma omp for schedule(static)
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto& [memoryRow, tap] = rows[r];
      compositeRow<Mode, Opaque>(target.row(memoryRow), image.row(tap.lower), image.row(tap.upper), tap.weight,
                                 image.width, i0, i1, columns.data(), globalAlpha, exact, scratch.data());
    }
  }
}

// Source taps along one axis for destination pixels [first, last): the
// user coordinate of each pixel centre, mapped into the image.
std::vector<SampleTap> axisTaps(int first, int last, double scale, double offset, double rectStart, double rectLength,
                                int imageLength, bool flip) {
  std::vector<SampleTap> taps;
  taps.reserve(static_cast<std::size_t>(last - first));
  for (int i = first; i < last; ++i) {
    const double user = (i + 0.5 - offset) / scale;
    if (user < rectStart || user >= rectStart + rectLength) {
      taps.push_back({-1, -1, 0});
      continue;
    }
    double t = (user - rectStart) / rectLength;
    if (flip) t = 1.0 - t;  // y up on the canvas, rows down in the image
    const double f = t * imageLength - 0.5;
    const double fl = std::floor(f);
    const int lower = static_cast<int>(fl);
    taps.push_back(
        {std::clamp(lower, 0, imageLength - 1), std::clamp(lower + 1, 0, imageLength - 1), static_cast<float>(f - fl)});
  }
  return taps;
}

}  // namespace

// Where an axis-aligned drawing of an image into `rect` samples it, for
// the rows a canvas holds.
struct Canvas::AxisAlignedTaps {
  int i0 = 0, i1 = 0;  // destination columns
  std::vector<SampleTap> columns, rowTaps;
  std::vector<RowTap> rows;  // the held rows the drawing covers
  bool empty() const { return i0 >= i1 || rows.empty(); }
};

Canvas::AxisAlignedTaps Canvas::axisAlignedTaps(int imageWidth, int imageHeight, Rect rect) const {
  AxisAlignedTaps taps;
  if (target_.empty() || rect.width <= 0 || rect.height <= 0) return taps;
  const double x0 = transform_.a * rect.x + transform_.tx;
  const double x1 = transform_.a * (rect.x + rect.width) + transform_.tx;
  const double y0 = transform_.d * rect.y + transform_.ty;
  const double y1 = transform_.d * (rect.y + rect.height) + transform_.ty;
  taps.i0 = std::max(0, static_cast<int>(std::floor(x0)));
  taps.i1 = std::min(width(), static_cast<int>(std::ceil(x1)));
  // The drawing's rows on the whole picture, and those of them in the band.
  const int all0 = std::max(0, static_cast<int>(std::floor(y0)));
  const int all1 = std::min(height(), static_cast<int>(std::ceil(y1)));
  const int j0 = std::max(bandLow(), all0);
  const int j1 = std::min(bandHigh(), all1);
  if (taps.i0 >= taps.i1 || j0 >= j1) return taps;

  taps.columns = axisTaps(taps.i0, taps.i1, transform_.a, transform_.tx, rect.x, rect.width, imageWidth, false);
  taps.rowTaps = axisTaps(all0, all1, transform_.d, transform_.ty, rect.y, rect.height, imageHeight, true);
  for (int j = j0; j < j1; ++j)
    if (taps.rowTaps[static_cast<std::size_t>(j - all0)].lower >= 0)
      taps.rows.emplace_back(memoryRow(j), taps.rowTaps[static_cast<std::size_t>(j - all0)]);
  return taps;
}

std::vector<int> Canvas::imageRowsRead(int imageHeight, Rect rect) const {
  std::vector<int> read;
  if (imageHeight <= 0 || !axisAligned()) return read;
  for (const auto& [memory, tap] : axisAlignedTaps(1, imageHeight, rect).rows) {
    read.push_back(tap.lower);
    read.push_back(tap.upper);
  }
  std::sort(read.begin(), read.end());
  read.erase(std::unique(read.begin(), read.end()), read.end());
  return read;
}

void Canvas::drawImageAxisAligned(const ImageRows& image, Rect rect) {
  if (alpha_ <= 0) return;
  const AxisAlignedTaps taps = axisAlignedTaps(image.width, image.height, rect);
  if (taps.empty()) return;
  const int i0 = taps.i0, i1 = taps.i1;
  const std::vector<SampleTap>& columns = taps.columns;
  const std::vector<RowTap>& rows = taps.rows;
  // The image lands pixel for pixel: no interpolation needed. Decided over
  // the whole drawing, so that a band takes the path the whole picture takes.
  bool exact = true;
  for (const SampleTap& c : columns) exact = exact && (c.lower < 0 || c.weight == 0.0f);
  for (const SampleTap& r : taps.rowTaps) exact = exact && (r.lower < 0 || r.weight == 0.0f);

  const float globalAlpha = std::round(static_cast<float>(alpha_) * 255.0f) / 255.0f;
  const bool opaque = kind_ == Kind::Opaque;
  if (opaque && !exact && drawStretchedOpaqueFixed(target_, image, blendMode_, i0, i1, columns, rows, globalAlpha))
    return;
  const auto run = [&]<BlendMode Mode>() {
    if (opaque) {
      compositeRows<Mode, true>(target_, image, i0, i1, columns, rows, globalAlpha, exact);
    } else {
      compositeRows<Mode, false>(target_, image, i0, i1, columns, rows, globalAlpha, exact);
    }
  };
  switch (blendMode_) {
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
      run.template operator()<BlendMode::Overlay>();
      break;
  }
}

void Canvas::fillRect(Rect rect, float r, float g, float b, float a) {
  const Rgba colour{r * a, g * a, b * a, a};
  paint(rect, [&colour](double, double) { return colour; });
}

Image Canvas::takeImage() { return std::move(target_); }

}  // namespace vortana
