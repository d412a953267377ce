// WebP decoding with libwebp: the first frame of the file, still or
// animated, as straight RGBA. Its EXIF, XMP and colour profile are read by
// the metadata reader, as for JPEG and PNG.
#include <webp/decode.h>

#include <string>

#include "platform/image/Decode.h"

namespace vortana {
namespace {

const char* describe(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "corrupt bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "suspended";
    case VP8_STATUS_USER_ABORT:
      return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the data ends early";
    case VP8_STATUS_OK:
      break;
  }
  return "unknown error";
}

}  // namespace

Result<RawDecode> decodeWebp(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  WebPBitstreamFeatures features{};
  if (const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features); status != VP8_STATUS_OK)
    return Error{std::string("damaged WebP: ") + describe(status)};
  if (features.has_animation != 0) return Error{"animated WebP pictures are not read"};
  if (Status ok = checkDeclaredSize(static_cast<std::uint64_t>(std::max(features.width, 0)),
                                    static_cast<std::uint64_t>(std::max(features.height, 0)), options);
      !ok) {
    return ok.error();
  }
  RawDecode out;
  out.hasAlpha = features.has_alpha != 0;
  out.image = Image(features.width, features.height);
  if (WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.image.data(), out.image.byteCount(),
                         static_cast<int>(out.image.stride())) == nullptr)
    return Error{"damaged WebP: the picture data cannot be decoded"};
  return out;
}

}  // namespace vortana
