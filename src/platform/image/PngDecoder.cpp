// PNG decoding with libpng's simplified API, which expands grey, palettes
// with tRNS and 16-bit samples to 8-bit RGBA for us.
#include <png.h>

#include <string>

#include "platform/image/Decode.h"

namespace vortana {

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
  png.format = PNG_FORMAT_RGBA;
  out.image = Image(static_cast<int>(png.width), static_cast<int>(png.height));
  if (png_image_finish_read(&png, nullptr, out.image.data(),
                            static_cast<png_int_32>(out.image.stride()), nullptr) == 0) {
    std::string message = png.message;
    png_image_free(&png);
    return Error{"damaged PNG: " + message};
  }
  return out;
}

}  // namespace vortana
