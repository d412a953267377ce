// Putting pictures into the photo library and filing them into albums.
//
// Every completion is called exactly once, on the library's queue (a
// background thread); callers move to the main thread themselves for any
// interface work. The location arguments are accepted and not used, as no
// caller passes one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/image/Image.h"
#include "platform/image/Properties.h"
#include "platform/photos/PhotoLibrary.h"

namespace vortana {

using ImageSaveCompletion =
    std::function<void(std::optional<photos::Asset> asset, bool success, std::optional<Error> error)>;
using AlbumCompletion = std::function<void(bool success, std::optional<Error> error)>;

// A new asset from an image (encoded as JPEG) or from an encoded file (its
// bytes kept as they are, metadata included). `name`, where given, names
// the new file (see savedPictureName), made unique in the library.
void saveImageToCameraRoll(photos::PhotoLibrary& library, const Image& image, std::optional<photos::Location> location,
                           ImageSaveCompletion completion, const std::string& name = {});
void saveImageToCameraRollwithMetaData(photos::PhotoLibrary& library, const std::filesystem::path& file,
                                       std::optional<photos::Location> location, ImageSaveCompletion completion,
                                       const std::string& name = {});

// Files the asset into the album with exactly this title, creating the
// album first when there is none. When the album was created but still
// cannot be found, the completion reports that as a failure.
void saveToAlbum(photos::PhotoLibrary& library, const photos::Asset& asset, const std::string& title,
                 AlbumCompletion completion);

// The first album whose title is exactly `title` (case-sensitive).
std::optional<photos::Collection> albumWithTitle(const photos::PhotoLibrary& library, const std::string& title);
std::optional<photos::Asset> getAssetFromlocalIdentifier(const photos::PhotoLibrary& library,
                                                         const std::optional<std::string>& localIdentifier);

// The save flow, waiting for it: a new asset from the file, filed into the
// album with this title (none when the title is empty). The asset as filed.
Result<photos::Asset> saveFileToAlbum(photos::PhotoLibrary& library, const std::filesystem::path& file,
                                      const std::string& title);

// A new video asset from a file: its location set to `location` and its
// creation date to now, as the video writer does.
void saveVideoAtURL(photos::PhotoLibrary& library, const std::filesystem::path& file,
                    std::optional<photos::Location> location, ImageSaveCompletion completion);
// A video's metadata: the library does not read video containers, so the
// dictionary is empty.
void requestVideoMetadata(photos::PhotoLibrary& library, const photos::Asset& asset,
                          std::function<void(PropertyDictionary)> completion);

// One change: the location if given and the creation date if given.
void updateLocation(photos::PhotoLibrary& library, const photos::Asset& asset, std::optional<photos::Location> location,
                    std::optional<Date> creationDate, std::function<void(bool success)> completion);
// The picture's property dictionary, read from its file.
void requestMetadata(photos::PhotoLibrary& library, const photos::Asset& asset,
                     std::function<void(PropertyDictionary)> completion);

}  // namespace vortana
