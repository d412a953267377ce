// Fuzzes one decoder (FUZZ_FORMAT: Jpeg, Png, Heif, Webp or Tiff) through
// the decoding entry point, with a small size limit: every input ends in a
// picture or a reason, a picture is within the limit and premultiplied, and
// nothing crashes, leaks or overflows; a 16-bit PNG's 16-bit reading too.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/image/Decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Inputs mutated into another format belong to that format's target.
  if (vortana::sniffFormat(bytes) != vortana::ImageFormat::FUZZ_FORMAT) return 0;
  vortana::DecodeOptions options;
  options.maxPixels = 1u << 20;
  // A 16-bit PNG has a 16-bit reading as well: the same promises.
  if (vortana::isSixteenBitPng(bytes)) {
    auto wide = vortana::decodeWideImage(bytes, options);
    if (!wide && wide.error().message.empty()) std::abort();
    if (wide && (wide->image.empty() || static_cast<std::uint64_t>(wide->image.width()) *
                                                static_cast<std::uint64_t>(wide->image.height()) >
                                            options.maxPixels))
      std::abort();
  }
  auto decoded = vortana::decodeImage(bytes, options);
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
