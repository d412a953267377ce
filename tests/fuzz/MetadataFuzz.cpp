// Fuzzes the metadata reader and writer as a render uses them: the
// metadata of any file is read, the picture is marked upright, and the
// dictionary is written into a freshly encoded JPEG and PNG. Writing may
// shed tags, saying so, but a written file must decode to the very pixels
// it was given, stand upright, and keep the capture date unless it says
// what it left out.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/image/Decode.h"
#include "platform/image/Encode.h"
#include "platform/image/Metadata.h"

namespace {

using namespace vortana;

struct Fresh {
  std::vector<std::uint8_t> file;
  Image pixels;  // the file decoded
};

Fresh freshPicture(bool png) {
  Image image(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      std::uint8_t* p = image.row(y) + x * 4;
      p[0] = static_cast<std::uint8_t>(x * 32);
      p[1] = static_cast<std::uint8_t>(y * 32);
      p[2] = 128;
      p[3] = 255;
    }
  auto file = png ? encodePng(image) : encodeJpeg(image);
  if (!file) std::abort();
  auto decoded = decodeImage(*file);
  if (!decoded) std::abort();
  return {std::move(*file), std::move(decoded->image)};
}

void roundTrip(const Fresh& fresh, const PropertyDictionary& properties) {
  const EmbeddedMetadata written = embedMetadata(fresh.file, properties);
  auto decoded = decodeImage(written.bytes);
  if (!decoded) std::abort();
  const Image& image = decoded->image;
  if (image.width() != fresh.pixels.width() || image.height() != fresh.pixels.height()) std::abort();
  if (!std::equal(image.bytes().begin(), image.bytes().end(), fresh.pixels.bytes().begin())) std::abort();
  if (image.orientation() != Orientation::Up) std::abort();
  // The capture date comes through unchanged, or is lost with a reason.
  const auto before = captureDateFromProperties(properties);
  const auto after = captureDateFromProperties(readMetadata(written.bytes).properties);
  if (after && after != before) std::abort();
  if (before && !after && written.leftOut.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fresh jpeg = freshPicture(false);
  static const Fresh png = freshPicture(true);
  PropertyDictionary properties = readMetadata(std::span(data, size)).properties;
  setOrientationProperty(properties, 1);
  roundTrip(jpeg, properties);
  roundTrip(png, properties);
  return 0;
}
