#include "engine/ColorTable.h"

#include <cstring>
#include <new>

namespace vortana {

std::unique_ptr<std::uint8_t[]> createRGBABitmapFromImage(const Image& image) {
  if (image.empty()) return nullptr;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[image.byteCount()]);
  if (!block) return nullptr;
  // Our rasters already have the bitmap's layout; drawing at the image's own
  // size is a copy.
  std::memcpy(block.get(), image.data(), image.byteCount());
  return block;
}

Image lutImageFromTable(int dimension, int columns, const LutEntry& entry) {
  const int n = dimension;
  Image image(columns * n, n / columns * n);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g) {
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
        float* entry = cube.data() + ((static_cast<std::size_t>(p) * columns + q) * n2 +
                                      static_cast<std::size_t>(y) * n) * 4;
        for (int x = 0; x < n * 4; ++x) entry[x] = src[x] / 255.0f;
        src += n * 4;
      }
  return ColorCube(std::move(cube), n);
}

}  // namespace vortana
