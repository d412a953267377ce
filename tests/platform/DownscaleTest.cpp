#include "platform/image/Downscale.h"

#include <vector>

#include <gtest/gtest.h>

namespace vortana {
namespace {

TEST(Downscale, SizesKeepTheProportionsAndNeverReachZero) {
  struct Case {
    int width, height, longest, outWidth, outHeight;
  };
  const Case cases[] = {
      {90, 60, 45, 45, 30}, {60, 90, 45, 30, 45}, {101, 33, 50, 50, 16},  {3000, 1, 10, 10, 1},
      {1, 3000, 7, 1, 7},   {40, 40, 40, 40, 40}, {40, 30, 1000, 40, 30},
  };
  for (const Case& c : cases) {
    Image picture(c.width, c.height);
    picture.fill(10, 20, 30, 255);
    const Image out = downscaleToFit(std::move(picture), c.longest);
    EXPECT_EQ(out.width(), c.outWidth) << c.width << " × " << c.height << " to " << c.longest;
    EXPECT_EQ(out.height(), c.outHeight) << c.width << " × " << c.height << " to " << c.longest;
    // A flat picture stays flat: the weights add up to one.
    EXPECT_EQ(out.row(out.height() / 2)[4 * (out.width() / 2)], 10);
  }
}

// Where a transparent area meets an opaque one, the filter's negative lobes
// must not make a colour exceed its alpha (invalid premultiplied data).
TEST(Downscale, PremultipliedColoursStayWithinTheirAlpha) {
  Image picture(60, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      std::uint8_t* p = picture.row(y) + 4 * x;
      const bool opaque = x >= 30;
      p[0] = p[1] = p[2] = p[3] = opaque ? 255 : 0;
    }
  const Image out = downscaleToFit(std::move(picture), 25);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const std::uint8_t* p = out.row(y) + 4 * x;
      for (int c = 0; c < 3; ++c) EXPECT_LE(p[c], p[3]) << x << "," << y;
    }
}

// The area filter: each output pixel the mean of the input it covers, a
// pixel cut by a border counting by its share; never enlarging.
TEST(Downscale, AreaFilterAveragesTheCoveredInput) {
  struct Case {
    std::vector<int> in;
    int width;
    std::vector<int> out;
  };
  const Case cases[] = {
      {{0, 100, 200, 40}, 2, {50, 120}},
      {{30, 90, 150}, 2, {50, 130}},  // 1.5 input pixels each: (30 + 45) / 1.5, (45 + 150) / 1.5
      {{10, 20, 30, 40, 50}, 1, {30}},
      {{10, 20}, 5, {10, 20}},  // asked larger: the picture's own size
  };
  for (const Case& c : cases) {
    Image picture(static_cast<int>(c.in.size()), 2);
    for (int y = 0; y < 2; ++y)
      for (std::size_t x = 0; x < c.in.size(); ++x) {
        std::uint8_t* p = picture.row(y) + 4 * x;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(c.in[x]);
        p[3] = 255;
      }
    const Image out = downscaleArea(picture, c.width, 1);
    ASSERT_EQ(out.width(), static_cast<int>(c.out.size()));
    ASSERT_EQ(out.height(), 1);
    for (std::size_t x = 0; x < c.out.size(); ++x) {
      EXPECT_EQ(out.row(0)[4 * x], c.out[x]) << c.in.size() << " to " << c.width << ", pixel " << x;
      EXPECT_EQ(out.row(0)[4 * x + 3], 255);
    }
  }
  EXPECT_TRUE(downscaleArea(Image(), 4, 4).empty());
}

}  // namespace
}  // namespace vortana
