// What the library records of a picture file, read from its header and
// metadata without decoding the pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Result.h"

namespace vortana::photos {

struct MediaInfo {
  std::string uniformTypeIdentifier;  // "public.jpeg", "public.png", "public.heic", "com.compuserve.gif",
                                      // "com.apple.quicktime-movie", "public.mpeg-4"
  int mediaType = 1;                  // 1 picture, 2 video
  int width = 0;                      // as shown (orientation applied)
  int height = 0;
  std::optional<Date> captureDate;  // EXIF DateTimeOriginal with its offset
  bool frontCamera = false;         // the lens model names a front camera
  bool depthMap = false;            // HEIF with an auxiliary depth image
};

// File types the library takes, by extension: pictures, and videos (which
// the library keeps but whose frames it does not read; their size is 0).
bool isLibraryPicture(const std::filesystem::path& file);
bool isLibraryMedia(const std::filesystem::path& file);
Result<MediaInfo> probeMedia(const std::filesystem::path& file);

// Whether a file's bytes may become a library picture: a type the library
// takes, and, for the pictures the editor opens (JPEG, PNG, HEIF), bytes
// that decode whole, as the render path would decode them; for a GIF, its
// header; for a video, any bytes at all. The reason when not.
Status checkLibraryMedia(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace vortana::photos
