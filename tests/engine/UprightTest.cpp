#include "engine/Upright.h"

#include <gtest/gtest.h>

namespace vortana {
namespace {

// A 3 × 2 raster whose red byte numbers the pixels 0–5 in reading order.
Image numbered() {
  Image image(3, 2, 2.0);
  for (int i = 0; i < 6; ++i) {
    std::uint8_t* p = image.data() + 4 * i;
    p[0] = static_cast<std::uint8_t>(i);
    p[1] = 0;
    p[2] = 0;
    p[3] = 255;
  }
  return image;
}

TEST(RemoveRotationForImage, TurnsEveryOrientationUpright) {
  // Upright layouts, read off the EXIF definitions of where row 0 and column 0 belong.
  struct Case {
    Orientation orientation;
    int width;
    std::vector<int> upright;
  };
  const Case cases[] = {
      {Orientation::UpMirrored, 3, {2, 1, 0, 5, 4, 3}},   {Orientation::Down, 3, {5, 4, 3, 2, 1, 0}},
      {Orientation::DownMirrored, 3, {3, 4, 5, 0, 1, 2}}, {Orientation::LeftMirrored, 2, {0, 3, 1, 4, 2, 5}},
      {Orientation::Right, 2, {3, 0, 4, 1, 5, 2}},        {Orientation::RightMirrored, 2, {5, 2, 4, 1, 3, 0}},
      {Orientation::Left, 2, {2, 5, 1, 4, 0, 3}},
  };
  for (const Case& c : cases) {
    Image input = numbered();
    input.setOrientation(c.orientation);
    const Image out = removeRotationForImage(std::move(input));
    EXPECT_EQ(out.orientation(), Orientation::Up);
    EXPECT_EQ(out.width(), c.width);
    EXPECT_EQ(out.scale(), 2.0);
    std::vector<int> got;
    for (int i = 0; i < 6; ++i) got.push_back(out.data()[4 * i]);
    EXPECT_EQ(got, c.upright) << "orientation " << static_cast<int>(c.orientation);
  }
}

// A picture larger than the tiles the turn walks in, not a whole number of
// them either way: every upright pixel is the stored one the EXIF
// definitions put there (the stored pixel's column in red, its row in green).
TEST(RemoveRotationForImage, TurnsPicturesOfManyTilesPixelForPixel) {
  const int sw = 150, sh = 70;
  Image stored(sw, sh);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      std::uint8_t* p = stored.row(y) + 4 * x;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 7;
      p[3] = 255;
    }
  // The stored pixel that shows at upright (x, y).
  const auto source = [&](int exif, int x, int y) -> std::pair<int, int> {
    switch (exif) {
      case 2:
        return {sw - 1 - x, y};
      case 3:
        return {sw - 1 - x, sh - 1 - y};
      case 4:
        return {x, sh - 1 - y};
      case 5:
        return {y, x};
      case 6:
        return {y, sh - 1 - x};
      case 7:
        return {sw - 1 - y, sh - 1 - x};
      case 8:
        return {sw - 1 - y, x};
      default:
        return {x, y};
    }
  };
  for (int exif = 2; exif <= 8; ++exif) {
    Image input = stored.copy();
    input.setOrientation(orientationFromExif(exif));
    const Image out = removeRotationForImage(std::move(input));
    ASSERT_EQ(out.width(), exif >= 5 ? sh : sw);
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x) {
        const auto [sx, sy] = source(exif, x, y);
        const std::uint8_t* p = out.row(y) + 4 * x;
        ASSERT_TRUE(p[0] == sx && p[1] == sy && p[2] == 7 && p[3] == 255)
            << "orientation " << exif << " at " << x << "," << y;
      }
  }
}

TEST(RemoveRotationForImage, ReturnsAnUprightPictureItselfWithoutACopy) {
  Image input = numbered();
  const std::uint8_t* pixels = input.data();
  const Image out = removeRotationForImage(std::move(input));
  EXPECT_EQ(out.data(), pixels);
  EXPECT_TRUE(removeRotationForImage(Image()).empty());
}

}  // namespace
}  // namespace vortana
