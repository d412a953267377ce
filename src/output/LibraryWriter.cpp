/*
 * Wraps the photo library's asynchronous change requests into save, album and metadata operations.
 * Each operation hands performChanges a change block and a completion. saveAsset is the common
 * path for new assets: it carries the identifier the block creates over to the completion, which
 * fetches the finished asset by it. saveToAlbum chains two changes when the album must first be
 * created. saveFileToAlbum turns the save and the filing into one blocking call by waiting on
 * promises that the completions fulfil.
 */
#include "output/LibraryWriter.h"

#include <future>
#include <memory>

#include "platform/foundation/AtomicFile.h"
#include "platform/image/Metadata.h"

namespace vortana {
using photos::ChangeRequests;
using photos::PhotoLibrary;

namespace {

// Shared between the change block and its completion: the placeholder's
// identifier, filled by the block.
void saveAsset(PhotoLibrary& library, std::function<std::string(ChangeRequests&)> create,
               ImageSaveCompletion completion) {
  // A shared pointer because the block and the completion are separate closures that run at
  // different times; a plain string captured by value would leave the completion reading its own
  // empty copy.
  auto placeholder = std::make_shared<std::string>();
  library.performChanges([placeholder, create](ChangeRequests& changes) { *placeholder = create(changes); },
                         [&library, placeholder, completion](bool ok, std::optional<Error> error) {
                           // On failure no asset is looked up, since the placeholder may never
                           // have been filled; the completion gets no asset, false and the
                           // library's error.
                           if (!ok) {
                             completion(std::nullopt, false, std::move(error));
                             return;
                           }
                           // The asset is fetched fresh by the identifier; when that fetch finds
                           // nothing, the completion still reports success, with no asset.
                           completion(getAssetFromlocalIdentifier(library, *placeholder), true, std::nullopt);
                         });
}

void addToAlbum(PhotoLibrary& library, const photos::Collection& album, const photos::Asset& asset,
                AlbumCompletion completion) {
  // Only the two identifiers are captured, by value, so the block does not rely on the caller's
  // album and asset objects outliving this call.
  library.performChanges([album = album.localIdentifier,
                          id = asset.localIdentifier](ChangeRequests& changes) { changes.addAssets(album, {id}); },
                         std::move(completion));
}

}  // namespace

void saveImageToCameraRoll(PhotoLibrary& library, const Image& image, std::optional<photos::Location>,
                           ImageSaveCompletion completion, const std::string& name) {
  // The image is copied now because the change block may run after this call returns, when the
  // caller's image may be gone or changed.
  auto copy = std::make_shared<Image>(image.copy());
  saveAsset(
      library, [copy, name](ChangeRequests& changes) { return changes.createAssetFromImage(*copy, name); },
      std::move(completion));
}

void saveImageToCameraRollwithMetaData(PhotoLibrary& library, const std::filesystem::path& file,
                                       std::optional<photos::Location>, ImageSaveCompletion completion,
                                       const std::string& name) {
  saveAsset(
      library, [file, name](ChangeRequests& changes) { return changes.createAssetFromFile(file, name); },
      std::move(completion));
}

std::optional<photos::Collection> albumWithTitle(const PhotoLibrary& library, const std::string& title) {
  const auto albums = library.fetchAlbumsWithTitle(title);
  if (albums.empty()) return std::nullopt;
  return *albums.firstObject();
}

std::optional<photos::Asset> getAssetFromlocalIdentifier(const PhotoLibrary& library,
                                                         const std::optional<std::string>& localIdentifier) {
  if (!localIdentifier) return std::nullopt;
  const auto assets = library.fetchAssets(std::vector<std::string>{*localIdentifier});
  if (assets.empty()) return std::nullopt;
  return *assets.firstObject();
}

void saveToAlbum(PhotoLibrary& library, const photos::Asset& asset, const std::string& title,
                 AlbumCompletion completion) {
  // An album with exactly this title is reused; otherwise one change creates it, and a second
  // change, issued from that change's completion, files the asset.
  if (auto album = albumWithTitle(library, title)) {
    addToAlbum(library, *album, asset, std::move(completion));
    return;
  }
  library.performChanges([title](ChangeRequests& changes) { changes.createAlbum(title); },
                         [&library, asset, title, completion](bool ok, std::optional<Error> error) {
                           if (!ok) {
                             completion(false, std::move(error));
                             return;
                           }
                           // The album is looked up again by title because nothing from
                           // createAlbum is kept; if that lookup fails, the asset is not filed and
                           // the failure is reported.
                           auto album = albumWithTitle(library, title);
                           if (!album) {
                             completion(false, Error{"the album \"" + title + "\" was created but cannot be found"});
                             return;
                           }
                           addToAlbum(library, *album, asset, completion);
                         });
}

Result<photos::Asset> saveFileToAlbum(PhotoLibrary& library, const std::filesystem::path& file,
                                      const std::string& title) {
  // Each completion is turned into a value through a promise so the caller waits for every step;
  // the lambdas capture by reference, which holds because this function reads each future before
  // returning.
  std::promise<Result<photos::Asset>> created;
  saveImageToCameraRollwithMetaData(library, file, std::nullopt,
                                    [&](std::optional<photos::Asset> asset, bool ok, std::optional<Error> error) {
                                      if (ok && asset) {
                                        created.set_value(*asset);
                                      } else {
                                        created.set_value(error ? *error : Error{"the picture was not added"});
                                      }
                                    });
  Result<photos::Asset> asset = created.get_future().get();
  // An empty title ends the flow after the save, returning the new asset without touching any
  // album.
  if (!asset || title.empty()) return asset;
  std::promise<Status> filed;
  saveToAlbum(library, *asset, title, [&](bool ok, std::optional<Error> error) {
    filed.set_value(ok ? success() : Status(error ? *error : Error{"not filed into the album"}));
  });
  if (Status status = filed.get_future().get(); !status) return status.error();
  // The asset is fetched again after filing so the caller gets it as it now stands; if that fetch
  // finds nothing, the asset from the save is returned instead.
  auto current = getAssetFromlocalIdentifier(library, asset->localIdentifier);
  return current ? Result<photos::Asset>(*current) : asset;
}

void saveVideoAtURL(PhotoLibrary& library, const std::filesystem::path& file, std::optional<photos::Location> location,
                    ImageSaveCompletion completion) {
  saveAsset(
      library,
      [file, location](ChangeRequests& changes) {
        // The creation date is the time the change block runs, not anything read from the file.
        const std::string id = changes.createAssetFromFile(file);
        if (location) changes.setLocation(id, *location);
        changes.setCreationDate(id, std::chrono::system_clock::now());
        return id;
      },
      std::move(completion));
}

void requestVideoMetadata(PhotoLibrary& library, const photos::Asset&,
                          std::function<void(PropertyDictionary)> completion) {
  // The empty change exists only so that the completion is called on the library's queue; its
  // outcome is ignored and the dictionary is always empty.
  library.performChanges([](ChangeRequests&) {}, [completion](bool, std::optional<Error>) { completion({}); });
}

void updateLocation(PhotoLibrary& library, const photos::Asset& asset, std::optional<photos::Location> location,
                    std::optional<Date> creationDate, std::function<void(bool)> completion) {
  library.performChanges(
      [id = asset.localIdentifier, location, creationDate](ChangeRequests& changes) {
        if (location) changes.setLocation(id, *location);
        if (creationDate) changes.setCreationDate(id, *creationDate);
      },
      [completion](bool ok, std::optional<Error>) {
        // A null completion is tolerated here; the library's error is dropped and only the success
        // flag is passed on.
        if (completion) completion(ok);
      });
}

void requestMetadata(PhotoLibrary& library, const photos::Asset& asset,
                     std::function<void(PropertyDictionary)> completion) {
  // Read on the library's queue, like every other library reply.
  library.performChanges([](ChangeRequests&) {},
                         [&library, asset, completion](bool, std::optional<Error>) {
                           PropertyDictionary properties;
                           // A file that cannot be read yields an empty dictionary rather than an
                           // error, and the completion is called either way.
                           if (auto bytes = readFile(library.fileOf(asset)))
                             properties = readMetadata(*bytes).properties;
                           completion(std::move(properties));
                         });
}

}  // namespace vortana
