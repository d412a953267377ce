// The encoder every picture leaving the application goes through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Properties.h"

namespace vortana {

// Encodes one image of type `mimetype` ("public.jpeg"; "public.png" for
// lossless output) with `metadata` written as its properties unchanged, or
// none when absent. The pixels are written as stored: the image's own
// orientation tag is not applied, so the metadata's orientation governs how
// the picture shows. JPEG quality is the encoder's default, 90. Nothing when
// the type is unknown or encoding fails.
// Makes a picture's metadata describe an upright rendering of it: orientation
// 1 (top level and "{TIFF}"), and the pixel size written where the EXIF
// dictionary states one.
void describeUprightPicture(PropertyDictionary& properties, const Image& image);

std::optional<std::vector<std::uint8_t>> dataFromImage(const Image& image,
                                                       const PropertyDictionary* metadata,
                                                       const std::string& mimetype);

}  // namespace vortana
