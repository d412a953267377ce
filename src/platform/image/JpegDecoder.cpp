// JPEG decoding with libjpeg-turbo's TurboJPEG API.
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/image/Decode.h"

namespace vortana {
namespace {

struct TjHandle {
  tjhandle handle = tjInitDecompress();
  ~TjHandle() {
    if (handle != nullptr) tjDestroy(handle);
  }
};

// libjpeg fills missing data with grey and calls it a warning; a picture
// that ends early is damaged and must not be rendered half grey.
bool isTruncation(const char* message) {
  const std::string text = message == nullptr ? "" : message;
  return text.find("remature end") != std::string::npos;
}

}  // namespace

Result<RawDecode> decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  TjHandle tj;
  if (tj.handle == nullptr) return Error{"cannot start the JPEG decoder"};
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  auto* data = const_cast<unsigned char*>(bytes.data());  // the API is not const-correct
  const auto size = static_cast<unsigned long>(bytes.size());
  if (tjDecompressHeader3(tj.handle, data, size, &width, &height, &subsampling, &colorspace) != 0)
    return Error{std::string("damaged JPEG: ") + tjGetErrorStr2(tj.handle)};
  if (Status ok = checkDeclaredSize(static_cast<std::uint64_t>(width),
                                    static_cast<std::uint64_t>(height), options);
      !ok) {
    return ok.error();
  }

  RawDecode out;
  out.gray = colorspace == TJCS_GRAY;
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  out.image = Image(width, height);
  Image cmykPixels;
  if (cmyk) cmykPixels = Image(width, height);
  unsigned char* target = cmyk ? cmykPixels.data() : out.image.data();
  const int format = cmyk ? TJPF_CMYK : TJPF_RGBA;
  if (tjDecompress2(tj.handle, data, size, target, width, width * 4, height, format, 0) != 0) {
    const bool warningOnly = tjGetErrorCode(tj.handle) == TJERR_WARNING;
    const char* message = tjGetErrorStr2(tj.handle);
    if (!warningOnly || isTruncation(message))
      return Error{std::string("damaged JPEG: ") + message};
  }
  if (cmyk) {
    // Adobe CMYK JPEGs store inverted ink values, so each byte is already
    // "how much light passes": R = C·K/255 on the stored values.
    const std::uint8_t* src = cmykPixels.data();
    std::uint8_t* dst = out.image.data();
    for (std::size_t i = 0; i < out.image.byteCount(); i += 4) {
      const unsigned k = src[i + 3];
      dst[i] = static_cast<std::uint8_t>(src[i] * k / 255);
      dst[i + 1] = static_cast<std::uint8_t>(src[i + 1] * k / 255);
      dst[i + 2] = static_cast<std::uint8_t>(src[i + 2] * k / 255);
      dst[i + 3] = 255;
    }
  }
  return out;
}

}  // namespace vortana
