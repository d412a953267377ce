// PNG decoding with libpng's simplified API, which expands grey, palettes
// with tRNS and 16-bit samples to 8-bit RGBA for us.
//
// One exception: the simplified API takes 16-bit samples without a gAMA,
// sRGB or iCCP chunk for linear light, and so decodes them far too bright.
// Such files are written by editors and converters with sRGB-encoded
// samples, and every other reader shows them so: they are read here as
// stored and narrowed to 8 bits without a tone change.
#include <png.h>

#include <cstring>
#include <string>

#include "platform/image/Decode.h"

namespace vortana {
namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// True for a 16-bit PNG that says nothing about its transfer curve: no
// gAMA, sRGB or iCCP chunk before its image data.
bool isUntagged16Bit(std::span<const std::uint8_t> bytes) {
  std::size_t at = 8;
  bool sixteen = false;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t length = bigEndian32(bytes.data() + at);
    const char* type = reinterpret_cast<const char*>(bytes.data() + at + 4);
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length < 13 || at + 8 + 13 > bytes.size()) return false;
      sixteen = bytes[at + 8 + 8] == 16;
    } else if (std::memcmp(type, "gAMA", 4) == 0 || std::memcmp(type, "sRGB", 4) == 0 ||
               std::memcmp(type, "iCCP", 4) == 0) {
      return false;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      return sixteen;
    }
    if (length > bytes.size()) return false;
    at += std::size_t{12} + length;
  }
  return false;
}

// 16-bit samples as stored (the linear format asks for no tone change when
// the file claims none) to straight 8-bit RGBA. libpng premultiplies the
// linear format's colour; that is undone here.
bool narrow16BitSamples(png_image& png, Image& target) {
  const std::size_t pixels = std::size_t{png.width} * png.height;
  std::vector<png_uint_16> wide(pixels * 4);
  png.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
  if (png_image_finish_read(&png, nullptr, wide.data(), 0, nullptr) == 0) return false;
  std::uint8_t* out = target.data();
  const auto to8 = [](std::uint32_t v) { return static_cast<std::uint8_t>((v * 255 + 32767) / 65535); };
  for (std::size_t i = 0; i < pixels * 4; i += 4) {
    const std::uint32_t a = wide[i + 3];
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t v = wide[i + c];
      out[i + c] = a == 65535 ? to8(v) : a == 0 ? 0 : to8(std::min<std::uint32_t>(65535, (v * 65535 + a / 2) / a));
    }
    out[i + 3] = to8(a);
  }
  return true;
}

}  // namespace

Result<RawDecode> decodePng(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0)
    return Error{std::string("damaged PNG: ") + png.message};
  if (Status ok = checkDeclaredSize(png.width, png.height, options); !ok) {
    png_image_free(&png);
    return ok.error();
  }
  RawDecode out;
  out.hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  out.gray = (png.format & PNG_FORMAT_FLAG_COLOR) == 0;
  out.image = Image(static_cast<int>(png.width), static_cast<int>(png.height));
  bool read = false;
  if (isUntagged16Bit(bytes)) {
    read = narrow16BitSamples(png, out.image);
  } else {
    png.format = PNG_FORMAT_RGBA;
    read = png_image_finish_read(&png, nullptr, out.image.data(),
                                 static_cast<png_int_32>(out.image.stride()), nullptr) != 0;
  }
  if (!read) {
    std::string message = png.message;
    png_image_free(&png);
    return Error{"damaged PNG: " + message};
  }
  return out;
}

}  // namespace vortana
