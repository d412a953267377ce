// Reading colour tables in the .cube text format (one table, 3-D).
//
// Accepted: a UTF-8 byte-order mark, "TITLE", "LUT_3D_SIZE n" (2–256),
// "DOMAIN_MIN/MAX r g b" and "LUT_3D_INPUT_RANGE min max" (the same range
// for all three channels), comments from '#', blank lines, LF, CRLF or CR
// line ends, integer or real values within the range of a float, n³ data
// lines with red fastest. Tables with a 1-D part (LUT_1D_SIZE, alone or as
// a shaper before the 3-D table) are refused. Anything else is refused
// with the line number of the fault.
#pragma once

#include <array>
#include <filesystem>
#include <vector>
#include <string_view>

#include "platform/filters/ColorCube.h"
#include "platform/foundation/Result.h"

namespace vortana {

Result<ColorCube> parseCubeFile(std::string_view text);
Result<ColorCube> readCubeFile(const std::filesystem::path& path);

// Trilinear look-up in the raw cube data of an n-step table (the layout of
// ColorCube) at cube coordinates, 0 … n − 1 on each axis (clamped to it);
// unclamped values, as the table holds them.
std::array<double, 3> sampleCubeData(const std::vector<float>& cube, int n, std::array<double, 3> c);

}  // namespace vortana
