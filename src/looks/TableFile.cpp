/*
 * Reads a colour table from a file. The extension .cube sends the file to the text parser;
 * anything else is decoded as a picture and read as tiles or as a Hald table. The layout is the
 * one asked for, else the only one the size allows, else the smoother of the two readings.
 * chainLutImage resamples any cube to the chain's 64-step LUT image.
 */
#include "looks/TableFile.h"

#include <algorithm>
#include <cmath>

#include "looks/CubeFile.h"
#include "platform/foundation/FileNames.h"
#include "platform/image/Decode.h"

namespace vortana {

Result<TableFile> readTableFile(const std::filesystem::path& file, const TableReading& reading) {
  if (lowerExtension(file) == ".cube") {
    auto cube = readCubeFile(file);
    if (!cube) return cube.error();
    return TableFile{std::move(*cube), {}};
  }
  auto lut = decodeImageFile(file);
  if (!lut) return lut.error();
  const int n = reading.dimension;
  const int w = lut->image.width();
  const int h = lut->image.height();
  const std::string name = file.string() + ": a " + std::to_string(w) + " × " + std::to_string(h) + " picture";
  // The width and height must both divide into n-pixel tiles, and there must be exactly n tiles.
  // With n = 64, a 512 × 512 picture holds 8 × 8 = 64 tiles and fits.
  const bool tilesFit = n >= 2 && w % n == 0 && h % n == 0 && (w / n) * (h / n) == n;
  const auto level = haldLevel(w, h);
  const std::string tilesText = "a " + std::to_string(n) + "-step table in tiles (" + std::to_string(n) + " tiles of " +
                                std::to_string(n) + " × " + std::to_string(n) + " pixels; --dimension sets the steps)";
  const std::string haldText = "a Hald table (a square of L³ pixels a side for level L: 8, 27, 64, … 512, … 4096)";
  // Each reading checks the fit before filtering. An empty result from the filter is reported as
  // lack of memory.
  const auto tiles = [&]() -> Result<ColorCube> {
    if (!tilesFit) return Error{name + " does not hold " + tilesText};
    auto cube = filterWithLUT(lut->image, n);
    if (!cube) return Error{name + ": not enough memory for its table"};
    return std::move(*cube);
  };
  const auto hald = [&]() -> Result<ColorCube> {
    if (!level) return Error{name + " is not " + haldText};
    auto cube = filterWithHald(lut->image);
    if (!cube) return Error{name + ": not enough memory for its table"};
    return std::move(*cube);
  };
  const auto read = [](Result<ColorCube> cube, std::string how) -> Result<TableFile> {
    if (!cube) return cube.error();
    return TableFile{std::move(*cube), std::move(how)};
  };
  // A level-L Hald table has L² steps, so level 8 gives 64.
  const std::string haldName = level ? "a level-" + std::to_string(*level) + " Hald table (" +
                                           std::to_string(*level * *level) + " steps)"
                                     : "";
  const std::string tilesName = std::to_string(n) + "-step tiles";
  // An asked-for layout skips recognition but still fails when the size does not fit it.
  if (reading.layout == LutLayout::Tiles) return read(tiles(), tilesName + ", as asked");
  if (reading.layout == LutLayout::Hald) return read(hald(), haldName + ", as asked");
  if (tilesFit && !level) return read(tiles(), tilesName + ", the only layout of its size");
  if (level && !tilesFit) return read(hald(), haldName + ", the only layout of its size");
  if (!tilesFit && !level) return Error{name + " is neither " + tilesText + " nor " + haldText};
  // Both readings fit, so both are built before either error is returned, and smootherLayout
  // decides between them. When it cannot decide, the person must name the layout.
  auto asTiles = tiles();
  auto asHald = hald();
  if (!asTiles) return asTiles.error();
  if (!asHald) return asHald.error();
  const auto layout = smootherLayout(*asTiles, *asHald);
  if (!layout) {
    return Error{name + " may be " + tilesName + " or " + haldName +
                 ", and its colours do not tell which; give --layout tiles or --layout hald"};
  }
  if (*layout == LutLayout::Tiles)
    return read(std::move(asTiles), tilesName + ", its smoother reading (not a Hald table)");
  return read(std::move(asHald), haldName + ", its smoother reading (not tiles)");
}

Image chainLutImage(const ColorCube& cube) {
  const int n = cube.cubeDimension();
  // Maps each of the 64 chain points onto the source lattice. For n = 33 the step is 32/63, so
  // point 63 lands on 32, the source's last point.
  const double step = static_cast<double>(n - 1) / (kChainTableSteps - 1);
  // Clamped to 0…1 and rounded, so 0.5 gives 127.5, which rounds to 128.
  const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  // 64 steps laid out as 8 × 8 tiles; each entry is a trilinear sample of the source table.
  return lutImageFromTable(kChainTableSteps, 8, [&](int r, int g, int b) {
    const auto v = sampleCubeData(cube.cubeData(), n, {r * step, g * step, b * step});
    return std::array<std::uint8_t, 3>{byte(v[0]), byte(v[1]), byte(v[2])};
  });
}

}  // namespace vortana
