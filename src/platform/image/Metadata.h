// Reading and writing the property dictionary of encoded pictures (Exiv2).
//
// Reading never fails the picture: metadata that cannot be parsed is dropped
// and the pixels are kept. Writing embeds the dictionary into a JPEG; a
// block too large for one JPEG segment (64 KiB) sheds, in order, an embedded
// preview, the maker note, and then every tag but the capture date, GPS and
// orientation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Result.h"
#include "platform/image/Properties.h"

namespace vortana {

struct ReadMetadata {
  PropertyDictionary properties;     // "{TIFF}", "{Exif}", "{GPS}", … and "Orientation"
  std::vector<std::uint8_t> iccProfile;  // empty when none is embedded
};

// Metadata of a whole encoded file (JPEG, PNG, …).
ReadMetadata readMetadata(std::span<const std::uint8_t> fileBytes);

// Metadata of a bare EXIF block (a TIFF header and IFDs, as HEIF stores it).
PropertyDictionary propertiesFromExif(std::span<const std::uint8_t> tiffBytes);

// The EXIF orientation (1–8) a dictionary asks for: the top-level
// "Orientation", else the "{TIFF}" one, else 1.
long exifOrientation(const PropertyDictionary& properties);

// The moment the picture was taken: EXIF DateTimeOriginal with its
// OffsetTimeOriginal; without an offset the time is read as local time, as
// cameras write it. Nothing when the dictionary has no date or an invalid
// one (parseExifDateTime says what counts).
std::optional<Date> captureDateFromProperties(const PropertyDictionary& properties);

// Returns the encoded picture (JPEG or PNG) with the dictionary's EXIF, IPTC
// and XMP embedded.
Result<std::vector<std::uint8_t>> embedMetadata(std::span<const std::uint8_t> encoded,
                                                const PropertyDictionary& properties);

}  // namespace vortana
