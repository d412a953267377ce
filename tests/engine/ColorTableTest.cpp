/*
 * Checks how a colour-table picture is read into a float cube and how a Hald picture is told apart
 * from a tiled one. Test tables are built from functions of the three indices through
 * lutImageFromTable or haldImageFromTable. They are then read back with filterWithLUT or
 * filterWithHald and compared entry by entry at chosen indices. The second half feeds both
 * readings of one picture to smootherLayout, which names the layout whose cube is smoother or
 * gives nothing when it cannot tell.
 */
#include "engine/ColorTable.h"
#include "engine/EditSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace vortana {
namespace {

// 64 steps per axis; with 8 tile columns this gives 8 × 8 tiles of 64 × 64, a 512 × 512 picture.
constexpr int kN = 64;

// A table as a function of the three indices, so any layout can be built
// from it and every entry checked.
std::array<std::uint8_t, 4> tableColour(int r, int g, int b) {
  // Indices up to 63 times 4 still fit a byte (252), and green and blue are offset by 1 and 2, so
  // a swapped channel shows up as a wrong value.
  return {static_cast<std::uint8_t>(r * 4), static_cast<std::uint8_t>(g * 4 + 1), static_cast<std::uint8_t>(b * 4 + 2),
          255};
}

// The table laid out as `columns` × (n / columns) tiles in reading order.
Image lutImage(int columns) {
  // lutImageFromTable takes three bytes per entry, so the opaque alpha of tableColour is dropped
  // here.
  return lutImageFromTable(kN, columns, [](int r, int g, int b) {
    const auto c = tableColour(r, g, b);
    return std::array<std::uint8_t, 3>{c[0], c[1], c[2]};
  });
}

TEST(FilterWithLUT, BuildsTheCubeWithRedFastestFromTheSquareLayout) {
  const auto filter = filterWithLUT(lutImage(8), kN);
  ASSERT_TRUE(filter.has_value());
  EXPECT_EQ(filter->cubeDimension(), 64);
  // 64³ entries × 4 floats × 4 bytes = 4,194,304.
  ASSERT_EQ(filter->cubeData().size() * sizeof(float), 4'194'304u);
  const float* cube = filter->cubeData().data();
  for (int b : {0, 9, 63})
    for (int g : {0, 17, 63})
      for (int r : {0, 5, 63}) {
        const auto c = tableColour(r, g, b);
        // Red varies fastest: r = 5, g = 17, b = 9 is entry 5 + 64·(17 + 64·9) = 37,957, four
        // floats each.
        const float* entry = cube + 4 * (r + kN * (g + kN * b));
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(entry[k], c[k] / 255.0f) << r << "," << g << "," << b;
      }
}

// In the 8 × 8 square layout, x = 197 is tile column 3 with r = 5, y = 7 is tile row 0 with g = 7,
// and b = 8·0 + 3 = 3. So the pixel lands at entry 5 + 64·(7 + 64·3) = 12,741.
TEST(FilterWithLUT, PutsTheWorkedExamplePixelAtEntry12741) {
  Image image(512, 512);
  image.fill(0, 0, 0, 255);
  const std::uint8_t pixel[4] = {255, 128, 0, 255};
  std::memcpy(image.row(7) + 4 * (3 * 64 + 5), pixel, 4);
  image.row(0)[0] = 10;              // top-left → entry 0
  image.row(511)[4 * 511 + 2] = 20;  // bottom-right → last entry
  const auto filter = filterWithLUT(image, kN);
  ASSERT_TRUE(filter.has_value());
  const float* entry = filter->cubeData().data() + 4 * 12'741;
  EXPECT_FLOAT_EQ(entry[0], 1.0f);
  // 128 / 255 ≈ 0.5019608.
  EXPECT_NEAR(entry[1], 0.5019608f, 1e-7);
  EXPECT_FLOAT_EQ(entry[2], 0.0f);
  EXPECT_FLOAT_EQ(entry[3], 1.0f);
  EXPECT_FLOAT_EQ(filter->cubeData()[0], 10 / 255.0f);
  // 262,143 = 64³ − 1 is the last entry; byte offset 2 of the bottom-right pixel is its blue.
  EXPECT_FLOAT_EQ(filter->cubeData()[4 * 262'143 + 2], 20 / 255.0f);
}

TEST(FilterWithLUT, GivesIdenticalCubesForSquareStripAndColumnLayouts) {
  const auto square = filterWithLUT(lutImage(8), kN);
  // All three layouts hold the same table, so their cubes must agree bit for bit.
  const auto strip = filterWithLUT(lutImage(64), kN);  // 4096 × 64
  const auto column = filterWithLUT(lutImage(1), kN);  // 64 × 4096
  ASSERT_TRUE(square && strip && column);
  const std::size_t bytes = square->cubeData().size() * sizeof(float);
  EXPECT_EQ(std::memcmp(square->cubeData().data(), strip->cubeData().data(), bytes), 0);
  EXPECT_EQ(std::memcmp(square->cubeData().data(), column->cubeData().data(), bytes), 0);
}

TEST(FilterWithLUT, RefusesPicturesThatDoNotHoldTheTable) {
  struct Case {
    int width, height, dimension;
  };
  // Each case has a size that does not match the 64-step table, a dimension of zero or below, or
  // an empty picture.
  for (const Case c : {Case{512, 256, 64}, Case{500, 512, 64}, Case{512, 520, 64}, Case{512, 512, 0},
                       Case{512, 512, -64}, Case{0, 0, 64}}) {
    Image image(c.width, c.height);
    image.fill(1, 2, 3, 255);
    EXPECT_FALSE(filterWithLUT(image, c.dimension).has_value()) << c.width << "×" << c.height << " n=" << c.dimension;
  }
}

TEST(FilterWithLUT, KeepsPremultipliedBytesSoTransparentPixelsGiveZeroEntries) {
  // At dimension 4 the pixel at (1, 0) is entry r = 1, g = 0, b = 0, whose floats sit at 4…7.
  Image image(8, 8);  // dimension 4: 2 × 2 tiles of 4 × 4
  image.fill(0, 0, 0, 0);
  // The bytes are taken as stored and not divided by alpha: red reads 64/255, not 128/255.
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
  // The orientation is set to show the block is the stored raster, not turned upright.
  image.setOrientation(Orientation::Right);  // a raster is drawn as stored
  const auto block = createRGBABitmapFromImage(image);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block.get(), image.data(), image.byteCount()), 0);
  EXPECT_EQ(createRGBABitmapFromImage(Image()), nullptr);
}

}  // namespace
}  // namespace vortana

namespace vortana {
namespace {

// Clamps to 0…1 and rounds to a byte; 0.5 gives 127.5, which lround rounds away from zero to 128.
std::uint8_t level8(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Tables of different character, as functions of the colour (0…1).
using Look = std::function<std::array<double, 3>(double r, double g, double b)>;
// Three tables of different shape: the identity, a weighted grey with reduced blue, and a
// smoothstep on red with linear ramps on green and blue.
const std::pair<const char*, Look> kLooks[] = {
    {"identity",
     [](double r, double g, double b) {
       return std::array<double, 3>{r, g, b};
     }},
    {"mono",
     [](double r, double g, double b) {
       const double v = 0.3 * r + 0.59 * g + 0.11 * b;
       return std::array<double, 3>{v, v, 0.9 * v};
     }},
    {"cross",
     [](double r, double g, double b) {
       const auto s = [](double x) { return x * x * (3 - 2 * x); };
       return std::array<double, 3>{s(r), 0.2 + 0.7 * g, 1 - 0.6 * b};
     }},
};

LutEntry entryOf(const Look& look, int n) {
  return [look, n](int r, int g, int b) {
    // Dividing by n − 1 maps index 0 to 0.0 and n − 1 to 1.0; at n = 64, index 32 is about 0.508.
    const auto c = look(r / (n - 1.0), g / (n - 1.0), b / (n - 1.0));
    return std::array<std::uint8_t, 3>{level8(c[0]), level8(c[1]), level8(c[2])};
  };
}

TEST(Hald, SizesAreCubesOfTheLevel) {
  // A level-L Hald picture is L³ × L³ and holds L² steps per axis: 512 = 8³ gives 64 steps, and 8
  // = 2³ gives 4.
  EXPECT_EQ(haldLevel(512, 512), 8);
  EXPECT_EQ(haldLevel(1728, 1728), 12);
  EXPECT_EQ(haldLevel(4096, 4096), 16);
  EXPECT_EQ(haldLevel(8, 8), 2);
  // Each of these sizes is expected to yield no level.
  const std::pair<int, int> others[] = {{512, 511}, {4096, 64}, {1, 1}, {4913, 4913}, {1000, 512}};
  for (const auto& [w, h] : others) EXPECT_FALSE(haldLevel(w, h)) << w << " × " << h;
}

// Written and read back, every entry is where the layout puts it: reading
// order, red fastest; pixel (x, y) of a level-L picture is entry y·L³ + x.
TEST(Hald, WriterAndReaderAgreeEntryByEntry) {
  for (const int level : {2, 8, 12}) {
    SCOPED_TRACE(level);
    // n = L² steps per axis, and the picture side L·n equals L³.
    const int n = level * level;
    const auto entry = [](int r, int g, int b) {
      return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                         static_cast<std::uint8_t>(b)};
    };
    const Image image = haldImageFromTable(level, entry);
    ASSERT_EQ(image.width(), level * n);
    ASSERT_EQ(image.height(), level * n);
    const auto cube = filterWithHald(image);
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->cubeDimension(), n);
    for (const int r : {0, 1, n - 1})
      for (const int g : {0, n / 2, n - 1})
        for (const int b : {0, 3 % n, n - 1}) {
          // Level 2 (n = 4, side 8): r = 3, g = 2, b = 3 gives (3·4 + 2)·4 + 3 = 59, which is row
          // 7, column 3.
          const std::size_t index = (static_cast<std::size_t>(b) * n + g) * n + r;
          const std::uint8_t* pixel = image.row(static_cast<int>(index / image.width())) + 4 * (index % image.width());
          EXPECT_EQ(pixel[0], r);
          EXPECT_EQ(pixel[1], g);
          EXPECT_EQ(pixel[2], b);
          const float* e = cube->cubeData().data() + 4 * index;
          EXPECT_FLOAT_EQ(e[0], r / 255.0f);
          EXPECT_FLOAT_EQ(e[1], g / 255.0f);
          EXPECT_FLOAT_EQ(e[2], b / 255.0f);
        }
  }
  // A non-square picture has no Hald reading.
  EXPECT_FALSE(filterWithHald(Image(512, 64)));
}

// 512 × 512 holds a 64-step table either way; the reading that gives a
// smooth table is the one it was written in, whatever the look.
TEST(Hald, ASizeBothLayoutsTakeIsToldApartByItsColours) {
  for (const auto& [name, look] : kLooks) {
    SCOPED_TRACE(name);
    const Image hald = haldImageFromTable(8, entryOf(look, 64));
    const Image tiles = lutImageFromTable(64, 8, entryOf(look, 64));
    // The same picture is read both ways; the layout it was written in must come out smoother.
    EXPECT_EQ(smootherLayout(*filterWithLUT(hald, 64), *filterWithHald(hald)), LutLayout::Hald);
    EXPECT_EQ(smootherLayout(*filterWithLUT(tiles, 64), *filterWithHald(tiles)), LutLayout::Tiles);
  }
  // The app's own five looks, shipped as 512 × 512 tiles, and the same
  // tables written as Hald pictures.
  const std::vector<Image> shipped = loadFilterArray(resourceFolder());
  ASSERT_EQ(shipped.size(), 5u);
  for (const Image& table : shipped) {
    ASSERT_EQ(table.width(), 512);
    const auto asTiles = filterWithLUT(table, 64);
    EXPECT_EQ(smootherLayout(*asTiles, *filterWithHald(table)), LutLayout::Tiles);
    // Rewrites a shipped table as a level-8 Hald picture by reading each entry back from its tile
    // cube and rounding it through level8.
    const Image hald = haldImageFromTable(8, [&](int r, int g, int b) {
      const float* e = asTiles->cubeData().data() + 4 * ((static_cast<std::size_t>(b) * 64 + g) * 64 + r);
      return std::array<std::uint8_t, 3>{level8(e[0]), level8(e[1]), level8(e[2])};
    });
    EXPECT_EQ(smootherLayout(*filterWithLUT(hald, 64), *filterWithHald(hald)), LutLayout::Hald);
  }
  // One colour everywhere reads alike both ways: it cannot be told.
  Image grey(512, 512);
  grey.fill(128, 128, 128, 255);
  // A uniform grey gives the same cube both ways, so no layout is returned.
  EXPECT_FALSE(smootherLayout(*filterWithLUT(grey, 64), *filterWithHald(grey)));
}

}  // namespace
}  // namespace vortana
