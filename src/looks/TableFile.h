// Colour tables from files as people exchange them: a .cube text file, or a
// picture holding the table (a LUT image in tiles, or a Hald table), with
// the layout of a picture told from its size and, where both layouts take
// that size, from which reading is the smooth table.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/ColorTable.h"
#include "platform/filters/ColorCube.h"
#include "platform/foundation/Result.h"
#include "platform/image/Image.h"

namespace vortana {

// The steps of every look's table in the chain (LUT images of 8 × 8 tiles).
inline constexpr int kChainTableSteps = 64;

struct TableReading {
  int dimension = kChainTableSteps;  // steps of a table in tiles
  std::optional<LutLayout> layout;   // a picture's layout; nothing: recognised
};

struct TableFile {
  ColorCube cube;
  // How a picture was read ("64-step tiles, the only layout of its size");
  // empty for a .cube file.
  std::string how;
};

// The table in `file`: a .cube file by its extension, anything else decoded
// as a picture. Errors name the file and say why (the line for a .cube).
Result<TableFile> readTableFile(const std::filesystem::path& file, const TableReading& reading = {});

// The table at the chain's 64 steps as the LUT image the chain reads: each
// entry the table's value at that lattice point (trilinear between its own
// points when it has another number of steps), clamped to 0 … 1 and
// rounded to 8 bits. A 64-step table with entries inside 0 … 1 comes out as
// it went in, to the rounding.
Image chainLutImage(const ColorCube& cube);

}  // namespace vortana
