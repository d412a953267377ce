// The objects of the photo library: assets, albums and folders, and the
// ordered snapshots that fetches return. Numbers are the phone platform's.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DateFormat.h"

namespace vortana::photos {

enum class MediaType : int { Unknown = 0, Image = 1, Video = 2, Audio = 3 };
inline constexpr int kMediaSubtypePanorama = 1 << 0;

enum class CollectionType : int { Album = 1, SmartAlbum = 2, Folder = 3 };

// Smart-album subtypes, and "any" for fetches.
enum class CollectionSubtype : int {
  AlbumRegular = 2,
  SmartAlbumGeneric = 200,
  SmartAlbumFavorites = 203,
  SmartAlbumRecentlyAdded = 206,
  SmartAlbumUserLibrary = 209,
  SmartAlbumSelfPortraits = 210,
  SmartAlbumScreenshots = 211,
  SmartAlbumDepthEffect = 212,
  Any = 0x7FFFFFFF,
};

struct Location {
  double latitude = 0;
  double longitude = 0;
};

struct Asset {
  std::string localIdentifier;
  std::string file;  // path relative to the library root
  Date creationDate;
  Date dateAdded;
  int pixelWidth = 0;
  int pixelHeight = 0;
  MediaType mediaType = MediaType::Image;
  int mediaSubtypes = 0;
  std::string uniformTypeIdentifier;
  bool favorite = false;
  std::optional<Location> location;
};

// An album (a folder of pictures, or one made by the program), a smart
// album, or a folder of albums.
struct Collection {
  std::string localIdentifier;
  std::string localizedTitle;
  CollectionType type = CollectionType::Album;
  CollectionSubtype subtype = CollectionSubtype::AlbumRegular;
  std::string folder;  // relative path of its folder; empty for smart albums
};

// An ordered, immutable snapshot. A result made by a library fetch can run
// its fetch again (for change details).
template <typename T>
class FetchResult {
 public:
  FetchResult() = default;
  explicit FetchResult(std::vector<T> objects, std::function<FetchResult()> query = {})
      : objects_(std::move(objects)), query_(std::move(query)) {}
  // The same fetch, run now; a result without a fetch stays as it is.
  FetchResult refetch() const { return query_ ? query_() : *this; }
  std::size_t count() const { return objects_.size(); }
  bool empty() const { return objects_.empty(); }
  const T& objectAtIndex(std::size_t i) const { return objects_.at(i); }
  const T* firstObject() const { return objects_.empty() ? nullptr : &objects_.front(); }
  const T* lastObject() const { return objects_.empty() ? nullptr : &objects_.back(); }
  const std::vector<T>& objects() const { return objects_; }
  auto begin() const { return objects_.begin(); }
  auto end() const { return objects_.end(); }

 private:
  std::vector<T> objects_;
  std::function<FetchResult()> query_;
};

}  // namespace vortana::photos
