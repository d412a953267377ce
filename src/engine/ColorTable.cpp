/*
 * Reads colour tables stored as flat pictures, in either the tiled layout or the Hald layout, into
 * float cubes of RGBA entries in 0 … 1, and writes tables back out in both layouts from a
 * per-entry callback. Both readers copy the picture's raster first and then allocate the cube,
 * giving nothing if either step fails, so callers can fall back. smootherLayout reads one picture
 * both ways and compares how far neighbouring entries lie apart to tell which reading is the true
 * one.
 */
#include "engine/ColorTable.h"

#include <cmath>
#include <cstring>
#include <new>

namespace vortana {

std::unique_ptr<std::uint8_t[]> createRGBABitmapFromImage(const Image& image) {
  if (image.empty()) return nullptr;
  // The nothrow allocation turns a failed allocation into null rather than an exception; both
  // readers pass that on as nothing.
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[image.byteCount()]);
  if (!block) return nullptr;
  // Our rasters already have the bitmap's layout; drawing at the image's own
  // size is a copy.
  std::memcpy(block.get(), image.data(), image.byteCount());
  return block;
}

Image lutImageFromTable(int dimension, int columns, const LutEntry& entry) {
  const int n = dimension;
  // Width is columns · n and height is n / columns · n; n = 64 with 8 columns gives 512 × 512, and
  // with 64 columns gives 4096 × 64.
  Image image(columns * n, n / columns * n);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g) {
      // Blue picks the tile (tile row b / columns, tile column b % columns), green the pixel row
      // inside it, red the pixel; n = 64, 8 columns, b = 10, g = 3 lands on picture row 67,
      // starting at pixel 128.
      std::uint8_t* row = image.row((b / columns) * n + g) + 4 * (b % columns) * n;
      for (int r = 0; r < n; ++r) {
        const auto colour = entry(r, g, b);
        std::memcpy(row + 4 * r, colour.data(), 3);
        row[4 * r + 3] = 255;
      }
    }
  return image;
}

std::optional<ColorCube> filterWithLUT(const Image& lutImage, int dimension) {
  if (dimension < 1) return std::nullopt;
  const int n = dimension;
  const int w = lutImage.width();
  const int h = lutImage.height();
  const int columns = w / n;
  const int rows = h / n;
  // The tiles must fill the picture exactly: 4096 × 64 with n = 64 gives 64 columns × 1 row = 64
  // tiles and passes, while 512 × 256 gives 32 tiles and fails.
  if (w % n != 0 || h % n != 0 || columns * rows != n) return std::nullopt;

  const auto raster = createRGBABitmapFromImage(lutImage);
  if (!raster) return std::nullopt;

  std::vector<float> cube;
  try {
    cube.resize(ColorCube::expectedSize(n));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }

  // One pass over the raster in memory order: tile rows, pixel rows, tile
  // columns, pixels. Pixel (x, y) of tile (p, q) is entry (p·columns + q)·n² + y·n + x.
  const auto n2 = static_cast<std::size_t>(n) * n;
  const std::uint8_t* src = raster.get();
  for (int p = 0; p < rows; ++p)
    for (int y = 0; y < n; ++y)
      for (int q = 0; q < columns; ++q) {
        float* entry = cube.data() +
                       ((static_cast<std::size_t>(p) * columns + q) * n2 + static_cast<std::size_t>(y) * n) * 4;
        // All four channels are copied, alpha included, each byte scaled to 0 … 1.
        for (int x = 0; x < n * 4; ++x) entry[x] = src[x] / 255.0f;
        // After every tile column q, src has moved one whole picture row, which matches the
        // raster's memory order.
        src += n * 4;
      }
  return ColorCube(std::move(cube), n);
}

std::optional<int> haldLevel(int width, int height) {
  if (width != height) return std::nullopt;
  for (int level = 2; level <= 16; ++level)
    if (level * level * level == width) return level;
  return std::nullopt;
}

std::optional<ColorCube> filterWithHald(const Image& haldImage) {
  const auto level = haldLevel(haldImage.width(), haldImage.height());
  if (!level) return std::nullopt;
  // The table has level² steps: level 8 gives 64, and level 12 gives 144.
  const int n = *level * *level;
  const auto raster = createRGBABitmapFromImage(haldImage);
  if (!raster) return std::nullopt;
  std::vector<float> cube;
  try {
    cube.resize(ColorCube::expectedSize(n));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // The raster in memory order is the table in the cube's own order.
  for (std::size_t i = 0; i < cube.size(); ++i) cube[i] = raster[i] / 255.0f;
  return ColorCube(std::move(cube), n);
}

Image haldImageFromTable(int level, const LutEntry& entry) {
  const int n = level * level;
  const int side = level * n;
  Image image(side, side);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        // Entries go in reading order with red fastest; with level 2 (n = 4, side 8), entry r = 1,
        // g = 2, b = 3 is index 57, which is row 7, column 1.
        const std::size_t index = (static_cast<std::size_t>(b) * n + g) * n + r;
        std::uint8_t* pixel = image.row(static_cast<int>(index / side)) + 4 * (index % side);
        const auto colour = entry(r, g, b);
        std::memcpy(pixel, colour.data(), 3);
        pixel[3] = 255;
      }
  return image;
}

namespace {

// The mean change of the colour from one entry to the next along the green
// and the blue axes (the red axis reads alike in both layouts).
double roughness(const ColorCube& cube) {
  const int n = cube.cubeDimension();
  const std::vector<float>& data = cube.cubeData();
  const auto at = [&](int r, int g, int b) {
    return data.data() + ((static_cast<std::size_t>(b) * n + g) * n + r) * 4;
  };
  double sum = 0;
  std::size_t steps = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const float* here = at(r, g, b);
        if (g + 1 < n) {
          const float* next = at(r, g + 1, b);
          // Only the three colour channels count; alpha is left out of the sum.
          for (int k = 0; k < 3; ++k) sum += std::abs(next[k] - here[k]);
          ++steps;
        }
        if (b + 1 < n) {
          const float* next = at(r, g, b + 1);
          for (int k = 0; k < 3; ++k) sum += std::abs(next[k] - here[k]);
          ++steps;
        }
      }
  // A one-step cube has no neighbours and scores 0.
  return steps == 0 ? 0 : sum / static_cast<double>(steps);
}

}  // namespace

std::optional<LutLayout> smootherLayout(const ColorCube& asTiles, const ColorCube& asHald) {
  const double tiles = roughness(asTiles);
  const double hald = roughness(asHald);
  // Two equal scores fail both tests, 0 and 0 included, and give nothing.
  if (tiles < 0.5 * hald) return LutLayout::Tiles;
  if (hald < 0.5 * tiles) return LutLayout::Hald;
  return std::nullopt;
}

}  // namespace vortana
