#include "output/ImageEncoder.h"

#include "platform/image/Encode.h"
#include "platform/image/Metadata.h"

namespace vortana {

void describeUprightPicture(PropertyDictionary& properties, const Image& image) {
  setOrientationProperty(properties, 1);
  if (auto it = properties.find(property::kExif); it != properties.end() && it->second.isDictionary()) {
    auto& exif = it->second.dictionary();
    if (exif.count("PixelXDimension") != 0) exif["PixelXDimension"] = image.width();
    if (exif.count("PixelYDimension") != 0) exif["PixelYDimension"] = image.height();
  }
  properties[property::kPixelWidth] = image.width();
  properties[property::kPixelHeight] = image.height();
}

Result<EncodedPicture> dataFromImage(const Image& image, const PropertyDictionary* metadata,
                                     const std::string& mimetype, int jpegQuality) {
  Result<std::vector<std::uint8_t>> encoded = Error{"cannot encode the picture as " + mimetype +
                                                    " (known types: public.jpeg, public.png)"};
  if (mimetype == "public.jpeg") encoded = encodeJpeg(image, jpegQuality);
  if (mimetype == "public.png") encoded = encodePng(image);
  if (!encoded) return encoded.error();
  if (metadata == nullptr || metadata->empty()) return EncodedPicture{std::move(encoded).value(), {}};
  EmbeddedMetadata embedded = embedMetadata(*encoded, *metadata);
  return EncodedPicture{std::move(embedded.bytes), std::move(embedded.leftOut)};
}

}  // namespace vortana
