// Fetches: smart albums, the user's albums and folders, and their assets, read
// through the library's own read connection.
#include "platform/photos/PhotoLibrary.h"

#include "platform/photos/PhotoLibraryParts.h"

namespace vortana::photos {
using namespace detail;

// Runs one asset query under the reader lock and skips rows marked gone; `where` and `order` are
// pasted into the SQL text, and `values` are bound as ?1, ?2, … in order. A failed prepare gives
// an empty result with no refetch.
FetchResult<Asset> PhotoLibrary::queryAssets(const std::string& where, const std::string& order,
                                             const std::vector<std::string>& values) const {
  const std::lock_guard lock(readerMutex_);
  std::vector<Asset> assets;
  auto rows = reader_.prepare(
      "SELECT id, file, created, added, width, height, media_type, subtypes, uti, favorite, latitude, longitude "
      "FROM assets WHERE gone IS NULL AND (" +
      where + ") ORDER BY " + order);
  if (!rows) return {};
  // Placeholders are 1-based, so values[0] binds ?1.
  for (std::size_t i = 0; i < values.size(); ++i) rows->bind(static_cast<int>(i + 1), values[i]);
  while (rows->step()) {
    Asset a;
    a.localIdentifier = rows->text(0);
    a.file = rows->text(1);
    a.creationDate = dateOf(rows->real(2));
    a.dateAdded = dateOf(rows->real(3));
    a.pixelWidth = static_cast<int>(rows->integer(4));
    a.pixelHeight = static_cast<int>(rows->integer(5));
    a.mediaType = static_cast<MediaType>(rows->integer(6));
    a.mediaSubtypes = static_cast<int>(rows->integer(7));
    a.uniformTypeIdentifier = rows->text(8);
    a.favorite = rows->integer(9) != 0;
    // A missing latitude leaves `location` unset; longitude is read only when latitude exists.
    if (!rows->isNull(10)) a.location = Location{rows->real(10), rows->real(11)};
    assets.push_back(std::move(a));
  }
  (void)rows->finish();
  // The refetch closure holds copies of the query's text and values, so it repeats this exact
  // query later.
  return FetchResult<Asset>(std::move(assets),
                            [this, where, order, values] { return queryAssets(where, order, values); });
}

FetchResult<Collection> PhotoLibrary::fetchAssetCollections(CollectionType type, CollectionSubtype subtype) const {
  std::vector<Collection> out;
  // Smart albums come from the fixed list without touching the catalogue, and their result has no
  // refetch closure.
  if (type == CollectionType::SmartAlbum) {
    for (const CollectionSubtype s : kSmartSubtypes) {
      // A subtype of Any keeps every smart album; any other subtype keeps at most that one.
      if (subtype != CollectionSubtype::Any && subtype != s) continue;
      out.push_back(
          {"smart-" + std::to_string(static_cast<int>(s)), localizedTitle(s), CollectionType::SmartAlbum, s, {}});
    }
    return FetchResult<Collection>(std::move(out));
  }
  // A unique_lock is used so the reader can be released before the result and its closure are
  // built.
  std::unique_lock lock(readerMutex_);
  auto rows = reader_.prepare("SELECT id, title, folder FROM collections WHERE kind = ?1 ORDER BY seq");
  if (!rows) return {};
  rows->bind(1, std::int64_t{static_cast<int>(type)});
  while (rows->step())
    out.push_back({rows->text(0), rows->text(1), type, CollectionSubtype::AlbumRegular, rows->text(2)});
  (void)rows->finish();
  lock.unlock();
  return FetchResult<Collection>(std::move(out),
                                 [this, type, subtype] { return fetchAssetCollections(type, subtype); });
}

FetchResult<Collection> PhotoLibrary::fetchTopLevelUserCollections(bool sortByTitle) const {
  std::unique_lock lock(readerMutex_);
  std::vector<Collection> out;
  // Top level means a place with no '/' in it.
  auto rows = reader_.prepare(
      std::string("SELECT id, title, folder, kind FROM collections WHERE instr(folder, '/') = 0 ORDER BY ") +
      (sortByTitle ? "title COLLATE NOCASE, title, seq" : "seq"));
  if (!rows) return {};
  while (rows->step())
    out.push_back({rows->text(0), rows->text(1), static_cast<CollectionType>(rows->integer(3)),
                   CollectionSubtype::AlbumRegular, rows->text(2)});
  (void)rows->finish();
  lock.unlock();
  return FetchResult<Collection>(std::move(out),
                                 [this, sortByTitle] { return fetchTopLevelUserCollections(sortByTitle); });
}

FetchResult<Collection> PhotoLibrary::fetchCollectionsInFolder(const Collection& folder, bool sortByTitle) const {
  // Only a folder that has a place can hold collections; anything else gives an empty result.
  if (folder.type != CollectionType::Folder || folder.folder.empty()) return {};
  const std::string place = folder.folder;
  std::unique_lock lock(readerMutex_);
  std::vector<Collection> out;
  // The folder's place compared byte for byte, as albums' places are: no
  // character of a folder name is a wildcard. The parent must still be a
  // folder of albums: a folder emptied of its albums (now an album itself)
  // holds nothing to list.
  auto rows = reader_.prepare(
      std::string("SELECT id, title, folder, kind FROM collections "
                  "WHERE substr(folder, 1, length(?1) + 1) = ?1 || '/' "
                  "AND instr(substr(folder, length(?1) + 2), '/') = 0 "
                  "AND EXISTS(SELECT 1 FROM collections WHERE folder = ?1 AND kind = ?2) ORDER BY ") +
      (sortByTitle ? "title COLLATE NOCASE, title, seq" : "seq"));
  if (!rows) return {};
  rows->bind(1, place);
  rows->bind(2, std::int64_t{static_cast<int>(CollectionType::Folder)});
  while (rows->step())
    out.push_back({rows->text(0), rows->text(1), static_cast<CollectionType>(rows->integer(3)),
                   CollectionSubtype::AlbumRegular, rows->text(2)});
  (void)rows->finish();
  lock.unlock();
  // The folder is captured by value, so the refetch does not depend on the caller's object.
  return FetchResult<Collection>(std::move(out), [this, folder, sortByTitle] {
    return fetchCollectionsInFolder(folder, sortByTitle);
  });
}

FetchResult<Collection> PhotoLibrary::fetchAlbumsWithTitle(const std::string& title) const {
  const std::lock_guard lock(readerMutex_);
  std::vector<Collection> out;
  // The title is matched exactly, case included. The result has no refetch closure.
  auto rows = reader_.prepare("SELECT id, title, folder FROM collections WHERE kind = 1 AND title = ?1 ORDER BY seq");
  if (!rows) return {};
  rows->bind(1, title);
  while (rows->step())
    out.push_back(
        {rows->text(0), rows->text(1), CollectionType::Album, CollectionSubtype::AlbumRegular, rows->text(2)});
  (void)rows->finish();
  return FetchResult<Collection>(std::move(out));
}

FetchResult<Asset> PhotoLibrary::fetchAssets(const Collection& collection, std::optional<MediaType> mediaType) const {
  // The media filter is appended to whichever condition is chosen below.
  const std::string media = mediaType ? " AND media_type = " + std::to_string(static_cast<int>(*mediaType)) : "";
  if (collection.type == CollectionType::SmartAlbum) {
    // The Recently Added cutoff is computed from this moment and becomes part of the condition
    // text, which the refetch closure then reuses unchanged.
    const double now = secondsOf(std::chrono::system_clock::now());
    std::string condition = "(";
    condition += smartCondition(collection.subtype, now);
    condition += ")";
    condition += media;
    return queryAssets(condition, "created, id", {});
  }
  // A folder of albums holds collections, not assets.
  if (collection.type == CollectionType::Folder) return {};
  // The album's own folder, plus the assets filed into it from elsewhere.
  // The folder is compared byte for byte: "Vortana" and "vortana" are two
  // albums, and no character of a folder name is a wildcard.
  return queryAssets(
      "((substr(file, 1, length(?1) + 1) = ?1 || '/' AND instr(substr(file, length(?1) + 2), '/') = 0) "
      "OR id IN (SELECT asset FROM membership WHERE collection = ?2))" +
          media,
      "added, file", {collection.folder, collection.localIdentifier});
}

FetchResult<Asset> PhotoLibrary::fetchAssets(const std::vector<std::string>& ids) const {
  std::vector<Asset> out;
  for (const std::string& id : ids) {
    // One query per identifier keeps the caller's order. Unknown or gone identifiers are skipped,
    // and a repeated identifier appears each time it is listed.
    auto one = queryAssets("id = ?1", "id", {id});
    if (one.firstObject() != nullptr) out.push_back(*one.firstObject());
  }
  return FetchResult<Asset>(std::move(out));
}

}  // namespace vortana::photos
