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

// What becomes of a file already at the target's name.
enum class ExistingFile {
  Replace,  // the new bytes take its place
  Keep,     // the write fails with "already exists"; checked by the rename itself,
            // so a file that appears meanwhile is never replaced either
};

Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           ExistingFile existing = ExistingFile::Replace);

// Reads a whole regular file; a missing or unreadable file, a folder, a FIFO
// or a device (which could block the reader forever) is an error naming it.
Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);

}  // namespace vortana
