// The encoder every picture leaving the application goes through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/image/Image.h"
#include "platform/image/WideImage.h"
#include "platform/image/Properties.h"

namespace vortana {

// Makes a picture's metadata describe an upright rendering of it: orientation
// 1 (top level and "{TIFF}"), and the pixel size written where the EXIF
// dictionary states one.
void describeUprightPicture(PropertyDictionary& properties, const Image& image);
// The same for an upright picture of width × height pixels.
void describeUprightPicture(PropertyDictionary& properties, int width, int height);

struct EncodedPicture {
  std::vector<std::uint8_t> bytes;
  std::string metadataLeftOut;  // empty when all the metadata was written
};

// Encodes one image of type `mimetype` ("public.jpeg"; "public.png" for
// lossless output) with `metadata` written as its properties unchanged, or
// none when absent. The pixels are written as stored: the image's own
// orientation tag is not applied, so the metadata's orientation governs how
// the picture shows. JPEG quality is `jpegQuality` (1–100). An error,
// saying why, when the type is unknown or encoding fails.
//
// Metadata never fails the picture: what cannot be written is left out, in
// steps (see embedMetadata), and `metadataLeftOut` says what and why.
Result<EncodedPicture> dataFromImage(const Image& image, const PropertyDictionary* metadata,
                                     const std::string& mimetype, int jpegQuality = 90);
// A 16-bit picture as a 16-bit PNG ("public.png" only), its metadata written
// as for an Image.
Result<EncodedPicture> dataFromImage(const WideImage& image, const PropertyDictionary* metadata,
                                     const std::string& mimetype);

// An encoded picture (JPEG or PNG, made row by row) with `metadata`
// written into it as dataFromImage writes it, or none when absent.
EncodedPicture withMetadata(std::vector<std::uint8_t> encoded, const PropertyDictionary* metadata);

}  // namespace vortana
