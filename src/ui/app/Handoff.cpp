/*
 * Decodes a picture file into what the edit screen is handed, returning the decoder's error when
 * decoding fails.
 */
#include "ui/app/Handoff.h"

#include "engine/DateStamp.h"
#include "platform/image/CaptureDate.h"
#include "platform/image/Decode.h"

namespace vortana {

Result<EditHandoff> handoffForFile(const std::filesystem::path& file) {
  auto decoded = decodeImageFile(file);
  if (!decoded) return decoded.error();
  EditHandoff handoff;
  // The date text comes from captureDate, which reads the properties and the file, formatted by
  // getDateString.
  handoff.imageDate = getDateString(captureDate(decoded->properties, file));
  handoff.name = file.stem().string();
  // Only JPEG data with a non-empty property set carries metadata; otherwise exifDict stays empty.
  if (decoded->format == ImageFormat::Jpeg && !decoded->properties.empty()) {
    PropertyDictionary metadata = decoded->properties;
    setOrientationProperty(metadata, 1);
    handoff.exifDict = std::move(metadata);
  }
  handoff.editOriImage = std::move(decoded->image);
  return handoff;
}

}  // namespace vortana
