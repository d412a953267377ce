// PNG decoding with libpng's simplified API, which expands grey, palettes
// with tRNS and 16-bit samples to 8-bit RGBA for us.
//
// One exception: the simplified API takes 16-bit samples without a gAMA,
// sRGB or iCCP chunk for linear light, and so decodes them far too bright.
// Such files are written by editors and converters with sRGB-encoded
// samples, and every other reader shows them so: they are read here with
// libpng's full API, as stored, and scaled to 8 bits without a tone change.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>
#include <optional>
#include <string>

#include "platform/image/Decode.h"
#include "platform/image/WideImage.h"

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

// The first chunk other than picture data that declares more bytes than the
// file holds, as a reason. libpng allocates such a chunk's declared length
// before it finds the file too short, so a two-kilobyte file could claim
// gigabytes; picture data (IDAT) is streamed, and a cut one is left to
// libpng, which keeps the rows it could decode or says why.
std::optional<std::string> cutChunk(std::span<const std::uint8_t> bytes) {
  std::size_t at = 8;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t length = bigEndian32(bytes.data() + at);
    const std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    const std::size_t left = bytes.size() - at - 8;
    if (type != "IDAT" && length > left)
      return "the " + type + " chunk is cut short (it declares " + std::to_string(length) + " bytes, the file has " +
             std::to_string(left) + " left)";
    if (type == "IEND" || length > left) break;
    at += std::size_t{12} + length;
  }
  return std::nullopt;
}

// libpng's full API for the untagged 16-bit case: samples scaled to 8 bits
// without a tone change, rows straight into the image (no 16-bit copy of a
// large picture). libpng reports errors by longjmp: this function holds only
// trivially destructible locals and writes into memory its caller owns.
struct PngSource {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  char message[256] = {};
};

void readFromSpan(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->at) png_error(png, "the data ends early");
  std::memcpy(out, source->bytes.data() + source->at, length);
  source->at += length;
}

void onPngError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message);
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// libpng's full API over `source`, a picture already known to be width ×
// height: `configure(png, info)` sets the transformations once the header
// is read, and every row (of every interlace pass) is read into `rowAt(y)`,
// which holds `rowBytes`. libpng reports errors by longjmp: the callables
// must hold only references.
template <typename Configure, typename RowAt>
bool readRows(PngSource& source, int width, int height, std::size_t rowBytes, Configure configure, RowAt rowAt) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onPngError, onPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, readFromSpan);
  png_read_info(png, info);
  if (png_get_image_width(png, info) != static_cast<png_uint_32>(width) ||
      png_get_image_height(png, info) != static_cast<png_uint_32>(height))
    png_error(png, "the picture's size changed between two reads");
  configure(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) png_read_row(png, rowAt(y), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool readAsStored(PngSource& source, Image& target) {
  return readRows(
      source, target.width(), target.height(), target.stride(),
      [](png_structp png, png_infop) {
        png_set_scale_16(png);
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
      },
      [&target](int y) { return target.row(y); });
}

// A sample encoded with the file's gamma (sample = linear^gamma), encoded
// again with the sRGB curve, for every 16-bit value.
std::vector<std::uint16_t> gammaToSrgb(double fileGamma) {
  std::vector<std::uint16_t> table(65536);
  for (std::size_t v = 0; v < table.size(); ++v) {
    const double linear = std::pow(static_cast<double>(v) / 65535.0, 1.0 / fileGamma);
    const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    table[v] = static_cast<std::uint16_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 65535.0));
  }
  return table;
}

// The full API again, for a 16-bit picture kept at 16 bits: grey and
// palettes expanded to RGB, an opaque alpha added, samples in the machine's
// byte order. A gAMA chunk far from sRGB's (linear light, say) is converted
// to the sRGB curve as the 8-bit reading does; an iCCP chunk is left to the
// caller, which converts from the profile.
bool readWide(PngSource& source, WideImage& target, RawWideFacts& facts) {
  return readRows(
      source, target.width(), target.height(), target.samplesPerRow() * 2,
      [&facts](png_structp png, png_infop info) {
        const png_byte colourType = png_get_color_type(png, info);
        facts.gray = (colourType & PNG_COLOR_MASK_COLOR) == 0;
        facts.hasAlpha =
            (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        png_fixed_point gamma = 0;
        const bool tagged =
            png_get_valid(png, info, PNG_INFO_sRGB) != 0 || png_get_valid(png, info, PNG_INFO_iCCP) != 0;
        if (!tagged && png_get_gAMA_fixed(png, info, &gamma) != 0 && gamma > 0 && (gamma < 45000 || gamma > 46000))
          facts.fileGamma = gamma / 100000.0;
        png_set_expand(png);
        png_set_expand_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
        if (std::endian::native == std::endian::little) png_set_swap(png);
      },
      [&target](int y) { return reinterpret_cast<png_bytep>(target.row(y)); });
}

}  // namespace

bool isSixteenBitPng(std::span<const std::uint8_t> bytes) {
  // The signature, then IHDR: length, type, width, height, bit depth.
  return bytes.size() > 24 && sniffFormat(bytes) == ImageFormat::Png && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0 &&
         bytes[24] == 16;
}

Result<RawWideDecode> decodePngWide(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  if (const auto cut = cutChunk(bytes)) return Error{"damaged PNG: " + *cut};
  if (bytes.size() < 33) return Error{"damaged PNG: the file ends in its header"};
  const std::uint32_t width = bigEndian32(bytes.data() + 16), height = bigEndian32(bytes.data() + 20);
  if (Status ok = checkDeclaredSize(width, height, options); !ok) return ok.error();
  RawWideDecode out;
  out.image = WideImage(static_cast<int>(width), static_cast<int>(height));
  PngSource source;
  source.bytes = bytes;
  if (!readWide(source, out.image, out.facts)) return Error{std::string("damaged PNG: ") + source.message};
  if (out.facts.fileGamma > 0) {
    const std::vector<std::uint16_t> table = gammaToSrgb(out.facts.fileGamma);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < out.image.height(); ++y) {
      std::uint16_t* p = out.image.row(y);
      for (int x = 0; x < out.image.width(); ++x)
        for (int c = 0; c < 3; ++c) p[4 * x + c] = table[p[4 * x + c]];
    }
  }
  return out;
}

Result<RawDecode> decodePng(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  if (const auto cut = cutChunk(bytes)) return Error{"damaged PNG: " + *cut};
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
  if (isUntagged16Bit(bytes)) {
    png_image_free(&png);
    PngSource source;
    source.bytes = bytes;
    if (!readAsStored(source, out.image)) return Error{std::string("damaged PNG: ") + source.message};
    return out;
  }
  png.format = PNG_FORMAT_RGBA;
  if (png_image_finish_read(&png, nullptr, out.image.data(), static_cast<png_int_32>(out.image.stride()), nullptr) ==
      0) {
    std::string message = png.message;
    png_image_free(&png);
    return Error{"damaged PNG: " + message};
  }
  return out;
}

}  // namespace vortana
