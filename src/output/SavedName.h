// The names saved pictures get in the library, so that a person finds them
// among their own: the original's name and the look, "IMG_1234 warm". The
// library makes a name unique itself ("IMG_1234 warm 2.jpg").
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace vortana {

// "ORIGINAL CAPTION" as a file name without extension: characters a file
// name cannot hold (or that would hide it) left out or replaced, and short
// enough for the library's temporary names. An empty original gives
// "Vortana CAPTION".
std::string savedPictureName(std::string_view original, std::string_view caption);

// A camera shot's name from the local time it was taken:
// "Photo 2026-12-13 10.24.05" (no colons, which some file systems refuse).
std::string cameraShotName(const std::tm& localTime);

}  // namespace vortana
