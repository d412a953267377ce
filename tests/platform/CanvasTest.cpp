/*
 * Checks Canvas drawing against numbers worked by hand or recomputed in doubles. It covers blend
 * modes on an opaque canvas, the bottom-left origin, bilinear stretching, the order of transforms,
 * and alpha on a premultiplied canvas. Each test draws into a fresh canvas and reads the result of
 * takeImage row by row. Row 0 of that result is the top of the canvas, while drawing rectangles
 * are measured from the bottom.
 */
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "support/Fixtures.h"

namespace vortana {
namespace {

// The worked cases of the compositing model (bytes before rounding).
struct BlendCase {
  // cb is the backdrop byte, cs the source byte and alpha the coverage byte. The four doubles are
  // the expected results for BlendMode values 0 to 3, in the order the loop casts them.
  std::uint8_t cb, cs, alpha;
  double normal, multiply, screen, overlay;
};
// In the first row, Multiply gives 200 × 100 / 255 = 78.43 and Screen gives 200 + 100 − 78.43 =
// 221.57. At alpha 128, Normal gives 100 × 128/255 + 200 × (1 − 128/255) = 149.80.
const BlendCase kBlendCases[] = {
    {200, 100, 255, 100, 78.43, 221.57, 188.14},
    {200, 100, 128, 149.80, 138.98, 210.83, 194.05},
    {50, 100, 255, 100, 19.61, 130.39, 39.22},
    {0, 255, 77, 77, 0, 77, 0},
};

TEST(Canvas, BlendModesOnAnOpaqueCanvasMatchTheWorkedCases) {
  for (const BlendCase& c : kBlendCases) {
    const double expected[4] = {c.normal, c.multiply, c.screen, c.overlay};
    for (int mode = 0; mode < 4; ++mode) {
      // Each mode gets a new canvas, so the two draws below meet only the backdrop and never each
      // other's output.
      Canvas canvas(test::solid(2, 2, c.cb, c.cb, c.cb), Canvas::Kind::Opaque);
      canvas.setBlendMode(static_cast<BlendMode>(mode));
      // Alpha from the picture's own alpha channel…
      Image source(1, 1);
      const std::uint8_t a = c.alpha;
      // The source pixel must be premultiplied, so each colour byte is cs × a / 255 rounded to the
      // nearest value. For cs 100 and a 128 that is (12800 + 127) / 255 = 50.
      source.fill(static_cast<std::uint8_t>((c.cs * a + 127) / 255), static_cast<std::uint8_t>((c.cs * a + 127) / 255),
                  static_cast<std::uint8_t>((c.cs * a + 127) / 255), a);
      // Drawn before setAlpha, so the coverage of this pixel comes from its own alpha byte.
      canvas.drawImage(source, {0, 0, 1, 1});
      // …and from the drawing alpha.
      canvas.setAlpha(a / 255.0);
      canvas.drawImage(test::solid(1, 1, c.cs, c.cs, c.cs), {1, 1, 1, 1});
      const Image out = canvas.takeImage();
      // The result is indexed from the top row, so on this 2 by 2 canvas row 1 is the bottom row,
      // and byte 4 of row 0 is the red of its second pixel.
      const std::uint8_t viaPixel = out.row(1)[0];  // bottom-left
      const std::uint8_t viaAlpha = out.row(0)[4];  // top-right
      // The pixel-alpha path gets 1.5 levels of tolerance against 1.0 for the drawing alpha,
      // because building its premultiplied source already rounded once.
      EXPECT_NEAR(viaPixel, expected[mode], 1.5) << "cb=" << int(c.cb) << " a=" << int(a) << " mode " << mode;
      EXPECT_NEAR(viaAlpha, expected[mode], 1.0) << "cb=" << int(c.cb) << " a=" << int(a) << " mode " << mode;
      // The opaque canvas keeps alpha at 255 after each draw.
      EXPECT_EQ(out.row(0)[3], 255);
    }
  }
}

TEST(Canvas, OriginIsBottomLeftAndTheImageTopRowLandsAtTheRectTop) {
  Canvas canvas(4, 4, Canvas::Kind::Opaque);
  Image twoRows(1, 2);
  twoRows.row(0)[0] = 200;
  twoRows.row(0)[1] = 0;
  twoRows.row(0)[2] = 0;
  twoRows.row(0)[3] = 255;
  twoRows.row(1)[0] = 0;
  twoRows.row(1)[1] = 200;
  twoRows.row(1)[2] = 0;
  twoRows.row(1)[3] = 255;
  canvas.drawImage(twoRows, {0, 0, 1, 2});  // the two bottom pixels of the left column
  const Image out = canvas.takeImage();
  EXPECT_EQ(out.row(2)[0], 200);  // image top row → upper of the two
  EXPECT_EQ(out.row(3)[1], 200);  // image bottom row → bottom row of the canvas
  EXPECT_EQ(out.row(0)[0], 0);    // top of the canvas untouched
}

TEST(Canvas, StretchesBilinearlyBetweenPixelCentres) {
  Canvas canvas(4, 1, Canvas::Kind::Opaque);
  Image twoPixels(2, 1);
  const std::uint8_t px[8] = {0, 0, 0, 255, 200, 100, 40, 255};
  std::memcpy(twoPixels.data(), px, 8);
  canvas.drawImage(twoPixels, {0, 0, 4, 1});
  const Image out = canvas.takeImage();
  // Canvas centres 0.5, 1.5, 2.5, 3.5 fall at source 0.25, 0.75, 1.25, 1.75 → x −0.25, 0.25, 0.75, 1.25.
  const int expected[4] = {0, 50, 150, 200};
  // Source x below 0 or above 1 clamps to the edge pixel, which is why the ends stay at 0 and 200
  // while 0.25 and 0.75 give 50 and 150.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out.data()[4 * i], expected[i], 1) << i;
}

// A stretched drawing with partial pixels at every edge, checked against
// bilinear sampling and the compositing formulas worked in doubles: the
// opaque canvas takes a 16-bit fixed-point path for these modes, and must
// stay within a level of them everywhere, including clamped edge samples.
TEST(Canvas, StretchedDrawingStaysWithinALevelOfTheExactBlend) {
  std::mt19937 random(7);
  Image source(7, 5);
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      std::uint8_t* p = source.row(y) + 4 * x;
      p[3] = static_cast<std::uint8_t>(random() % 256);
      // Each colour is drawn no higher than its alpha, so the value is a valid premultiplied one.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(random() % (p[3] + 1));  // premultiplied
    }
  }
  Image backdrop(23, 17);
  // The backdrop bytes are random, alpha included; the check below still expects 255 alpha
  // everywhere.
  for (std::size_t i = 0; i < backdrop.byteCount(); ++i) backdrop.data()[i] = static_cast<std::uint8_t>(random());
  // The rect is 18 by 13, starting at 2.5, 1.25, so it covers pixels only partly at every edge.
  // Pixels count as in or out by their centres, as the inside test below does.
  const Rect rect{2.5, 1.25, 18, 13};

  for (const BlendMode mode : {BlendMode::Normal, BlendMode::Multiply, BlendMode::Screen}) {
    for (const double alpha : {1.0, 0.6, 0.17}) {
      Canvas canvas(backdrop.copy(), Canvas::Kind::Opaque);
      canvas.setBlendMode(mode);
      canvas.setAlpha(alpha);
      canvas.drawImage(source, rect);
      const Image out = canvas.takeImage();
      // The drawing alpha is taken to the nearest byte before use, so 0.17 enters the model as
      // 43/255.
      const double g = std::round(alpha * 255) / 255;
      int worst = 0;
      for (int j = 0; j < backdrop.height(); ++j) {
        for (int i = 0; i < backdrop.width(); ++i) {
          // Both images are read bottom-up by j, so j matches the canvas y, which grows upward.
          const std::uint8_t* before = backdrop.row(backdrop.height() - 1 - j) + 4 * i;
          const std::uint8_t* after = out.row(out.height() - 1 - j) + 4 * i;
          const double x = i + 0.5, y = j + 0.5;
          const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
          // Maps the pixel centre into source coordinates, with y flipped because the rect's top
          // holds the source's top row. Subtracting half a pixel makes whole numbers fall on
          // source pixel centres.
          double fx = (x - rect.x) / rect.width * source.width() - 0.5;
          double fy = (rect.y + rect.height - y) / rect.height * source.height() - 0.5;
          const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
          fx -= x0;
          fy -= y0;
          const auto at = [&](int sx, int sy, int c) {
            return double(
                source.row(std::clamp(sy, 0, source.height() - 1))[4 * std::clamp(sx, 0, source.width() - 1) + c]);
          };
          const auto sample = [&](int c) {
            const double top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
            const double bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
            // Samples are premultiplied bytes. Dividing by 255 and scaling by g gives the source
            // colour and alpha as fractions, with the drawing alpha applied.
            return (top * (1 - fy) + bottom * fy) * g / 255;
          };
          const double as = sample(3);
          for (int c = 0; c < 3; ++c) {
            const double cb = before[c] / 255.0, cs = sample(c);
            double expected = before[c];
            if (inside) {
              // Premultiplied source over an opaque backdrop. For Multiply, cb(1 − as + cs) is
              // cs·cb plus the backdrop the source leaves uncovered.
              const double blended = mode == BlendMode::Normal     ? cs + cb * (1 - as)
                                     : mode == BlendMode::Multiply ? cb * (1 - as + cs)
                                                                   : cb + cs * (1 - cb);
              expected = blended * 255;
            }
            // ceil(|d| − 0.5) turns a difference up to 0.5 into 0 and one up to 1.5 into 1, so
            // worst ≤ 1 allows at most one and a half levels.
            worst = std::max(worst, static_cast<int>(std::ceil(std::abs(after[c] - expected) - 0.5)));
          }
          EXPECT_EQ(after[3], 255);
        }
      }
      EXPECT_LE(worst, 1) << "mode " << static_cast<int>(mode) << " alpha " << alpha;
    }
  }
}

TEST(Canvas, TransformsApplyNewestFirst) {
  // Rotate by 3π/2 then translate by (−2, 0): a point (px, py) lands at (py, 2 − px).
  Canvas canvas(8, 8, Canvas::Kind::Opaque);
  canvas.rotate(3 * std::numbers::pi / 2);
  canvas.translate(-2, 0);
  // apply runs the newest operation first. The point (−1.5, 3) is translated to (−3.5, 3), then
  // the 3π/2 turn maps (x, y) to (y, −x), giving (3, 3.5).
  const Point p = canvas.transform().apply({-1.5, 3.0});
  EXPECT_NEAR(p.x, 3.0, 1e-12);
  EXPECT_NEAR(p.y, 3.5, 1e-12);
}

TEST(Canvas, PremultipliedCanvasCompositesAlpha) {
  Canvas canvas(1, 1, Canvas::Kind::Premultiplied);
  canvas.setAlpha(0.5);
  canvas.drawImage(test::solid(1, 1, 255, 0, 0), {0, 0, 1, 1});
  // The second draw lands on the first, so coverage builds to 0.5 + 0.5 × (1 − 0.5) = 0.75, which
  // is 191 as a byte.
  canvas.drawImage(test::solid(1, 1, 255, 0, 0), {0, 0, 1, 1});
  const Image out = canvas.takeImage();
  EXPECT_NEAR(out.data()[3], 191, 1);  // 1 − (1 − 0.5)²
  EXPECT_NEAR(out.data()[0], 191, 1);  // premultiplied red
}

}  // namespace
}  // namespace vortana
