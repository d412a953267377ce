#include "output/ImageEncoder.h"

#include "platform/image/Encode.h"
#include "platform/image/Metadata.h"

namespace vortana {

std::optional<std::vector<std::uint8_t>> dataFromImage(const Image& image,
                                                       const PropertyDictionary* metadata,
                                                       const std::string& mimetype) {
  Result<std::vector<std::uint8_t>> encoded = Error{"unknown type " + mimetype};
  if (mimetype == "public.jpeg") encoded = encodeJpeg(image, kDefaultJpegQuality);
  if (mimetype == "public.png") encoded = encodePng(image);
  if (!encoded) return std::nullopt;
  if (metadata == nullptr || metadata->empty()) return std::move(encoded).value();
  auto withMetadata = embedMetadata(*encoded, *metadata);
  if (!withMetadata) return std::nullopt;
  return std::move(withMetadata).value();
}

}  // namespace vortana
