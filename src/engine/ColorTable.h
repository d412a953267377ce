// Colour tables shipped as flat pictures ("LUT images"), turned into
// colour-cube filters.
//
// Layout for dimension n: the picture holds n square tiles of n × n pixels,
// in reading order (left to right, tile rows from the top); the tile number
// is the blue index, the column inside a tile the red index and the row
// inside a tile the green index. 512 × 512 (8 × 8 tiles), 4096 × 64 and
// 64 × 4096 all hold a 64-step table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/filters/ColorCube.h"
#include "platform/image/Image.h"

namespace vortana {

// The colour-cube filter holding the table of `lutImage`, its cube data
// taken over without a copy; nothing when the picture does not fit the
// layout (a side not a multiple of n, or a tile count other than n) or its
// raster cannot be had.
std::optional<ColorCube> filterWithLUT(const Image& lutImage, int dimension);

// The writer beside the reader: an n-step table as a LUT image of `columns`
// tiles a row (n must be a multiple of it), opaque, each entry's 8-bit RGB
// given by `entry(r, g, b)` for the indices 0 … n − 1. Tools that make
// tables, benchmarks and tests all lay them out through this.
using LutEntry = std::function<std::array<std::uint8_t, 3>(int r, int g, int b)>;
Image lutImageFromTable(int dimension, int columns, const LutEntry& entry);

// The image's raster as 8-bit RGBA, premultiplied, alpha last, top row
// first, width × 4 bytes a row, at its own pixel size; null when memory
// cannot be had. The orientation tag is not applied (the raster is drawn as
// stored).
std::unique_ptr<std::uint8_t[]> createRGBABitmapFromImage(const Image& image);

}  // namespace vortana
