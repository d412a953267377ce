#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/filters/ColorControls.h"
#include "platform/filters/Vignette.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

TEST(Vignette, DarkensCornersByHalfAndTheLongEdgeMiddleByAboutAFifth) {
  const Vignette look{0.0, 0.5};
  const int w = 300, h = 400;
  // Pixel centres nearest the corner, the middle of a long edge and the centre.
  EXPECT_NEAR(look.factor(0, 0, w, h), 0.5, 0.005);
  EXPECT_NEAR(look.factor(0, h / 2, w, h), 1 - 0.5 * (149.5 * 149.5) / (250.0 * 250.0), 1e-5);  // ≈ 0.82
  EXPECT_NEAR(look.factor(w / 2, h / 2, w, h), 1.0, 1e-5);
  Image picture = test::solid(w, h, 200, 100, 50);
  look.applyInPlace(picture);
  EXPECT_NEAR(picture.row(0)[0], 100, 1);
  EXPECT_NEAR(picture.row(h / 2)[0], 200 * look.factor(0, h / 2, w, h), 1);
  EXPECT_EQ(picture.row(h / 2)[4 * (w / 2)], 200);
  // Radius 1 or intensity 0: the identity.
  Image untouched = test::solid(8, 8, 9, 9, 9);
  Vignette{}.applyInPlace(untouched);
  EXPECT_EQ(untouched.row(0)[0], 9);
}

TEST(ColorControls, SaturationThenBrightnessThenContrastClampedOnlyAtTheEnd) {
  struct Case {
    ColorControls controls;
    std::uint8_t in[3];
    std::uint8_t out[3];
  };
  const Case cases[] = {
      {{1.0, 0.0, 1.0}, {10, 128, 250}, {10, 128, 250}},     // identity
      {{1.0, 0.07, 1.1}, {100, 128, 250}, {117, 148, 255}},  // look 0's tone
      {{1.0, 0.0, 1.12}, {0, 128, 200}, {0, 128, 209}},      // look 2's tone
      {{0.0, 0.0, 1.0}, {255, 0, 0}, {54, 54, 54}},          // grey by Rec. 709 weights
      {{1.0, 0.6, 0.5}, {255, 100, 0}, {255, 190, 140}},     // 1.6 is not clamped before contrast (else 191)
  };
  for (const Case& c : cases) {
    Image pixel(1, 1);
    pixel.data()[0] = c.in[0];
    pixel.data()[1] = c.in[1];
    pixel.data()[2] = c.in[2];
    pixel.data()[3] = 255;
    c.controls.applyInPlace(pixel);
    for (int k = 0; k < 3; ++k) {
      // Reference: the model's formula, per channel, in doubles.
      const double v = c.in[k] / 255.0;
      const double grey = 0.2126 * c.in[0] / 255.0 + 0.7152 * c.in[1] / 255.0 + 0.0722 * c.in[2] / 255.0;
      const double mapped = ((grey + c.controls.saturation * (v - grey)) + c.controls.brightness - 0.5) *
                                c.controls.contrast +
                            0.5;
      EXPECT_EQ(pixel.data()[k], std::lround(std::clamp(mapped, 0.0, 1.0) * 255)) << k;
      EXPECT_NEAR(pixel.data()[k], c.out[k], 1) << k;
    }
  }
}

}  // namespace
}  // namespace vortana
