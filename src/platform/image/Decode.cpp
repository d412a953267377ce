/*
 * Turns a picture file's bytes into a premultiplied 8-bit image with its properties and
 * orientation. The format is sniffed from the leading bytes and the matching decoder is called.
 * Metadata and the ICC profile come from the HEIF decoder or from readMetadata. The pixels are
 * converted to sRGB while still straight, then premultiplied and clamped so colour never exceeds
 * alpha. The 16-bit PNG path follows the same metadata and profile steps but leaves alpha
 * unpremultiplied.
 */
#include "platform/image/Decode.h"

#include <algorithm>

#include <cstring>

#include "platform/foundation/AtomicFile.h"
#include "platform/image/ColorProfile.h"
#include "platform/image/Metadata.h"

namespace vortana {
namespace {

// Checks the length first, so short input returns false instead of reading past the end.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, const char* magic) {
  const std::size_t n = std::strlen(magic);
  return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, magic, n) == 0;
}

// Rounds c·a/255 to nearest, e.g. c = 200, a = 128: (25600 + 127) / 255 = 100; opaque pixels are
// already correct and skipped.
void premultiply(Image& image) {
  std::uint8_t* p = image.data();
  const std::size_t n = image.byteCount();
#pragma omp parallel for schedule(static)
  for (std::size_t i = 0; i < n; i += 4) {
    const unsigned a = p[i + 3];
    if (a == 255) continue;
    p[i] = static_cast<std::uint8_t>((p[i] * a + 127) / 255);
    p[i + 1] = static_cast<std::uint8_t>((p[i + 1] * a + 127) / 255);
    p[i + 2] = static_cast<std::uint8_t>((p[i + 2] * a + 127) / 255);
  }
}

// Every decoded picture holds the raster's one promise: premultiplied
// colour, never above its alpha, and opaque where the file says it has no
// alpha (decoders and damaged files do not always keep to that).
void keepRasterPromise(Image& image, bool hasAlpha) {
  std::uint8_t* p = image.data();
  const std::size_t n = image.byteCount();
  // A file without alpha gets 255 in every alpha byte, whatever the decoder left there.
  if (!hasAlpha) {
    for (std::size_t i = 3; i < n; i += 4) p[i] = 255;
    return;
  }
  // Clamps each colour to its alpha, e.g. (200, 50, 90, 100) becomes (100, 50, 90, 100).
  for (std::size_t i = 0; i < n; i += 4) {
    const std::uint8_t a = p[i + 3];
    for (int c = 0; c < 3; ++c) p[i + c] = std::min(p[i + c], a);
  }
}

}  // namespace

ImageFormat sniffFormat(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageFormat::Jpeg;
  if (startsWith(bytes, 0, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  // ISO media files carry "ftyp" at offset 4 and the major brand at offset 8.
  if (startsWith(bytes, 4, "ftyp")) {
    for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"})
      if (startsWith(bytes, 8, brand)) return ImageFormat::Heif;
  }
  if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) return ImageFormat::Webp;
  if (startsWith(bytes, 0, "II*\0") || startsWith(bytes, 0, "MM\0*") || startsWith(bytes, 0, "II+\0") ||
      startsWith(bytes, 0, "MM\0+"))
    return ImageFormat::Tiff;
  return ImageFormat::Unknown;
}

const char* typeIdentifier(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg:
      return "public.jpeg";
    case ImageFormat::Png:
      return "public.png";
    case ImageFormat::Heif:
      return "public.heic";
    case ImageFormat::Webp:
      return "org.webmproject.webp";
    case ImageFormat::Tiff:
      return "public.tiff";
    case ImageFormat::Unknown:
      break;
  }
  return "public.data";
}

Status checkDeclaredSize(std::uint64_t width, std::uint64_t height, const DecodeOptions& options) {
  if (width == 0 || height == 0) return Error{"damaged picture: it declares no pixels"};
  // Each side is capped at a million first, so the product stays at most 10¹² and cannot overflow
  // 64 bits before it is compared with maxPixels.
  if (width > 1'000'000 || height > 1'000'000 || width * height > options.maxPixels) {
    return Error{"the picture declares " + std::to_string(width) + " × " + std::to_string(height) +
                 " pixels, more than the limit of " + describePixelCount(options.maxPixels)};
  }
  return success();
}

std::string describePixelCount(std::uint64_t pixels) {
  // Megapixels with one decimal, rounded (999999 pixels is "1.0"); counts
  // below a twentieth of a megapixel are given in pixels.
  if (pixels < 50'000) return std::to_string(pixels) + " pixels";
  // Rounds to tenths with a half-up remainder, e.g. 12,345,678 gives 123 and "12.3 megapixels";
  // 50,000 gives 1 and "0.1 megapixels".
  const std::uint64_t tenths = pixels / 100'000 + (pixels % 100'000 >= 50'000 ? 1 : 0);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " megapixels";
}

Result<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  if (bytes.empty()) return Error{"the file is empty"};
  const ImageFormat format = sniffFormat(bytes);
  // This error stays as the result only for an unknown format.
  Result<RawDecode> raw = Error{std::string("not a picture in a known format (") + kKnownFormats + ")"};
  switch (format) {
    case ImageFormat::Jpeg:
      raw = decodeJpeg(bytes, options);
      break;
    case ImageFormat::Png:
      raw = decodePng(bytes, options);
      break;
    case ImageFormat::Heif:
      raw = decodeHeif(bytes, options);
      break;
    case ImageFormat::Webp:
      raw = decodeWebp(bytes, options);
      break;
    case ImageFormat::Tiff:
      raw = decodeTiff(bytes, options);
      break;
    case ImageFormat::Unknown:
      break;
  }
  if (!raw) return raw.error();

  DecodedImage out;
  out.format = format;
  std::vector<std::uint8_t> icc = std::move(raw->iccProfile);
  // HEIF keeps the decoder's properties and profile; other formats read both from the bytes,
  // replacing any profile the decoder returned.
  if (format == ImageFormat::Heif) {
    out.properties = std::move(raw->properties);
  } else {
    ReadMetadata metadata = readMetadata(bytes);
    out.properties = std::move(metadata.properties);
    icc = std::move(metadata.iccProfile);
  }
  // The profile conversion needs straight colour, so it must come before premultiplying, and the
  // clamp must follow it.
  const std::string profileName = convertToSRGB(raw->image, icc);
  if (raw->hasAlpha && !raw->alphaPremultiplied) premultiply(raw->image);
  keepRasterPromise(raw->image, raw->hasAlpha);
  out.warning = std::move(raw->warning);

  out.image = std::move(raw->image);
  out.image.setOrientation(
      describeDecoded(out.properties, out.image.width(), out.image.height(), raw->gray, profileName));
  return out;
}

// An EXIF orientation outside 1 to 8 is treated as 1 and written back, so the properties and the
// returned orientation agree.
Orientation describeDecoded(PropertyDictionary& p, int width, int height, bool gray, const std::string& profileName) {
  long exifValue = exifOrientation(p);
  if (exifValue < 1 || exifValue > 8) exifValue = 1;
  setOrientationProperty(p, exifValue);
  p[property::kPixelWidth] = width;
  p[property::kPixelHeight] = height;
  p[property::kColorModel] = gray ? "Gray" : "RGB";
  p[property::kDepth] = 8;
  if (!profileName.empty()) p[property::kProfileName] = profileName;
  return orientationFromExif(exifValue);
}

Result<DecodedWideImage> decodeWideImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  if (!isSixteenBitPng(bytes)) return Error{"not a 16-bit PNG"};
  Result<RawWideDecode> raw = decodePngWide(bytes, options);
  if (!raw) return raw.error();
  DecodedWideImage out;
  ReadMetadata metadata = readMetadata(bytes);
  out.properties = std::move(metadata.properties);
  const std::string profileName = convertToSRGB(raw->image, metadata.iccProfile);
  out.hasAlpha = raw->facts.hasAlpha;
  out.image = std::move(raw->image);
  out.image.setOrientation(describeDecoded(out.properties, out.image.width(), out.image.height(), raw->facts.gray,
                                           profileName));
  // Overrides the depth of 8 that describeDecoded wrote.
  out.properties[property::kDepth] = 16;
  return out;
}

Result<DecodedImage> decodeImageFile(const std::filesystem::path& path, const DecodeOptions& options) {
  auto bytes = readFile(path);
  if (!bytes) return bytes.error();
  auto decoded = decodeImage(*bytes, options);
  // Read failures pass through unchanged; decode failures are prefixed with the path.
  if (!decoded) return Error{path.string() + ": " + decoded.error().message};
  return decoded;
}

}  // namespace vortana
