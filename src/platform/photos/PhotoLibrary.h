// The photo library: picture files under a root folder, and a catalogue.
//
// Following the Linux convention, a folder of pictures is an album and a
// folder that holds only folders is a folder of albums; the albums a
// program makes are folders at the root. The catalogue (SQLite, WAL,
// schema versioned with user_version) keeps what files cannot: stable local
// identifiers, dates added, favourites, and album membership beyond an
// asset's own folder. rescan() brings it in line with the files; a file
// renamed or moved keeps its identifier.
//
// Changes run one block at a time on the library's own queue, in one
// transaction, and report on that queue (a background thread). Files the
// library creates get new names and never replace anything; nothing the
// user owns is deleted or rewritten.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/image/Image.h"
#include "platform/photos/ChangeDetails.h"
#include "platform/photos/FolderWatcher.h"
#include "platform/photos/PhotoTypes.h"
#include "platform/photos/Sqlite.h"

namespace vortana::photos {

enum class AuthorizationStatus : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// The operations of one change block. Creation requests return the
// placeholder's local identifier, which the new object keeps.
class ChangeRequests {
 public:
  // The new picture's file is named `name` (without extension) where one is
  // given and usable, else after the file, or "Vortana" for an image; made
  // unique in the folder ("NAME 2.jpg").
  std::string createAssetFromImage(const Image& image, const std::string& name = {});
  std::string createAssetFromFile(const std::filesystem::path& file, const std::string& name = {});
  std::string createAlbum(const std::string& title);
  void addAssets(const std::string& albumIdentifier, const std::vector<std::string>& assetIdentifiers);
  void setLocation(const std::string& assetIdentifier, Location location);
  void setCreationDate(const std::string& assetIdentifier, Date date);
  void setFavorite(const std::string& assetIdentifier, bool favorite);

 private:
  friend class PhotoLibrary;
  enum class OperationKind { AssetFromImage, AssetFromFile, Album, AddAssets, Location, CreationDate, Favorite };
  struct Operation;
  Operation& add(OperationKind kind, std::string identifier);  // a new operation, queued
  std::vector<std::shared_ptr<Operation>> operations_;
};

// One change of the library, as its observers see it.
class LibraryChange {
 public:
  explicit LibraryChange(std::set<std::string> changed) : changed_(std::move(changed)) {}
  // How a result fetched before the change differs from the same fetch now.
  template <typename T>
  ChangeDetails<T> changeDetailsForFetchResult(const FetchResult<T>& result) const {
    return ChangeDetails<T>::changeDetailsFromFetchResult(result, result.refetch(), changed_);
  }
  const std::set<std::string>& changedIdentifiers() const { return changed_; }

 private:
  std::set<std::string> changed_;
};

class PhotoLibrary {
 public:
  using Completion = std::function<void(bool success, std::optional<Error> error)>;

  // $VORTANA_LIBRARY, else the folder the person chose in the app, else
  // `xdg-user-dir PICTURES`, else ~/Pictures.
  static std::filesystem::path defaultRoot();
  // Remembers the folder the person chose for the library (in the config
  // folder, beside the preferences), for defaultRoot().
  static Status setChosenRoot(const std::filesystem::path& root);
  // $XDG_DATA_HOME/vortana (else ~/.local/share/vortana), one catalogue per root.
  static std::filesystem::path defaultCatalogue(const std::filesystem::path& root);

  // Opens (creating) the catalogue and scans the root.
  static Result<std::unique_ptr<PhotoLibrary>> open(const std::filesystem::path& root,
                                                    const std::filesystem::path& catalogue);
  ~PhotoLibrary();

  const std::filesystem::path& root() const { return root_; }
  // True when the catalogue was found damaged at open and rebuilt from the
  // files (album membership beyond folders was lost): tell the user.
  bool catalogueWasRebuilt() const { return rebuilt_; }
  // What can be done with the library now. A root that is missing or
  // cannot be read is unavailable, never empty: nothing is forgotten while
  // it is away, and it shows again when it is back. A root that was never
  // there (the catalogue knows no pictures) is still to be made.
  enum class Access { ReadWrite, ReadOnly, Unavailable, NotCreated };
  Access access() const;
  // Why the access is less than ReadWrite, in words for the person; empty
  // when it is not.
  std::string accessMessage() const;
  // True when the catalogue could only be opened for reading: browsing
  // shows it as it was, and no change or rescan is made.
  bool catalogueIsReadOnly() const { return catalogueReadOnly_; }
  // Authorized while the library can be browsed; NotDetermined before its
  // folder exists; Restricted while a known library is unavailable; Denied
  // for a folder that cannot be read.
  AuthorizationStatus authorizationStatus() const;
  // Brings the catalogue in line with the files. Fails, changing nothing,
  // while the library is unavailable or its catalogue read-only.
  Status rescan();

  FetchResult<Collection> fetchAssetCollections(CollectionType type, CollectionSubtype subtype) const;
  // The user's albums and folders at the top level.
  FetchResult<Collection> fetchTopLevelUserCollections(bool sortByTitle) const;
  // The albums and folders directly inside a folder of albums (not deeper),
  // by title or in the order they were found; nothing for an album, a smart
  // album, or a folder that is no longer there. The fetch follows the folder
  // by its place, so running it again after a change shows its contents then.
  FetchResult<Collection> fetchCollectionsInFolder(const Collection& folder, bool sortByTitle) const;
  // Albums whose title is exactly `title` (case-sensitive), in fetch order.
  FetchResult<Collection> fetchAlbumsWithTitle(const std::string& title) const;
  FetchResult<Asset> fetchAssets(const Collection& collection, std::optional<MediaType> mediaType) const;
  FetchResult<Asset> fetchAssets(const std::vector<std::string>& localIdentifiers) const;
  std::filesystem::path fileOf(const Asset& asset) const { return root_ / asset.file; }

  // Watches the root for changes made by other programs and rescans when
  // they happen (and every minute), so that observers hear of them too.
  void startWatching();

  // Observers hear of every change (the program's and, after a rescan,
  // everyone else's) on a background thread, before the change's completion.
  using Observer = std::function<void(const LibraryChange&)>;
  int registerChangeObserver(Observer observer);
  void unregisterChangeObserver(int token);

  // Runs the block on the library's queue as one transaction; the
  // completion follows on that queue.
  void performChanges(std::function<void(ChangeRequests&)> block, Completion completion);
  // The same, waiting for the outcome (command line, tests).
  Status performChangesAndWait(std::function<void(ChangeRequests&)> block);

 private:
  PhotoLibrary(std::filesystem::path root, sql::Database db);
  Status migrate();
  Status openReader(const std::filesystem::path& catalogue);
  Status apply(ChangeRequests& requests, std::set<std::string>& changed);
  Status scan(std::set<std::string>& changed);
  void notify(const std::set<std::string>& changed);
  FetchResult<Asset> queryAssets(const std::string& where, const std::string& order,
                                 const std::vector<std::string>& values) const;

  std::filesystem::path root_;
  bool rebuilt_ = false;
  bool catalogueReadOnly_ = false;
  bool knowsPictures() const;
  // True when the catalogue last saw the library on another device and
  // still holds pictures of it.
  bool isAnotherDevice(dev_t device) const;
  mutable std::mutex dbMutex_;  // the writing connection: changes and scans, one at a time
  mutable sql::Database db_;
  mutable std::mutex readerMutex_;  // the reading connection, for fetches
  mutable sql::Database reader_;
  std::mutex observersMutex_;
  std::map<int, Observer> observers_;
  int nextObserver_ = 1;
  std::unique_ptr<SerialQueue> queue_;
  std::unique_ptr<FolderWatcher> watcher_;  // last: stopped first
};

}  // namespace vortana::photos
