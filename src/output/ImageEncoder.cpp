#include "output/ImageEncoder.h"

#include <algorithm>
#include <optional>
#include <span>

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

namespace {

// Where a JPEG's first segment that is not an application segment or a
// comment starts, and where its scan's coded data starts (just past the SOS
// segment); nothing when the bytes are not laid out so.
struct JpegLayout {
  std::size_t tables;
  std::size_t scan;
};

std::optional<JpegLayout> layoutOf(std::span<const std::uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  std::size_t pos = 2;
  std::optional<std::size_t> tables;
  while (pos + 4 <= b.size()) {
    const std::uint8_t marker = b[pos + 1];
    if (b[pos] != 0xFF || marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
      return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(b[pos + 2]) << 8 | b[pos + 3];
    if (length < 2 || pos + 2 + length > b.size()) return std::nullopt;
    const bool application = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
    if (!application && !tables) tables = pos;
    pos += 2 + length;
    if (marker == 0xDA) return JpegLayout{*tables, pos};
  }
  return std::nullopt;
}

}  // namespace

EncodedPicture withMetadata(std::vector<std::uint8_t> encoded, const PropertyDictionary* metadata) {
  if (metadata == nullptr || metadata->empty()) return EncodedPicture{std::move(encoded), {}};
  // The metadata writer copies the whole file several times over; a JPEG's
  // coded data is not its business. It gets the segments up to the scan
  // (the scan's data left out), and when it kept everything from the tables
  // on as it was, its new head goes before the scan's data in place.
  if (const auto layout = layoutOf(encoded)) {
    std::vector<std::uint8_t> head(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(layout->scan));
    head.push_back(0xFF);
    head.push_back(0xD9);
    EmbeddedMetadata embedded = embedMetadata(head, *metadata);
    const std::size_t kept = layout->scan - layout->tables + 2;  // tables, scan header, end marker
    const std::vector<std::uint8_t>& out = embedded.bytes;
    if (out.size() >= kept &&
        std::equal(out.end() - static_cast<std::ptrdiff_t>(kept), out.end(),
                   head.begin() + static_cast<std::ptrdiff_t>(layout->tables))) {
      encoded.erase(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(layout->tables));
      encoded.insert(encoded.begin(), out.begin(), out.end() - static_cast<std::ptrdiff_t>(kept));
      return EncodedPicture{std::move(encoded), std::move(embedded.leftOut)};
    }
  }
  EmbeddedMetadata embedded = embedMetadata(encoded, *metadata);
  return EncodedPicture{std::move(embedded.bytes), std::move(embedded.leftOut)};
}

}  // namespace vortana
