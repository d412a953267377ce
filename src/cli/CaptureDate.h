// The moment a picture was taken, from its metadata or its file.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/foundation/DateFormat.h"
#include "platform/image/Properties.h"

namespace vortana {

// EXIF DateTimeOriginal with its OffsetTimeOriginal; without an offset the
// time is read as local time, as cameras write it.
std::optional<Date> captureDateFromMetadata(const PropertyDictionary& properties);
// The metadata's capture date, else the file's modification time.
Date captureDate(const PropertyDictionary& properties, const std::filesystem::path& file);

}  // namespace vortana
