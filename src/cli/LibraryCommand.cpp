/*
 * Carries out the library command. It opens the photo library at the given or default root and
 * catalogue. It then checks the library's access state before doing anything, and either lists
 * albums or image assets, adds files, or marks favourites. Listings are printed as tab-separated
 * lines, or as one JSON array on a single line after all rows are gathered.
 */
#include "cli/LibraryCommand.h"

#include <ctime>
#include <ostream>

#include "cli/JsonText.h"
#include "output/LibraryWriter.h"
#include "platform/photos/PhotoLibrary.h"

namespace vortana {
using namespace photos;
namespace {

// The smart albums in the order of the album list: user library, recently
// added, favourites, self-portraits, depth effect, screenshots, generic.
constexpr CollectionSubtype kListOrder[] = {
    CollectionSubtype::SmartAlbumUserLibrary, CollectionSubtype::SmartAlbumRecentlyAdded,
    CollectionSubtype::SmartAlbumFavorites,   CollectionSubtype::SmartAlbumSelfPortraits,
    CollectionSubtype::SmartAlbumDepthEffect, CollectionSubtype::SmartAlbumScreenshots,
    CollectionSubtype::SmartAlbumGeneric};

std::string isoDate(Date date) {
  // The time is cut to whole seconds and written in UTC with a trailing Z, for example
  // 2021-07-04T11:05:09Z.
  const std::time_t t = std::chrono::system_clock::to_time_t(date);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

const char* kindName(CollectionType type) {
  switch (type) {
    case CollectionType::SmartAlbum:
      return "smart";
    case CollectionType::Folder:
      return "folder";
    default:
      // Every type other than a smart album or a folder is printed as "album".
      return "album";
  }
}

void listAlbums(const PhotoLibrary& library, bool json, std::ostream& out) {
  std::vector<Collection> rows;
  for (const CollectionSubtype subtype : kListOrder)
    for (const Collection& c : library.fetchAssetCollections(CollectionType::SmartAlbum, subtype)) rows.push_back(c);
  for (const Collection& c : library.fetchTopLevelUserCollections(true)) rows.push_back(c);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Collection& c = rows[i];
    // Folders get no image count: JSON gives null for them, and text output leaves the column out.
    const bool counted = c.type != CollectionType::Folder;
    const std::size_t count = counted ? library.fetchAssets(c, MediaType::Image).count() : 0;
    if (json) {
      nlohmann::ordered_json row;
      putText(row, "title", c.localizedTitle);
      row["kind"] = kindName(c.type);
      // The subtype is printed as its enum's integer value.
      row["subtype"] = static_cast<int>(c.subtype);
      row["count"] = counted ? nlohmann::ordered_json(count) : nlohmann::ordered_json(nullptr);
      list.push_back(std::move(row));
    } else {
      out << c.localizedTitle << '\t' << kindName(c.type);
      if (counted) out << '\t' << count;
      out << '\n';
    }
  }
  // The array is printed once, after the loop, so a library with no albums prints "[]".
  if (json) out << jsonLine(list);
}

void listAssets(const FetchResult<Asset>& assets, bool json, std::ostream& out) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Asset& a : assets) {
    if (json) {
      nlohmann::ordered_json row;
      putText(row, "id", a.localIdentifier);
      putText(row, "file", a.file);
      row["created"] = isoDate(a.creationDate);
      row["width"] = a.pixelWidth;
      row["height"] = a.pixelHeight;
      list.push_back(std::move(row));
    } else {
      // Text columns are identifier, file, creation date in UTC, and width × height, separated by
      // tabs.
      out << a.localIdentifier << '\t' << a.file << '\t' << isoDate(a.creationDate) << '\t' << a.pixelWidth << " × "
          << a.pixelHeight << '\n';
    }
  }
  if (json) out << jsonLine(list);
}

}  // namespace

int runLibrary(const LibraryOptions& options, std::ostream& out, std::ostream& err) {
  const std::filesystem::path root = options.root.empty() ? PhotoLibrary::defaultRoot() : options.root;
  const std::filesystem::path catalogue = options.catalogue.empty() ? PhotoLibrary::defaultCatalogue(root)
                                                                    : options.catalogue;
  auto opened = PhotoLibrary::open(root, catalogue);
  if (!opened) {
    err << "vortana library: " << opened.error().message << '\n';
    return 2;
  }
  // The reference is valid only while `opened` lives, which lasts to the end of this function.
  PhotoLibrary& library = **opened;
  // Only these two actions change the library. The access check below lets only them go ahead on a
  // library that does not yet exist.
  const bool changing = options.action == "add" || options.action == "favourite";
  switch (library.access()) {
    case PhotoLibrary::Access::ReadWrite:
      break;
    case PhotoLibrary::Access::NotCreated:
      // The first add makes the library folder; a folder that was there
      // and is away is never made again (that would be an empty library on
      // the wrong disk).
      if (!changing) {
        err << "vortana library: " << library.accessMessage() << '\n';
        return 2;
      } else {
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
        // If the rescan after the folder is made fails, the command stops with status 2.
        if (Status scanned = library.rescan(); !scanned) {
          err << "vortana library: " << scanned.error().message << '\n';
          return 2;
        }
      }
      break;
    case PhotoLibrary::Access::Unavailable:
      err << "vortana library: " << library.accessMessage() << '\n';
      return 2;
    case PhotoLibrary::Access::ReadOnly:
      // A read-only library refuses additions. Favourites still go ahead and report any failure
      // item by item.
      if (options.action == "add") {
        err << "vortana library: " << library.accessMessage() << '\n';
        return 2;
      }
      // The note is shown only for reading actions, and they continue after it.
      if (library.catalogueIsReadOnly() && !changing)
        err << "vortana library: note: " << library.accessMessage() << '\n';
      break;
  }

  if (options.action == "albums") {
    listAlbums(library, options.json, out);
    return 0;
  }
  if (options.action == "assets") {
    // Without an album, the command lists every image in the user-library smart album.
    if (options.album.empty()) {
      listAssets(
          library.fetchAssets(
              *library.fetchAssetCollections(CollectionType::SmartAlbum, CollectionSubtype::SmartAlbumUserLibrary)
                   .firstObject(),
              MediaType::Image),
          options.json, out);
      return 0;
    }
    const auto album = albumWithTitle(library, options.album);
    if (!album) {
      err << "vortana library: no album \"" << options.album << "\"\n";
      return 1;
    }
    listAssets(library.fetchAssets(*album, MediaType::Image), options.json, out);
    return 0;
  }
  int failures = 0;
  if (options.action == "add") {
    std::vector<Asset> added;
    for (const std::string& item : options.items) {
      // Each file is saved on its own: a failure is reported and counted, and the files that were
      // added are still listed.
      auto asset = saveFileToAlbum(library, item, options.album);
      if (!asset) {
        err << "vortana library: " << item << ": " << asset.error().message << '\n';
        ++failures;
        continue;
      }
      added.push_back(*asset);
    }
    listAssets(FetchResult<Asset>(std::move(added)), options.json, out);
    return failures == 0 ? 0 : 1;
  }
  if (options.action == "favourite") {
    for (const std::string& id : options.items) {
      // Each identifier gets its own change, so one failure does not stop the others.
      const Status status = library.performChangesAndWait(
          [&](ChangeRequests& changes) { changes.setFavorite(id, true); });
      if (!status) {
        err << "vortana library: " << id << ": " << status.error().message << '\n';
        ++failures;
      }
    }
    return failures == 0 ? 0 : 1;
  }
  // An unknown action is found only after the library has opened, so a library that cannot open is
  // reported first.
  err << "vortana library: unknown action \"" << options.action << "\" (albums, assets, add, favourite)\n";
  return 2;
}

}  // namespace vortana
