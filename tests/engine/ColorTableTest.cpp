#include "engine/ColorTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vortana {
namespace {

constexpr int kN = 64;

// A table as a function of the three indices, so any layout can be built
// from it and every entry checked.
std::array<std::uint8_t, 4> tableColour(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r * 4), static_cast<std::uint8_t>(g * 4 + 1),
          static_cast<std::uint8_t>(b * 4 + 2), 255};
}

// The table laid out as `columns` × (n / columns) tiles in reading order.
Image lutImage(int columns) {
  return lutImageFromTable(kN, columns, [](int r, int g, int b) {
    const auto c = tableColour(r, g, b);
    return std::array<std::uint8_t, 3>{c[0], c[1], c[2]};
  });
}

TEST(FilterWithLUT, BuildsTheCubeWithRedFastestFromTheSquareLayout) {
  const auto filter = filterWithLUT(lutImage(8), kN);
  ASSERT_TRUE(filter.has_value());
  EXPECT_EQ(filter->cubeDimension(), 64);
  ASSERT_EQ(filter->cubeData().size() * sizeof(float), 4'194'304u);
  const float* cube = filter->cubeData().data();
  for (int b : {0, 9, 63})
    for (int g : {0, 17, 63})
      for (int r : {0, 5, 63}) {
        const auto c = tableColour(r, g, b);
        const float* entry = cube + 4 * (r + kN * (g + kN * b));
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(entry[k], c[k] / 255.0f) << r << "," << g << "," << b;
      }
}

TEST(FilterWithLUT, PutsTheWorkedExamplePixelAtEntry12741) {
  Image image(512, 512);
  image.fill(0, 0, 0, 255);
  const std::uint8_t pixel[4] = {255, 128, 0, 255};
  std::memcpy(image.row(7) + 4 * (3 * 64 + 5), pixel, 4);
  image.row(0)[0] = 10;                       // top-left → entry 0
  image.row(511)[4 * 511 + 2] = 20;           // bottom-right → last entry
  const auto filter = filterWithLUT(image, kN);
  ASSERT_TRUE(filter.has_value());
  const float* entry = filter->cubeData().data() + 4 * 12'741;
  EXPECT_FLOAT_EQ(entry[0], 1.0f);
  EXPECT_NEAR(entry[1], 0.5019608f, 1e-7);
  EXPECT_FLOAT_EQ(entry[2], 0.0f);
  EXPECT_FLOAT_EQ(entry[3], 1.0f);
  EXPECT_FLOAT_EQ(filter->cubeData()[0], 10 / 255.0f);
  EXPECT_FLOAT_EQ(filter->cubeData()[4 * 262'143 + 2], 20 / 255.0f);
}

TEST(FilterWithLUT, GivesIdenticalCubesForSquareStripAndColumnLayouts) {
  const auto square = filterWithLUT(lutImage(8), kN);
  const auto strip = filterWithLUT(lutImage(64), kN);   // 4096 × 64
  const auto column = filterWithLUT(lutImage(1), kN);   // 64 × 4096
  ASSERT_TRUE(square && strip && column);
  const std::size_t bytes = square->cubeData().size() * sizeof(float);
  EXPECT_EQ(std::memcmp(square->cubeData().data(), strip->cubeData().data(), bytes), 0);
  EXPECT_EQ(std::memcmp(square->cubeData().data(), column->cubeData().data(), bytes), 0);
}

TEST(FilterWithLUT, RefusesPicturesThatDoNotHoldTheTable) {
  struct Case { int width, height, dimension; };
  for (const Case c : {Case{512, 256, 64}, Case{500, 512, 64}, Case{512, 520, 64},
                       Case{512, 512, 0}, Case{512, 512, -64}, Case{0, 0, 64}}) {
    Image image(c.width, c.height);
    image.fill(1, 2, 3, 255);
    EXPECT_FALSE(filterWithLUT(image, c.dimension).has_value())
        << c.width << "×" << c.height << " n=" << c.dimension;
  }
}

TEST(FilterWithLUT, KeepsPremultipliedBytesSoTransparentPixelsGiveZeroEntries) {
  Image image(8, 8);  // dimension 4: 2 × 2 tiles of 4 × 4
  image.fill(0, 0, 0, 0);
  const std::uint8_t half[4] = {64, 32, 0, 128};
  std::memcpy(image.row(0) + 4, half, 4);
  const auto filter = filterWithLUT(image, 4);
  ASSERT_TRUE(filter.has_value());
  for (int k = 0; k < 4; ++k) EXPECT_EQ(filter->cubeData()[k], 0.0f);
  EXPECT_FLOAT_EQ(filter->cubeData()[4 + 0], 64 / 255.0f);
  EXPECT_FLOAT_EQ(filter->cubeData()[4 + 3], 128 / 255.0f);
}

TEST(CreateRGBABitmapFromImage, CopiesTheRasterTopRowFirstAndRefusesEmptyImages) {
  Image image(3, 2);
  for (std::size_t i = 0; i < image.byteCount(); ++i) image.data()[i] = static_cast<std::uint8_t>(i);
  image.setOrientation(Orientation::Right);  // a raster is drawn as stored
  const auto block = createRGBABitmapFromImage(image);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block.get(), image.data(), image.byteCount()), 0);
  EXPECT_EQ(createRGBABitmapFromImage(Image()), nullptr);
}

}  // namespace
}  // namespace vortana
