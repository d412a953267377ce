// Files are never written in place: the bytes go to a temporary name in the
// target's folder and are renamed over the target only when complete, so a
// failure (full disk, crash, bad input) leaves either the old file or none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/foundation/Result.h"

namespace vortana {

Status writeFileAtomically(const std::filesystem::path& path,
                           std::span<const std::uint8_t> bytes);

// Reads a whole file; a missing or unreadable file is an error naming it.
Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);

}  // namespace vortana
