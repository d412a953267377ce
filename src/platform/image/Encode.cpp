#include "platform/image/Encode.h"

#include <png.h>
#include <turbojpeg.h>

#include <string>

namespace vortana {

Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality) {
  if (image.empty()) return Error{"cannot encode an empty picture"};
  tjhandle tj = tjInitCompress();
  if (tj == nullptr) return Error{"cannot start the JPEG encoder"};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // 4:2:0 chroma, as phone cameras and most encoders write at this quality.
  const int rc = tjCompress2(tj, image.data(), image.width(), static_cast<int>(image.stride()), image.height(),
                             TJPF_RGBX, &buffer, &size, TJSAMP_420, quality, 0);
  Result<std::vector<std::uint8_t>> out =
      rc == 0 ? Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(buffer, buffer + size))
              : Result<std::vector<std::uint8_t>>(Error{std::string("cannot encode JPEG: ") + tjGetErrorStr2(tj)});
  tjFree(buffer);
  tjDestroy(tj);
  return out;
}

Result<std::vector<std::uint8_t>> encodePng(const Image& image) {
  if (image.empty()) return Error{"cannot encode an empty picture"};
  // PNG stores straight alpha: undo the premultiplication.
  bool opaque = true;
  Image straight = image.copy();
  std::uint8_t* p = straight.data();
  for (std::size_t i = 0; i < straight.byteCount(); i += 4) {
    const unsigned a = p[i + 3];
    if (a == 255) continue;
    opaque = false;
    for (int c = 0; c < 3; ++c)
      p[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[i + c] * 255 + a / 2) / a));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width());
  png.height = static_cast<png_uint_32>(image.height());
  png.format = PNG_FORMAT_RGBA;
  if (opaque) {
    // Drop the alpha channel: a quarter smaller, and what viewers expect.
    Image rgb(image.width(), image.height());
    std::uint8_t* q = rgb.data();
    std::size_t j = 0;
    for (std::size_t i = 0; i < straight.byteCount(); i += 4, j += 3) {
      q[j] = p[i];
      q[j + 1] = p[i + 1];
      q[j + 2] = p[i + 2];
    }
    straight = std::move(rgb);
    png.format = PNG_FORMAT_RGB;
  }
  const auto rowStride = static_cast<png_int_32>(opaque ? image.width() * 3 : image.width() * 4);
  png_alloc_size_t size = 0;
  if (png_image_write_get_memory_size(png, size, 0, straight.data(), rowStride, nullptr) == 0)
    return Error{std::string("cannot encode PNG: ") + png.message};
  std::vector<std::uint8_t> out(size);
  if (png_image_write_to_memory(&png, out.data(), &size, 0, straight.data(), rowStride, nullptr) == 0)
    return Error{std::string("cannot encode PNG: ") + png.message};
  out.resize(size);
  return out;
}

}  // namespace vortana
