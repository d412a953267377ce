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

TEST(RemoveRotationForImage, ReturnsAnUprightPictureItselfWithoutACopy) {
  Image input = numbered();
  const std::uint8_t* pixels = input.data();
  const Image out = removeRotationForImage(std::move(input));
  EXPECT_EQ(out.data(), pixels);
  EXPECT_TRUE(removeRotationForImage(Image()).empty());
}

}  // namespace
}  // namespace vortana
