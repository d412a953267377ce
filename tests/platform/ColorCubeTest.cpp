/*
 * Tests ColorCube, a float table read at 4·(r + n·(g + n·b)), by comparing its 8-bit output with a
 * double-precision trilinear reference. It also compares each pixel against itself mapped alone,
 * and checks identity and invalid tables, a separately applied tone stage, and tables with entries
 * far outside 0…1 or infinite. randomCube and coloursOf build the tables and images several tests
 * share.
 */
#include "platform/filters/ColorCube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

#include "support/Fixtures.h"

namespace vortana {
namespace {

// Every fourth slot, the alpha, is 1, and colour slots are uniform in [0, 1), so a given seed and
// n always give the same table.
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
  // Each channel maps to c = v/255·(n − 1). For n = 17 and v = 128, c ≈ 8.03, giving i0 = 8, i1 =
  // 9 and w ≈ 0.03. At v = 255, c is exactly n − 1, the min keeps i1 in range and w is 0.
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
    // Bits 0, 1 and 2 of corner choose the upper index for red, green and blue, and the eight
    // corner weights sum to 1.
    for (int corner = 0; corner < 8; ++corner) {
      const int r = corner & 1 ? i1[0] : i0[0], g = corner & 2 ? i1[1] : i0[1], b = corner & 4 ? i1[2] : i0[2];
      const double weight = (corner & 1 ? w[0] : 1 - w[0]) * (corner & 2 ? w[1] : 1 - w[1]) *
                            (corner & 4 ? w[2] : 1 - w[2]);
      sum += weight * cube[4 * (r + n * (g + n * b)) + k];
    }
    // Only the interpolated sum is clamped to 0…1 before scaling and rounding. The out-of-range
    // tests below hold the filter to this.
    out[k] = static_cast<int>(std::lround(std::clamp(sum, 0.0, 1.0) * 255));
  }
  return out;
}

TEST(ColorCube, MatchesTrilinearReferenceAtChosenColours) {
  for (int n : {2, 17, 64}) {
    const auto cube = randomCube(n, 7u + static_cast<unsigned>(n));
    const ColorCube filter(std::vector<float>(cube), n);
    const std::vector<std::array<int, 3>> colours = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0}, {1, 128, 254},
                                                     {37, 200, 91}, {128, 128, 128}, {254, 3, 77}};
    Image image(static_cast<int>(colours.size()), 1);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      // Pixel i fills bytes 4i to 4i + 3 of the single row, in R, G, B, A order.
      std::uint8_t* p = image.data() + 4 * i;
      p[0] = static_cast<std::uint8_t>(colours[i][0]);
      p[1] = static_cast<std::uint8_t>(colours[i][1]);
      p[2] = static_cast<std::uint8_t>(colours[i][2]);
      p[3] = 255;
    }
    filter.applyInPlace(image);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const auto expected = reference(cube, n, colours[i]);
      // One level of slack allows for the filter's own arithmetic. Opaque alpha must come through
      // as 255.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(image.data()[4 * i + k], expected[k], 1) << "n=" << n << " colour " << i;
      EXPECT_EQ(image.data()[4 * i + 3], 255);
    }
  }
}

// Pixels are mapped two at a time where the processor allows: a row of
// opaque and translucent pixels side by side, of odd length, gives each
// pixel what it gets alone.
TEST(ColorCube, EachPixelOfARowMapsAsItDoesAlone) {
  const auto cube = randomCube(64, 3u);
  const ColorCube filter(std::vector<float>(cube), 64);
  const std::uint8_t pixels[][4] = {{10, 200, 30, 255}, {90, 40, 0, 128},  {250, 250, 5, 255}, {0, 0, 0, 0},
                                    {128, 64, 32, 255}, {33, 66, 99, 255}, {60, 50, 40, 200}};
  const int n = static_cast<int>(std::size(pixels));
  Image row(n, 1);
  std::memcpy(row.data(), pixels, sizeof pixels);
  filter.applyInPlace(row);
  for (int i = 0; i < n; ++i) {
    Image alone(1, 1);
    std::memcpy(alone.data(), pixels[i], 4);
    filter.applyInPlace(alone);
    // Each pixel of the row, including the clear {0, 0, 0, 0} and the translucent ones, must match
    // its lone result byte for byte.
    EXPECT_EQ(std::memcmp(alone.data(), row.data() + 4 * i, 4), 0) << "pixel " << i;
  }
}

TEST(ColorCube, IdentityCubeLeavesEveryPixelUnchanged) {
  const int n = 64;
  std::vector<float> cube(ColorCube::expectedSize(n));
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        float* e = &cube[4 * (r + n * (g + n * b))];
        // With n = 64 the lattice step is 1/63, so each entry holds its own coordinate and the
        // lookup returns its input. The gradient must therefore come back with no difference at
        // all.
        e[0] = r / 63.0f;
        e[1] = g / 63.0f;
        e[2] = b / 63.0f;
        e[3] = 1;
      }
  const Image input = test::gradient(256, 256);
  const Image output = ColorCube(std::move(cube), n).outputImage(input);
  EXPECT_EQ(test::maxDifference(input, output), 0);
}

TEST(ColorCube, InvalidCubeLeavesThePictureAlone) {
  Image image = test::gradient(4, 4);
  const Image before = image.copy();
  // Ten floats are not the size a 64-point lattice needs, so every byte must stay as it was.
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
  // The folded map is v → contrast·v + (brightness − 0.5)·contrast + 0.5, which is contrast·(v +
  // brightness − 0.5) + 0.5, passed as scale and offset.
  const Image folded =
      cube.withAffineChannelMap(tone.contrast, (tone.brightness - 0.5) * tone.contrast + 0.5).outputImage(input);
  // The same up to the rounding the separate stages add in between.
  EXPECT_LE(test::maxDifference(folded, separate), 1);
  // A default-constructed cube is invalid, and folding a map into it must not make it valid.
  EXPECT_FALSE(ColorCube().withAffineChannelMap(2, 0).valid());
}

}  // namespace
}  // namespace vortana

namespace vortana {
namespace {

// Every colour whose channels come from `levels`, as one opaque row.
Image coloursOf(const std::vector<int>& levels) {
  // Builds one pixel per combination, levels³ in all (729 for the nine levels below), with red
  // varying fastest. This is the order the checking loops walk with their counter i.
  Image image(static_cast<int>(levels.size() * levels.size() * levels.size()), 1);
  std::uint8_t* p = image.data();
  for (int b : levels)
    for (int g : levels)
      for (int r : levels) {
        p[0] = static_cast<std::uint8_t>(r);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(b);
        p[3] = 255;
        p += 4;
      }
  return image;
}

TEST(ColorCube, EntriesFarOutsideTheUnitRangeAreClampedOnlyInTheResult) {
  // Tables whose values span more than the fixed-point kernel holds, and
  // one that just fits it: each must follow the interpolation and clamp
  // only its result, with no 16-bit wrap between neighbours.
  struct Table {
    float low, high;
  };
  // Levels 0, 1, 254 and 255 reach both ends of the lattice and the sample points next to them.
  const std::vector<int> levels = {0, 1, 17, 100, 128, 200, 250, 254, 255};
  for (const Table table : {Table{-5.0f, 7.0f}, Table{-0.5f, 3.0f}, Table{-60.0f, 40.0f}, Table{-0.95f, 1.05f}}) {
    for (int n : {2, 5, 17}) {
      std::mt19937 random(static_cast<unsigned>(n));
      std::uniform_real_distribution<float> value(table.low, table.high);
      std::vector<float> cube(ColorCube::expectedSize(n));
      for (std::size_t i = 0; i < cube.size(); ++i) cube[i] = i % 4 == 3 ? 1.0f : value(random);
      Image image = coloursOf(levels);
      ColorCube(std::vector<float>(cube), n).applyInPlace(image);
      int i = 0;
      for (int b : levels)
        for (int g : levels)
          for (int r : levels) {
            const auto expected = reference(cube, n, {r, g, b});
            for (int k = 0; k < 3; ++k)
              ASSERT_NEAR(image.data()[4 * i + k], expected[k], 1)
                  << "table " << table.low << "…" << table.high << " n=" << n << " colour " << r << ',' << g << ','
                  << b;
            ++i;
          }
    }
  }
}

TEST(ColorCube, WhiteThroughAnExtremeEntryGivesTheClampedEntry) {
  // An identity table of size 2 whose white entry is replaced.
  struct Case {
    float entry;
    int white;
    int nearWhite;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {-5.0f, 0, 0}, {3e38f, 255, 255}, {inf, 255, 255}, {-inf, 0, 0}, {std::nanf(""), 0, 2}, {3.0f, 255, 255},
  };
  for (const Case& c : cases) {
    std::vector<float> cube(ColorCube::expectedSize(2));
    for (int e = 0; e < 8; ++e) {
      cube[4 * e] = static_cast<float>(e & 1);
      cube[4 * e + 1] = static_cast<float>((e >> 1) & 1);
      cube[4 * e + 2] = static_cast<float>((e >> 2) & 1);
      cube[4 * e + 3] = 1.0f;
    }
    // Entry 7 is the corner (1, 1, 1), and all its colour slots take the case's value. Pixel 7 of
    // coloursOf({254, 255}) is pure white, which lands on that corner with weight 1 and so must
    // give the clamped entry. Pixel 0 is (254, 254, 254), where that corner weighs (254/255)³ ≈
    // 0.988.
    for (int k = 0; k < 3; ++k) cube[4 * 7 + k] = c.entry;
    Image image = coloursOf({254, 255});
    ColorCube(std::move(cube), 2).applyInPlace(image);
    const std::uint8_t* white = image.data() + 4 * 7;
    const std::uint8_t* nearWhite = image.data();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(white[k], c.white) << c.entry;
      EXPECT_NEAR(nearWhite[k], c.nearWhite, 1) << c.entry;
    }
  }
}

}  // namespace
}  // namespace vortana
