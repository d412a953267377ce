/*
 * Decides by extension which files the library takes, and reads what the catalogue needs from
 * each. For pictures that is the type identifier and the size as shown, plus capture date, lens
 * and orientation for JPEG and a depth flag for HEIF; for videos it is only that they are not
 * empty. probeMedia works from a file on disk and picks the decoder by the bytes' own signature,
 * except for GIF, which is chosen by extension. checkLibraryMedia judges bytes in memory, passing
 * pictures through the full decoder.
 */
#include "platform/photos/MediaProbe.h"

#include <libheif/heif.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileNames.h"
#include "platform/image/Decode.h"
#include "platform/image/Metadata.h"

namespace vortana::photos {
namespace {

// The first bytes of a file: enough for every header we read.
std::vector<std::uint8_t> head(const std::filesystem::path& file, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  // A file shorter than the limit, or one that cannot be opened, gives fewer bytes or none;
  // callers treat none as empty or unreadable.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

bool namesFrontCamera(const PropertyDictionary& properties) {
  const auto* lens = findProperty(properties, property::kExif, "LensModel");
  if (lens == nullptr || !lens->isString()) return false;
  std::string text = lens->string();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("front") != std::string::npos;
}

}  // namespace

bool isLibraryPicture(const std::filesystem::path& file) {
  // Extensions are compared lower-cased, so .JPG counts as well as .jpg; the contents are not
  // looked at.
  const std::string ext = lowerExtension(file);
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".heic" || ext == ".heif" || ext == ".gif";
}

bool isLibraryMedia(const std::filesystem::path& file) {
  const std::string ext = lowerExtension(file);
  return isLibraryPicture(file) || ext == ".mov" || ext == ".mp4" || ext == ".m4v";
}

Result<MediaInfo> probeMedia(const std::filesystem::path& file) {
  MediaInfo info;
  const std::string ext = lowerExtension(file);
  if (ext == ".mov" || ext == ".mp4" || ext == ".m4v") {
    std::error_code ec;
    // file_size reports failure through ec, and its return value is then not a size, so both a
    // zero size and an error are refused. A video gets no width or height.
    if (std::filesystem::file_size(file, ec) == 0 || ec) return Error{file.string() + ": empty or unreadable"};
    info.mediaType = 2;
    info.uniformTypeIdentifier = ext == ".mov" ? "com.apple.quicktime-movie" : "public.mpeg-4";
    return info;
  }
  std::vector<std::uint8_t> bytes = head(file, 256 * 1024);
  if (bytes.empty()) return Error{file.string() + ": empty or unreadable"};
  int orientation = 1;
  // Example: screen-size bytes 6–9 of 40 01 F0 00 read little-endian as 320 × 240.
  if (ext == ".gif") {
    if (bytes.size() < 10 || std::string(bytes.begin(), bytes.begin() + 3) != "GIF")
      return Error{file.string() + ": not a GIF"};
    info.uniformTypeIdentifier = "com.compuserve.gif";
    info.width = bytes[6] | (bytes[7] << 8);
    info.height = bytes[8] | (bytes[9] << 8);
    return info;
  }
  // The format comes from the bytes, not the extension: a .jpg holding PNG data is probed as PNG.
  switch (sniffFormat(bytes)) {
    case ImageFormat::Jpeg: {
      info.uniformTypeIdentifier = "public.jpeg";
      tjhandle tj = tjInitDecompress();
      int w = 0, h = 0, sub = 0, cs = 0;
      // The frame header may sit after a large EXIF block: read more if needed.
      int rc = tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sub, &cs);
      if (rc != 0) {
        // Only the first 256 KiB were read. A failed header parse retries on the whole file, and
        // the metadata below is then read from the whole file too.
        auto whole = readFile(file);
        if (whole) {
          bytes = std::move(*whole);
          rc = tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sub, &cs);
        }
      }
      tjDestroy(tj);
      if (rc != 0) return Error{file.string() + ": damaged JPEG"};
      info.width = w;
      info.height = h;
      const ReadMetadata metadata = readMetadata(bytes);
      orientation = static_cast<int>(exifOrientation(metadata.properties));
      info.captureDate = captureDateFromProperties(metadata.properties);
      info.frontCamera = namesFrontCamera(metadata.properties);
      break;
    }
    case ImageFormat::Png: {
      info.uniformTypeIdentifier = "public.png";
      png_image png{};
      png.version = PNG_IMAGE_VERSION;
      if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0)
        return Error{file.string() + ": damaged PNG"};
      info.width = static_cast<int>(png.width);
      info.height = static_cast<int>(png.height);
      png_image_free(&png);
      break;
    }
    case ImageFormat::Heif: {
      info.uniformTypeIdentifier = "public.heic";
      auto whole = readFile(file);
      // The context reads the buffer without copying it, so whole must outlive the context; it
      // does, since both end with this case.
      if (!whole) return whole.error();
      heif_context* context = heif_context_alloc();
      heif_image_handle* handle = nullptr;
      if (heif_context_read_from_memory_without_copy(context, whole->data(), whole->size(), nullptr).code !=
              heif_error_Ok ||
          heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok) {
        heif_context_free(context);
        return Error{file.string() + ": damaged HEIF"};
      }
      info.width = heif_image_handle_get_width(handle);  // already as shown
      info.height = heif_image_handle_get_height(handle);
      info.depthMap = heif_image_handle_has_depth_image(handle) != 0;
      heif_image_handle_release(handle);
      heif_context_free(context);
      break;
    }
    case ImageFormat::Webp:
    case ImageFormat::Tiff:
    case ImageFormat::Unknown:
      return Error{file.string() + ": not a picture in a known format"};
  }
  // Exif orientations 5 to 8 turn the picture a quarter, so the stored size is swapped into the
  // size as shown: 4032×3024 with orientation 6 becomes 3024×4032. Only the JPEG case sets
  // orientation.
  if (orientation >= 5 && orientation <= 8) std::swap(info.width, info.height);
  return info;
}

}  // namespace vortana::photos

namespace vortana::photos {

Status checkLibraryMedia(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  // Checks go from cheapest to dearest: extension, emptiness, then for pictures either the GIF
  // header or a full decode.
  if (!isLibraryMedia(file))
    return Error{"not a kind of file the library takes (JPEG, PNG, HEIC or GIF pictures; MOV, MP4 or M4V videos)"};
  if (bytes.empty()) return Error{"the file is empty"};
  if (!isLibraryPicture(file)) return success();  // a video: its frames are not read
  if (lowerExtension(file) == ".gif") {
    const bool header = bytes.size() >= 10 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F';
    // A GIF whose screen width or height is zero is refused, as is one shorter than its ten header
    // bytes.
    if (!header || (bytes[6] | bytes[7] << 8) == 0 || (bytes[8] | bytes[9] << 8) == 0)
      return Error{"not a GIF picture"};
    return success();
  }
  // The pictures the editor opens: refused here for what would refuse them
  // there (damaged, truncated, an unknown format, too many pixels).
  if (auto decoded = decodeImage(bytes); !decoded) return decoded.error();
  return success();
}

}  // namespace vortana::photos
