// Points, rectangles and affine transforms of the drawing service, with its
// conventions: origin bottom-left, y up, transforms concatenated so that the
// newest one applies first to user coordinates.
#pragma once

#include <cmath>

namespace vortana {

struct Point {
  double x = 0;
  double y = 0;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

  // `first` applied before this transform.
  AffineTransform after(const AffineTransform& first) const {
    return {a * first.a + c * first.b, b * first.a + d * first.b,        a * first.c + c * first.d,
            b * first.c + d * first.d, a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
  }

  AffineTransform inverted() const {
    const double det = a * d - b * c;
    if (det == 0) return {};
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }

  static AffineTransform rotation(double radians) {
    const double s = std::sin(radians);
    const double k = std::cos(radians);
    return {k, s, -s, k, 0, 0};
  }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
};

}  // namespace vortana
