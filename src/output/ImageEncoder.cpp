#include "output/ImageEncoder.h"

#include "platform/image/Encode.h"
#include "platform/image/Metadata.h"

namespace vortana {

void describeUprightPicture(PropertyDictionary& properties, const Image& image) {
  describeUprightPicture(properties, image.width(), image.height());
}

void describeUprightPicture(PropertyDictionary& properties, int width, int height) {
  setOrientationProperty(properties, 1);
  if (auto it = properties.find(property::kExif); it != properties.end() && it->second.isDictionary()) {
    auto& exif = it->second.dictionary();
    if (exif.count("PixelXDimension") != 0) exif["PixelXDimension"] = width;
    if (exif.count("PixelYDimension") != 0) exif["PixelYDimension"] = height;
  }
  properties[property::kPixelWidth] = width;
  properties[property::kPixelHeight] = height;
}

Result<EncodedPicture> dataFromImage(const Image& image, const PropertyDictionary* metadata,
                                     const std::string& mimetype, int jpegQuality) {
  Result<std::vector<std::uint8_t>> encoded = Error{"cannot encode the picture as " + mimetype +
                                                    " (known types: public.jpeg, public.png)"};
  if (mimetype == "public.jpeg") encoded = encodeJpeg(image, jpegQuality);
  if (mimetype == "public.png") encoded = encodePng(image);
  if (!encoded) return encoded.error();
  return withMetadata(std::move(encoded).value(), metadata);
}

Result<EncodedPicture> dataFromImage(const WideImage& image, const PropertyDictionary* metadata,
                                     const std::string& mimetype) {
  if (mimetype != "public.png") return Error{"cannot encode a 16-bit picture as " + mimetype + " (known: public.png)"};
  auto encoded = encodePng(image);
  if (!encoded) return encoded.error();
  return withMetadata(std::move(encoded).value(), metadata);
}

EncodedPicture withMetadata(std::vector<std::uint8_t> encoded, const PropertyDictionary* metadata) {
  if (metadata == nullptr || metadata->empty()) return EncodedPicture{std::move(encoded), {}};
  EmbeddedMetadata embedded = embedMetadata(encoded, *metadata);
  return EncodedPicture{std::move(embedded.bytes), std::move(embedded.leftOut)};
}

}  // namespace vortana
