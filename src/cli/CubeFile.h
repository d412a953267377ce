// Reading colour tables in the .cube text format (one table, 3-D).
//
// Accepted: "TITLE", "LUT_3D_SIZE n" (2–256), "DOMAIN_MIN/MAX r g b",
// comments from '#', blank lines, CRLF line ends, integer or real values,
// n³ data lines with red fastest. Anything else is refused with the line
// number of the fault.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/filters/ColorCube.h"
#include "platform/foundation/Result.h"

namespace vortana {

Result<ColorCube> parseCubeFile(std::string_view text);
Result<ColorCube> readCubeFile(const std::filesystem::path& path);

}  // namespace vortana
