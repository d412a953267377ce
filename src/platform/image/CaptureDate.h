// The moment a picture was taken, from its metadata or its file.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/foundation/DateFormat.h"
#include "platform/image/Properties.h"

namespace vortana {

// The metadata's capture date, else the file's modification time.
Date captureDate(const PropertyDictionary& properties, const std::filesystem::path& file);

}  // namespace vortana
