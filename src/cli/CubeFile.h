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

#include <filesystem>
#include <string_view>

#include "platform/filters/ColorCube.h"
#include "platform/foundation/Result.h"

namespace vortana {

Result<ColorCube> parseCubeFile(std::string_view text);
Result<ColorCube> readCubeFile(const std::filesystem::path& path);

}  // namespace vortana
