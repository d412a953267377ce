#include "engine/DateStamp.h"

#include <gtest/gtest.h>

#include "support/Fixtures.h"

namespace vortana {
namespace {

Date utc(int y, unsigned m, unsigned d, int hour) {
  using namespace std::chrono;
  return sys_days(year(y) / month(m) / day(d)) + hours(hour);
}

TEST(GetDateString, DerivesTheEnUsPatternFromTheTemplate) {
  EXPECT_EQ(datePatternFromTemplate("EEE, MMM d, ''yy", "en_US"), "EEE, MMM d, yy");
  EXPECT_EQ(getDateString(utc(2026, 12, 12, 12), "UTC"), "Sat, Dec 12, 26");
  EXPECT_EQ(getDateString(utc(2001, 3, 5, 23), "UTC"), "Mon, Mar 5, 01");
  // The device's zone decides the day.
  EXPECT_EQ(getDateString(utc(2026, 12, 12, 23), "Asia/Tokyo"), "Sun, Dec 13, 26");
  EXPECT_EQ(stampText("Sat, Dec 12, 26"), " SAT, DEC 12, 26  ");
}

TEST(StampGeometry, TiesTheLabelToTheShortSideOfA12MegapixelPhoto) {
  for (const Size size : {Size{3024, 4032}, Size{4032, 3024}}) {
    const StampGeometry g = stampGeometry(size);
    EXPECT_NEAR(g.width, 430.1, 1e-9);
    EXPECT_NEAR(g.height, 110.1, 0.05);
    EXPECT_NEAR(g.fontSize, 60.0, 0.05);
  }
  EXPECT_DOUBLE_EQ(stampGeometry({1000, 1000}).widthFactor, 0.142195767195767);
  EXPECT_DOUBLE_EQ(stampGeometry({1001, 1000}).widthFactor, 0.106646825396825);
}

TEST(ImageWithView, RendersTheLabelAtTheScreenScaleInTheStampColours) {
  const Image portrait = imageWithView({3024, 4032}, "Sat, Dec 12, 26", 2.0, VORTANA_TEST_FONT);
  const Image landscape = imageWithView({4032, 3024}, "Sat, Dec 12, 26", 2.0, VORTANA_TEST_FONT);
  ASSERT_FALSE(portrait.empty());
  EXPECT_EQ(portrait.width(), landscape.width());
  EXPECT_EQ(portrait.height(), landscape.height());
  EXPECT_EQ(portrait.width(), 861);   // 430.1 points × 2, rounded up
  EXPECT_EQ(portrait.height(), 221);  // 110.13 points × 2, rounded up
  EXPECT_NEAR(portrait.size().width, 430.1, 0.5);
  EXPECT_NEAR(portrait.size().height, 110.1, 0.5);

  // The border is the opaque stamp colour; the middle carries light text.
  const std::uint8_t* border = portrait.row(110) + 4 * 1;
  EXPECT_NEAR(border[0], 204, 2);
  EXPECT_NEAR(border[1], 197, 2);
  EXPECT_NEAR(border[2], 169, 2);
  EXPECT_EQ(border[3], 255);
  int textPixels = 0;
  for (int x = 100; x < 760; ++x) {
    const std::uint8_t* p = portrait.row(110) + 4 * x;
    if (p[3] > 240 && p[0] > 190) ++textPixels;
  }
  EXPECT_GT(textPixels, 20);
  // Between letters: the 20 % background over the shadow, never clear.
  const std::uint8_t* gap = portrait.row(20) + 4 * 430;
  EXPECT_GT(gap[3], 51);

  EXPECT_TRUE(imageWithView({3024, 4032}, "", 2.0, VORTANA_TEST_FONT).empty());
}

// A 100 × 20 stamp: white, blue in its first 10 columns, green in its top
// 4 rows, red in its bottom 2 rows (the rows that fall off the picture).
Image markedStamp() {
  Image stamp(100, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) {
      std::uint8_t* p = stamp.row(y) + 4 * x;
      p[0] = 255;
      p[1] = 255;
      p[2] = 255;
      p[3] = 255;
      if (x < 10) {
        p[0] = 0;
        p[1] = 0;
      }
      if (y < 4) {
        p[0] = 0;
        p[2] = 0;
      }
      if (y >= 18) {
        p[1] = 0;
        p[2] = 0;
        p[0] = 255;
      }
    }
  return stamp;
}

enum class Colour { Black, White, Blue, Green, Red };
Colour at(const Image& image, int x, int row) {
  const std::uint8_t* p = image.row(row) + 4 * x;
  if (p[0] > 200 && p[1] > 200 && p[2] > 200) return Colour::White;
  if (p[2] > 200 && p[0] < 50) return Colour::Blue;
  if (p[1] > 200 && p[0] < 50) return Colour::Green;
  if (p[0] > 200 && p[1] < 50) return Colour::Red;
  return Colour::Black;
}

TEST(DrawDateStamp, LandscapeStampSitsOnTheBottomEdgeOneLengthInFromTheRight) {
  Canvas canvas(1000, 600, Canvas::Kind::Opaque);
  drawDateStamp(canvas, markedStamp());
  const Image out = canvas.takeImage();
  EXPECT_EQ(at(out, 805, 599), Colour::Blue);   // left end, bottom row of the picture
  EXPECT_EQ(at(out, 850, 599), Colour::White);  // the red rows fell outside
  EXPECT_EQ(at(out, 850, 583), Colour::Green);  // top rows, 18 pixels up
  EXPECT_EQ(at(out, 850, 581), Colour::Black);  // above the stamp
  EXPECT_EQ(at(out, 799, 590), Colour::Black);  // x = w − 2·lw is its left edge
  EXPECT_EQ(at(out, 900, 590), Colour::Black);  // its right end lw in from the border
  EXPECT_EQ(at(out, 899, 590), Colour::White);
}

TEST(DrawDateStamp, PortraitStampRunsDownTheLeftEdgeWithLetterTopsInward) {
  Canvas canvas(600, 1000, Canvas::Kind::Opaque);
  drawDateStamp(canvas, markedStamp());
  EXPECT_DOUBLE_EQ(canvas.transform().a, 1.0);  // the turn does not outlive the stamp
  EXPECT_DOUBLE_EQ(canvas.transform().tx, 0.0);
  const Image out = canvas.takeImage();
  // y from lw = 100 to 2·lw = 200 above the bottom: rows 800–899.
  EXPECT_EQ(at(out, 5, 805), Colour::Blue);  // the text starts at the top
  EXPECT_EQ(at(out, 5, 850), Colour::White);
  EXPECT_EQ(at(out, 16, 850), Colour::Green);  // letter tops face the inside
  EXPECT_EQ(at(out, 0, 850), Colour::White);   // the red rows fell off the left edge
  EXPECT_EQ(at(out, 18, 850), Colour::Black);
  EXPECT_EQ(at(out, 5, 799), Colour::Black);
  EXPECT_EQ(at(out, 5, 900), Colour::Black);
  EXPECT_EQ(at(out, 5, 899), Colour::White);
}

TEST(DrawDateStamp, SquarePicturesUseTheLandscapePlacementAndEmptyStampsDrawNothing) {
  Canvas square(400, 400, Canvas::Kind::Opaque);
  drawDateStamp(square, markedStamp());
  EXPECT_EQ(at(square.image(), 205, 399), Colour::Blue);
  Canvas empty(50, 50, Canvas::Kind::Opaque);
  drawDateStamp(empty, Image());
  EXPECT_EQ(at(empty.image(), 25, 25), Colour::Black);
}

}  // namespace
}  // namespace vortana
