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

// Hald tables, the layout image editors exchange: a square picture of
// level L (2 … 16), L³ pixels a side, holding an L²-step table with its
// entries in reading order, red fastest, then green, then blue (512 × 512
// holds 64 steps, 1728 × 1728 holds 144).
//
// The level of a picture of this size; nothing when it is not a Hald size.
std::optional<int> haldLevel(int width, int height);
// The colour-cube filter holding the Hald table of `haldImage`; nothing when
// its size is not a Hald size or memory cannot be had.
std::optional<ColorCube> filterWithHald(const Image& haldImage);
// The writer beside the reader: the table of `entry` as a Hald picture of
// `level`, opaque.
Image haldImageFromTable(int level, const LutEntry& entry);

// A picture of a size both layouts take (512 × 512 is a 64-step table as
// 8 × 8 tiles and a level-8 Hald) is read both ways, and the reading that
// gives a smooth table is the true one: a colour table, whatever look it
// holds, changes little from one step to the next, while the wrong reading
// puts far-apart entries side by side. `Tiles` or `Hald` when one reading is
// clearly smoother (under half the other's steps), nothing when they cannot
// be told apart (a table of one colour, or noise).
enum class LutLayout { Tiles, Hald };
std::optional<LutLayout> smootherLayout(const ColorCube& asTiles, const ColorCube& asHald);

// The image's raster as 8-bit RGBA, premultiplied, alpha last, top row
// first, width × 4 bytes a row, at its own pixel size; null when memory
// cannot be had. The orientation tag is not applied (the raster is drawn as
// stored).
std::unique_ptr<std::uint8_t[]> createRGBABitmapFromImage(const Image& image);

}  // namespace vortana
