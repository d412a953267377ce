// Reading and writing the property dictionary of encoded pictures (Exiv2).
//
// Metadata never costs a picture. Reading: metadata that cannot be parsed is
// dropped and the pixels are kept. Writing keeps as much as can be written,
// in steps: everything; without XMP and IPTC; without the maker note and the
// embedded preview; the core EXIF only (capture date and offset, camera,
// lens, exposure, GPS, orientation); nothing. In a JPEG, where each block
// must fit one 64 KB segment, an XMP packet too large for it sheds its
// largest properties first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Result.h"
#include "platform/image/Properties.h"

namespace vortana {

struct ReadMetadata {
  PropertyDictionary properties;         // "{TIFF}", "{Exif}", "{GPS}", … and "Orientation"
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

struct EmbeddedMetadata {
  std::vector<std::uint8_t> bytes;
  // Empty when all of the dictionary was written; otherwise what was left
  // out and the reason, in one line.
  std::string leftOut;
};

// The encoded picture (JPEG or PNG) with as much of the dictionary's EXIF,
// IPTC and XMP embedded as can be written.
EmbeddedMetadata embedMetadata(std::span<const std::uint8_t> encoded, const PropertyDictionary& properties);

}  // namespace vortana
