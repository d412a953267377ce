#include "platform/filters/ColorCube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/Fixtures.h"

namespace vortana {
namespace {

std::vector<float> randomCube(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::vector<float> cube(ColorCube::expectedSize(n));
  for (std::size_t i = 0; i < cube.size(); ++i) cube[i] = i % 4 == 3 ? 1.0f : value(random);
  return cube;
}

// Independent reference: trilinear interpolation at v·(n − 1), in double.
std::array<int, 3> reference(const std::vector<float>& cube, int n, std::array<int, 3> rgb) {
  double lo[3], w[3];
  int i0[3], i1[3];
  for (int a = 0; a < 3; ++a) {
    const double c = rgb[a] / 255.0 * (n - 1);
    lo[a] = std::floor(c);
    i0[a] = static_cast<int>(lo[a]);
    i1[a] = std::min(i0[a] + 1, n - 1);
    w[a] = c - lo[a];
  }
  std::array<int, 3> out{};
  for (int k = 0; k < 3; ++k) {
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const int r = corner & 1 ? i1[0] : i0[0], g = corner & 2 ? i1[1] : i0[1],
                b = corner & 4 ? i1[2] : i0[2];
      const double weight = (corner & 1 ? w[0] : 1 - w[0]) * (corner & 2 ? w[1] : 1 - w[1]) *
                            (corner & 4 ? w[2] : 1 - w[2]);
      sum += weight * cube[4 * (r + n * (g + n * b)) + k];
    }
    out[k] = static_cast<int>(std::lround(std::clamp(sum, 0.0, 1.0) * 255));
  }
  return out;
}

TEST(ColorCube, MatchesTrilinearReferenceAtChosenColours) {
  for (int n : {2, 17, 64}) {
    const auto cube = randomCube(n, 7u + static_cast<unsigned>(n));
    const ColorCube filter(std::vector<float>(cube), n);
    const std::vector<std::array<int, 3>> colours = {
        {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {1, 128, 254}, {37, 200, 91}, {128, 128, 128}, {254, 3, 77}};
    Image image(static_cast<int>(colours.size()), 1);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      std::uint8_t* p = image.data() + 4 * i;
      p[0] = static_cast<std::uint8_t>(colours[i][0]);
      p[1] = static_cast<std::uint8_t>(colours[i][1]);
      p[2] = static_cast<std::uint8_t>(colours[i][2]);
      p[3] = 255;
    }
    filter.applyInPlace(image);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const auto expected = reference(cube, n, colours[i]);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(image.data()[4 * i + k], expected[k], 1) << "n=" << n << " colour " << i;
      EXPECT_EQ(image.data()[4 * i + 3], 255);
    }
  }
}

TEST(ColorCube, IdentityCubeLeavesEveryPixelUnchanged) {
  const int n = 64;
  std::vector<float> cube(ColorCube::expectedSize(n));
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        float* e = &cube[4 * (r + n * (g + n * b))];
        e[0] = r / 63.0f; e[1] = g / 63.0f; e[2] = b / 63.0f; e[3] = 1;
      }
  const Image input = test::gradient(256, 256);
  const Image output = ColorCube(std::move(cube), n).outputImage(input);
  EXPECT_EQ(test::maxDifference(input, output), 0);
}

TEST(ColorCube, InvalidCubeLeavesThePictureAlone) {
  Image image = test::gradient(4, 4);
  const Image before = image.copy();
  ColorCube(std::vector<float>(10, 0.5f), 64).applyInPlace(image);
  EXPECT_EQ(test::maxDifference(image, before), 0);
}

}  // namespace
}  // namespace vortana

#include "platform/filters/ColorControls.h"

namespace vortana {
namespace {

TEST(ColorCube, AnAffineChannelMapFoldsIntoTheCube) {
  const ColorCube cube(randomCube(33, 5), 33);
  const ColorControls tone{1.0, 0.07, 1.1};
  const Image input = test::gradient(200, 150);
  Image separate = cube.outputImage(input);
  tone.applyInPlace(separate);
  const Image folded =
      cube.withAffineChannelMap(tone.contrast, (tone.brightness - 0.5) * tone.contrast + 0.5).outputImage(input);
  // The same up to the rounding the separate stages add in between.
  EXPECT_LE(test::maxDifference(folded, separate), 1);
  EXPECT_FALSE(ColorCube().withAffineChannelMap(2, 0).valid());
}

}  // namespace
}  // namespace vortana
