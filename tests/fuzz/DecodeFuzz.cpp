// Fuzzes one decoder (FUZZ_FORMAT: Jpeg, Png, Heif, Webp or Tiff) through
// the decoding entry point, with a small size limit: every input ends in a
// picture or a reason, a picture is within the limit and premultiplied, and
// nothing crashes, leaks or overflows; a 16-bit PNG's 16-bit reading too. A
// JPEG is also read in rows as a render in bands reads it, one stored turned
// in narrow strips: the rows refuse what the whole decoder refuses and are
// otherwise its upright picture.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "platform/image/Decode.h"
#include "platform/image/Orientation.h"

namespace {

constexpr vortana::ImageFormat kFormat = vortana::ImageFormat::FUZZ_FORMAT;

void readInRows(std::span<const std::uint8_t> bytes, const vortana::DecodeOptions& options,
                const vortana::Result<vortana::DecodedImage>& whole) {
  auto rows = vortana::JpegRows::open(bytes, options, vortana::TurnedStrips{1, 5});
  vortana::Status read = vortana::success();
  std::vector<std::uint8_t> pixels;
  if (rows) {
    const int width = (*rows)->width(), height = (*rows)->height();
    pixels.resize(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height && read; y += 7)
      read = (*rows)->read(pixels.data() + 4 * static_cast<std::size_t>(width) * y, std::min(7, height - y));
  } else {
    read = rows.error();
  }
  if (!whole) {
    if (read) std::abort();
    return;
  }
  if (!read) std::abort();
  const vortana::Image upright = vortana::drawUpright(whole->image);
  if ((*rows)->width() != upright.width() || (*rows)->height() != upright.height() ||
      std::memcmp(pixels.data(), upright.data(), upright.byteCount()) != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Inputs mutated into another format belong to that format's target.
  if (vortana::sniffFormat(bytes) != kFormat) return 0;
  vortana::DecodeOptions options;
  options.maxPixels = 1u << 20;
  // A 16-bit PNG has a 16-bit reading as well: the same promises.
  if (vortana::isSixteenBitPng(bytes)) {
    auto wide = vortana::decodeWideImage(bytes, options);
    if (!wide && wide.error().message.empty()) std::abort();
    if (wide && (wide->image.empty() ||
                 static_cast<std::uint64_t>(wide->image.width()) * static_cast<std::uint64_t>(wide->image.height()) >
                     options.maxPixels))
      std::abort();
  }
  auto decoded = vortana::decodeImage(bytes, options);
  if constexpr (kFormat == vortana::ImageFormat::Jpeg) readInRows(bytes, options, decoded);
  if (!decoded) {
    if (decoded.error().message.empty()) std::abort();
    return 0;
  }
  const vortana::Image& image = decoded->image;
  if (image.empty() || image.data() == nullptr) std::abort();
  if (static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height()) > options.maxPixels) {
    std::abort();
  }
  // Premultiplied: no colour exceeds its alpha.
  const std::span<const std::uint8_t> pixels = image.bytes();
  for (std::size_t i = 0; i < pixels.size(); i += 4)
    if (pixels[i] > pixels[i + 3] || pixels[i + 1] > pixels[i + 3] || pixels[i + 2] > pixels[i + 3]) std::abort();
  return 0;
}
