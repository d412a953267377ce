#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vortana {
namespace {

using Rgba = std::array<float, 4>;  // premultiplied, 0..1

std::uint8_t toByte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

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

Canvas::Canvas(int width, int height, Kind kind, double scale)
    : target_(width, height, scale), kind_(kind) {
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

void Canvas::rotate(double radians) {
  transform_ = transform_.after(AffineTransform::rotation(radians));
}

void Canvas::translate(double tx, double ty) {
  transform_ = transform_.after(AffineTransform::translation(tx, ty));
}

template <typename Sample>
void Canvas::paint(Rect rect, Sample&& sample) {
  if (target_.empty() || rect.width <= 0 || rect.height <= 0 || alpha_ <= 0) return;

  // Device-space bounds of the transformed rectangle, clipped to the canvas.
  const Point corners[4] = {transform_.apply({rect.x, rect.y}),
                            transform_.apply({rect.x + rect.width, rect.y}),
                            transform_.apply({rect.x, rect.y + rect.height}),
                            transform_.apply({rect.x + rect.width, rect.y + rect.height})};
  double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Point& p : corners) {
    minX = std::min(minX, p.x); maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y); maxY = std::max(maxY, p.y);
  }
  const int i0 = std::max(0, static_cast<int>(std::floor(minX)));
  const int i1 = std::min(width(), static_cast<int>(std::ceil(maxX)));
  const int j0 = std::max(0, static_cast<int>(std::floor(minY)));
  const int j1 = std::min(height(), static_cast<int>(std::ceil(maxY)));
  if (i0 >= i1 || j0 >= j1) return;

  const AffineTransform toUser = transform_.inverted();
  // The drawing alpha is quantised to a byte, as the platform does.
  const float globalAlpha = std::round(static_cast<float>(alpha_) * 255.0f) / 255.0f;
  const BlendMode mode = blendMode_;
  const bool opaque = kind_ == Kind::Opaque;
  const int h = height();

#pragma omp parallel for schedule(static)
  for (int j = j0; j < j1; ++j) {
    std::uint8_t* row = target_.row(h - 1 - j);
    for (int i = i0; i < i1; ++i) {
      const Point user = toUser.apply({i + 0.5, j + 0.5});
      if (user.x < rect.x || user.x >= rect.x + rect.width || user.y < rect.y ||
          user.y >= rect.y + rect.height) {
        continue;
      }
      const Rgba src = sample((user.x - rect.x) / rect.width,
                              (rect.y + rect.height - user.y) / rect.height);
      const float as = src[3] * globalAlpha;
      if (as <= 0 && mode != BlendMode::Normal) continue;
      std::uint8_t* px = row + 4 * i;
      const float ab = opaque ? 1.0f : px[3] / 255.0f;
      for (int c = 0; c < 3; ++c) {
        const float cs = src[c] * globalAlpha;
        const float cb = px[c] / 255.0f;
        px[c] = toByte(cs * (1 - ab) + cb * (1 - as) + blendTerm(mode, cb, ab, cs, as));
      }
      px[3] = opaque ? 255 : toByte(as + ab - as * ab);
    }
  }
}

void Canvas::drawImage(const Image& image, Rect rect) {
  if (image.empty()) return;
  paint(rect, [&image](double s, double t) { return sampleBilinear(image, s, t); });
}

void Canvas::fillRect(Rect rect, float r, float g, float b, float a) {
  const Rgba colour{r * a, g * a, b * a, a};
  paint(rect, [&colour](double, double) { return colour; });
}

Image Canvas::takeImage() { return std::move(target_); }

}  // namespace vortana
