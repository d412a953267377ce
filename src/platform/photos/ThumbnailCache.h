// Thumbnails shared with the desktop through the freedesktop.org thumbnail
// cache: $XDG_CACHE_HOME/thumbnails/{normal,large,x-large,xx-large}/, one
// PNG per picture named by the MD5 of its file URI, carrying Thumb::URI and
// Thumb::MTime so that a thumbnail of an older version is never used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/image/Image.h"

namespace vortana::photos {

// The cache's sizes: 128, 256, 512 and 1024 pixels on the longest side.
int thumbnailBucket(int longestSide);
std::string fileUri(const std::filesystem::path& absoluteFile);
std::filesystem::path thumbnailPath(const std::filesystem::path& absoluteFile, int bucket);

// The cached thumbnail when it is there and describes the file as it is now.
std::optional<Image> loadThumbnail(const std::filesystem::path& absoluteFile, int bucket);
Status storeThumbnail(const std::filesystem::path& absoluteFile, int bucket, const Image& thumbnail);

// A new thumbnail, upright, its longest side `bucket` pixels (smaller
// pictures keep their size); JPEGs are decoded at reduced size.
Result<Image> makeThumbnail(const std::filesystem::path& file, int bucket);

}  // namespace vortana::photos
