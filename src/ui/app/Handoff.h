// What the edit screen is given for a picture opened from a file: the
// decoded picture, its date text, and for JPEG data its metadata with
// orientation 1 (other data goes without metadata).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/image/Image.h"
#include "platform/image/Properties.h"

namespace vortana {

struct EditHandoff {
  Image editOriImage;
  std::string imageDate;
  std::optional<PropertyDictionary> exifDict;
  std::string name;  // the file's name without extension
};

Result<EditHandoff> handoffForFile(const std::filesystem::path& file);

}  // namespace vortana
