// The vignette filter: darkens the periphery.
//
// Our model (the platform documents only "reduces the brightness at the
// periphery", radius 1 and intensity 0 by default): with d the distance of
// a pixel centre from the image centre divided by half the image diagonal
// (0 at the centre, 1 at the corners) and r the radius (r < 1),
//   out = c · (1 − intensity · t²),  t = clamp((d − r) / (1 − r), 0, 1).
// Radius 0 and intensity 0.5, as every look uses: corners 50 % darker, the
// middle of a long edge of a 3:4 picture 18 % darker, the centre untouched.
#pragma once

#include <vector>

#include "platform/image/Image.h"

namespace vortana {

struct Vignette {
  double radius = 1.0;
  double intensity = 0.0;

  // The factor at pixel (x, y) of a width × height picture.
  double factor(int x, int y, int width, int height) const;
  void applyInPlace(Image& image) const;

  // The vignette prepared for one picture size, applied row by row (so that
  // a stage producing rows can darken each while it is still in cache).
  class Rows {
   public:
    Rows(const Vignette& vignette, int width, int height);
    void apply(std::uint8_t* row, int y) const;

   private:
    double radius_, intensity_;
    int width_, height_;
    double r2_;
    std::vector<float> columnPart_;
    std::vector<float> columnTerm4_;  // radius 0 only: intensity · column part, per channel byte
  };
};

}  // namespace vortana
