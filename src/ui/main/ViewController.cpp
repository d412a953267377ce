/*
 * Runs the main screen. It gets permission to use the photo library, fills the album list and the
 * picture grid from the library's fetch results, loads their thumbnails through the image manager,
 * and hands a picked or camera-taken picture to the edit screen through editSegue. Library
 * observers, the worker and image deliveries call back off the main thread. Their work is posted
 * to the animator's queue with a zero delay and guarded by lifetime_, which setLibrary renews and
 * the destructor ends. awakeFromNib must run before viewDidLoad, since it creates imageManager and
 * sets PhotoAuthorized, which viewDidLoad reads; setLibrary clears all state and runs both again.
 */
#include "ui/main/ViewController.h"

#include <QColor>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/DateStamp.h"
#include "platform/foundation/MemoryPolicy.h"
#include "engine/Upright.h"
#include "output/ImageEncoder.h"
#include "output/LibraryWriter.h"
#include "output/SavedName.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/image/Decode.h"
#include "ui/main/LibraryRules.h"
#include "platform/image/Metadata.h"
#include "ui/platform/DesktopServices.h"
#include "ui/platform/ImageStore.h"

namespace vortana {
namespace {

const QColor kDarkTeal(29, 47, 51);
// How long the grid's item animations take before a batch counts as done.
constexpr double kBatchAnimation = 0.3;

}  // namespace

// animator_ binds to the animator held in services_, so services must carry a non-null animator.
ViewController::ViewController(MainScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), animator_(*services_.animator) {}

ViewController::~ViewController() {
  // Ending the lifetime first lets guarded work that is already queued find the screen gone.
  lifetime_.end();
  if (observer_ != 0 && services_.library != nullptr) services_.library->unregisterChangeObserver(observer_);
}

// Deferred to the queue's next turn rather than run now, and guarded like the library callbacks.
void ViewController::onMain(std::function<void()> work) { animator_.after(0, lifetime_.guard(std::move(work))); }

// ---------------------------------------------------------------- permission

void ViewController::awakeFromNib() {
  photos::PhotoLibrary* library = services_.library;
  if (library != nullptr) imageManager = std::make_unique<photos::ImageManager>(*library);
  // A library that is away (a disk not connected, a folder moved) is said
  // to be unavailable: not made again, not shown empty.
  if (library != nullptr && library->access() == photos::PhotoLibrary::Access::Unavailable) {
    // Returns before the authorization switch, so no observer is registered and no scan runs while
    // the library is away.
    PhotoAuthorized = false;
    const QString message = QString::fromStdString(
        library->root().string() +
        " cannot be reached: a disk that is not connected, or a folder that was moved or cannot be read. Nothing in "
        "the library was changed; its pictures show again when it is back.");
    onMain([this, message] {
      alert_.present(QStringLiteral("Library Unavailable"), message,
                     {{text("OK"), AlertModel::Style::Cancel, {}},
                      {QStringLiteral("Choose Another Folder\u2026"), AlertModel::Style::Default,
                       [this] { emit chooseLibraryFolder(); }}});
    });
    return;
  }
  // Without a library the status reads NotDetermined, and requestAuthorization then returns at
  // once, so nothing is shown.
  const auto status = library != nullptr ? library->authorizationStatus() : photos::AuthorizationStatus::NotDetermined;
  switch (status) {
    case photos::AuthorizationStatus::Authorized:
      PhotoAuthorized = true;
      // Registers the change observer only. The first scan comes from viewDidLoad, which sees
      // PhotoAuthorized set here.
      startSettingsGo(false);
      // Browsing only: said once, so that a failed save is no surprise.
      if (library->access() == photos::PhotoLibrary::Access::ReadOnly) {
        const QString message = QString::fromStdString(library->accessMessage());
        onMain([this, message] {
          alert_.present(QStringLiteral("Library Read-Only"), message, {{text("OK"), AlertModel::Style::Cancel, {}}});
        });
      }
      break;
    case photos::AuthorizationStatus::NotDetermined:
      requestAuthorization();
      break;
    case photos::AuthorizationStatus::Denied:
      PhotoAuthorized = false;
      // Denied offers choosing another library folder; Cancel does nothing.
      onMain([this] {
        alert_.present(text("Allowphoto"), QString(),
                       {{text("OK"), AlertModel::Style::Default, [this] { emit chooseLibraryFolder(); }},
                        {text("Cancel"), AlertModel::Style::Cancel, {}}});
      });
      break;
    // Any other status leaves PhotoAuthorized as it was.
    default:
      break;
  }
}

void ViewController::requestAuthorization() {
  // The desktop's stand-in for the system prompt: the library folder does
  // not exist yet; allowing makes it.
  if (services_.library == nullptr) return;
  const QString folder = QString::fromStdString(services_.library->root().string());
  alert_.present(QStringLiteral("Allow Vortana to use your Pictures folder?"), folder,
                 {{QStringLiteral("Don't Allow"), AlertModel::Style::Cancel, [this] { PhotoAuthorized = false; }},
                  {QStringLiteral("Choose Another Folder\u2026"), AlertModel::Style::Default,
                   [this] { emit chooseLibraryFolder(); }},
                  {QStringLiteral("Allow"), AlertModel::Style::Default, [this] {
                     // A failure to create the folder is swallowed; the status check below decides
                     // the outcome.
                     std::error_code ec;
                     std::filesystem::create_directories(services_.library->root(), ec);
                     if (services_.library->authorizationStatus() != photos::AuthorizationStatus::Authorized) {
                       PhotoAuthorized = false;
                       return;
                     }
                     (void)services_.library->rescan();
                     PhotoAuthorized = true;
                     // firstVor makes photoScanAction scroll the grid to its last picture.
                     firstVor = true;
                     // viewDidLoad has already run with PhotoAuthorized false, so the scan must be
                     // posted from here.
                     startSettingsGo(true);
                   }}});
}

void ViewController::startSettingsGo(bool firstRun) {
  photos::PhotoLibrary* library = services_.library;
  // observer_ being 0 stops a second registration when this runs again for the same library.
  if (library != nullptr && observer_ == 0) {
    // On the library's thread: everything happens on the main queue.
    Animator* animator = &animator_;
    const auto changed = lifetime_.guard(
        [this](const photos::LibraryChange& change) { photoLibraryDidChange(change); });
    observer_ = library->registerChangeObserver([animator, changed](const photos::LibraryChange& change) {
      animator->after(0, [changed, change]() mutable { changed(change); });
    });
    library->startWatching();
  }
  if (firstRun) onMain([this] { photoScanAction(); });
}

// ---------------------------------------------------------------- set-up and albums

void ViewController::viewDidLoad() {
  // Recomputes deviPhonex before the first layout reads the insets.
  setDevice(services_.device);
  if (PhotoAuthorized) photoScanAction();
}

void ViewController::setLibrary(photos::PhotoLibrary* library) {
  if (observer_ != 0 && services_.library != nullptr) services_.library->unregisterChangeObserver(observer_);
  observer_ = 0;
  lifetime_.renew();  // work still on its way belongs to the old library
  imageManager.reset();  // its requests cancelled
  // Request ids belong to the old manager, which is gone.
  cellRequests_.clear();
  albumRowRequests_.clear();
  services_.library = library;
  PhotoAuthorized = false;
  firstVor = false;
  assetCollections.reset();
  assetsFetchResults.reset();
  smartArr.clear();
  topLevelUserCollections = {};
  openFolders.clear();
  folderCollections = {};
  checkCollection.reset();
  tableSel = false;
  didLayoutSubviews = false;
  // The grid and album list are emptied before awakeFromNib and viewDidLoad rebuild them for the
  // new library.
  grid_.reload(nullptr);
  albums_.reset({});
  awakeFromNib();
  viewDidLoad();
  emit viewChanged();
}

void ViewController::setDevice(const DeviceProfile& device) {
  services_.device = device;
  // Only the phone idiom with a height of exactly 812 counts.
  deviPhonex = device.idiom == InterfaceIdiom::Phone && device.height == 812;
  emit viewChanged();
}

// The device's width and height are handed on as the portrait dimensions; landscape always maps to
// LandscapeLeft.
ScreenMetrics ViewController::screenMetrics() const {
  const DeviceProfile& device = services_.device;
  return {device.width, device.height,
          device.landscape ? InterfaceOrientation::LandscapeLeft : InterfaceOrientation::Portrait};
}

// Inset 12 only when both the system is after 11 and the device is deviPhonex; every other case
// gives 44.
double ViewController::gridBottomInset() const { return services_.device.systemAfter11() && deviPhonex ? 12 : 44; }

double ViewController::albumsTopInset() const { return services_.device.systemAfter11() ? 0 : 44; }

double ViewController::albumsBottomInset() const {
  if (services_.device.systemAfter11()) return deviPhonex ? 12 : 44;
  return 44;
}

photos::FetchResult<photos::Asset> ViewController::picturesOf(const photos::Collection& collection) const {
  // A folder of albums is never shown in the grid: picking one opens it in
  // the album list.
  if (services_.library == nullptr || collection.type == photos::CollectionType::Folder) return {};
  return services_.library->fetchAssets(collection, photos::MediaType::Image);
}

// The first smart album of the user-library subtype becomes the shown album. Without one, the
// previous album and results stay, and on a first run the grid reloads empty.
void ViewController::photoScanAction() {
  if (services_.library == nullptr) return;
  const auto smart = services_.library->fetchAssetCollections(photos::CollectionType::SmartAlbum,
                                                              photos::CollectionSubtype::SmartAlbumUserLibrary);
  if (const photos::Collection* first = smart.firstObject()) {
    assetCollections = *first;
    assetsFetchResults = picturesOf(*first);
  }
  grid_.reload(assetsFetchResults ? &*assetsFetchResults : nullptr);
  // Scrolls to the last item, index count - 1, without animation.
  if (firstVor && assetsFetchResults && !assetsFetchResults->empty())
    emit scrollGridTo(static_cast<int>(assetsFetchResults->count()) - 1, false, false);
  albumListUpdate();
}

void ViewController::albumListUpdate() {
  photos::PhotoLibrary* library = services_.library;
  if (library == nullptr) return;
  refetchUserCollections();
  // The smart album subtypes depend on the system version.
  assetCollectionSubtypes = vortana::assetCollectionSubtypes(services_.device.systemVersion);
  smartArr.clear();
  // The list is rebuilt at once with the user collections only; the smart albums join when the
  // worker hands them back.
  rebuildAlbumRows();
  // The smart albums are gathered off the main thread and handed back whole.
  auto collected = std::make_shared<std::vector<photos::Collection>>();
  const auto subtypes = assetCollectionSubtypes;
  services_.worker->run(
      [library, subtypes, collected] {
        for (const auto subtype : subtypes)
          for (const photos::Collection& c :
               library->fetchAssetCollections(photos::CollectionType::SmartAlbum, subtype))
            collected->push_back(c);
      },
      lifetime_.guard([this, collected] {
        // Runs on the main thread and is guarded, so a result for a library that was since
        // replaced is not used.
        smartArr = std::move(*collected);
        rebuildAlbumRows();
      }));
}

void ViewController::refetchUserCollections() {
  photos::PhotoLibrary* library = services_.library;
  if (library == nullptr) return;
  topLevelUserCollections = library->fetchTopLevelUserCollections(true);
  folderCollections = {};
  // Each open folder must still be a folder of albums inside the level
  // above it; the list stays at the deepest level that still is.
  const photos::FetchResult<photos::Collection>* level = &topLevelUserCollections;
  std::size_t kept = 0;
  for (; kept < openFolders.size(); ++kept) {
    const photos::Collection& open = openFolders[kept];
    const auto there = std::find_if(level->begin(), level->end(), [&](const photos::Collection& c) {
      return c.localIdentifier == open.localIdentifier && c.type == photos::CollectionType::Folder;
    });
    if (there == level->end()) break;
    folderCollections = library->fetchCollectionsInFolder(*there, true);
    level = &folderCollections;
  }
  if (kept < openFolders.size()) {
    openFolders.resize(kept);
    if (kept == 0) folderCollections = {};
  }
}

void ViewController::rebuildAlbumRows() {
  std::vector<AlbumListModel::Row> rows;
  const auto add = [&](const photos::Collection& c, int section, int row) {
    AlbumListModel::Row r;
    r.collection = c;
    r.section = section;
    r.row = row;
    // Inside a folder the highlight check is always given section 1.
    r.highlighted = isCurrentAlbumRow(checkCollection, openFolders.empty() ? section : 1, row, c);
    rows.push_back(std::move(r));
  };
  if (openFolders.empty()) {
    // At the top level, smart albums form section 0 and user collections section 1.
    for (std::size_t i = 0; i < smartArr.size(); ++i) add(smartArr[i], 0, static_cast<int>(i));
    for (std::size_t i = 0; i < topLevelUserCollections.count(); ++i)
      add(topLevelUserCollections.objectAtIndex(i), 1, static_cast<int>(i));
  } else {
    // Inside a folder: a row back to the level above (named after it), then
    // the folder's own albums and folders.
    AlbumListModel::Row back;
    // The back row has row -1. Its count holds the open folder's title and its collection title
    // the level above, e.g. "Trips" inside [Trips, 2020], or text("Albums") one level deep.
    back.back = true;
    back.section = 1;
    back.row = -1;
    back.count = QString::fromStdString(openFolders.back().localizedTitle);
    back.collection.localizedTitle =
        openFolders.size() > 1 ? openFolders[openFolders.size() - 2].localizedTitle : text("Albums").toStdString();
    rows.push_back(std::move(back));
    // Pictures kept in the folder itself, beside its albums, are shown as
    // an album of the folder's name (its own pictures only), when it has any.
    photos::Collection own = openFolders.back();
    // Retyped as Album because picturesOf returns nothing for a Folder; this gives the folder's
    // own pictures.
    own.type = photos::CollectionType::Album;
    if (!picturesOf(own).empty()) add(own, 1, -1);
    for (std::size_t i = 0; i < folderCollections.count(); ++i)
      add(folderCollections.objectAtIndex(i), 1, static_cast<int>(i));
  }

  // The rows' thumbnails asked for by the list this one replaces.
  if (imageManager)
    for (const int request : albumRowRequests_) imageManager->cancelImageRequest(request);
  // The old rows' requests are cancelled before the new list issues its own.
  albumRowRequests_.clear();
  // Counts, and the last picture as thumbnail, for albums. Folders show no
  // picture, and "Unknown" on the device screens; a desktop window says
  // how many albums and folders they hold.
  const int side = static_cast<int>(std::lround(70 * services_.device.scale));
  // The delivery callback runs on the manager's thread, so it captures the animator and a guarded
  // handler rather than this.
  Animator* animator = &animator_;
  for (AlbumListModel::Row& r : rows) {
    if (r.back) continue;
    if (r.collection.type == photos::CollectionType::Folder) {
      // Outside a resizable device the count stays empty.
      if (services_.device.resizable && services_.library != nullptr) {
        const auto inside = services_.library->fetchCollectionsInFolder(r.collection, false).count();
        // E.g. 1 gives "1 album"; 0 and 3 give "0 albums" and "3 albums".
        r.count = inside == 1 ? QStringLiteral("1 album") : QStringLiteral("%1 albums").arg(inside);
      }
      continue;
    }
    const auto pictures = picturesOf(r.collection);
    r.count = QString::number(pictures.count());
    if (pictures.empty() || !imageManager) continue;
    const std::string id = r.collection.localIdentifier;
    const auto show = lifetime_.guard([this, id](const QImage& view) {
      // Each album gets its own published name, keyed by identifier, and its thumbnail reaches its
      // row through setThumbnail by that identifier after the rows have been reset.
      const QString name = QStringLiteral("album/") + QString::fromStdString(id);
      albums_.setThumbnail(id, ImageStore::shared().publish(name, view));
    });
    // The album's last picture, filled into a square of side pixels.
    albumRowRequests_.push_back(imageManager->requestImage(
        *pictures.lastObject(), side, side, photos::ContentMode::AspectFill,
        {photos::DeliveryMode::Opportunistic, photos::ResizeMode::Fast}, [animator, show](Image image, bool) {
          animator->after(0, [show, view = toQImage(image)]() mutable { show(view); });
        }));
  }
  albums_.reset(std::move(rows));
  refreshFooter();
}

void ViewController::refreshFooter() {
  // When footerText returns nothing, the previous footer text stays; viewChanged is emitted either
  // way.
  if (const auto text = vortana::footerText(checkCollection, smartArr)) footerText_ = QString::fromStdString(*text);
  emit viewChanged();
}

void ViewController::didSelectAlbumRow(int listRow) {
  const auto& rows = albums_.rows();
  if (listRow < 0 || listRow >= static_cast<int>(rows.size())) return;
  const AlbumListModel::Row& picked = rows[static_cast<std::size_t>(listRow)];
  if (picked.back) {
    leaveFolder();
    return;
  }
  // Copied because the folder branch's rebuildAlbumRows replaces the rows that picked refers to.
  const photos::Collection collection = picked.collection;
  if (collection.type == photos::CollectionType::Folder) {
    // A folder of albums holds no pictures of its own: the list goes down
    // into it, and the grid stays as it is.
    openFolders.push_back(collection);
    refetchUserCollections();
    rebuildAlbumRows();
    emit scrollAlbumsToTop();
    return;
  }
  // Cleared first, so that any cell the grid reset asks for meanwhile is refused by configureCell.
  assetsFetchResults.reset();
  cancelGridRequests();   // the last album's pictures will not be shown
  grid_.reload(nullptr);  // the grid empties at once
  checkCollection = collection;
  assetsFetchResults = picturesOf(collection);
  tableSel = true;
  // tableSel tells changeAlbum that the grid must reload from the new results.
  animator_.after(0.2, lifetime_.guard([this] { changeAlbum(); }));
  // The last album's thumbnails are decoded and gone by the time the new
  // one has loaded its screenful: their memory goes back to the system.
  animator_.after(2.0, [] { giveBackMemory(); });
}

bool ViewController::leaveFolder() {
  // false at the top level, where there is nothing to leave.
  if (openFolders.empty()) return false;
  openFolders.pop_back();
  refetchUserCollections();
  rebuildAlbumRows();
  emit scrollAlbumsToTop();
  return true;
}

void ViewController::changeAlbum() {
  // When the album list is hidden, this only shows it (hiding the bottom button) and returns.
  if (!albumsVisible_) {
    albumsVisible_ = true;
    btnBottomGoVisible_ = false;
    rebuildAlbumRows();
    emit viewChanged();
    return;
  }
  albumsVisible_ = false;
  emit viewChanged();
  animator_.animate(
      0, 0,
      [this] {
        // tableSel is set only by picking an album, so closing the list by itself leaves the grid
        // alone.
        if (tableSel) {
          grid_.reload(assetsFetchResults ? &*assetsFetchResults : nullptr);
          refreshFooter();
        }
      },
      [this](bool) {
        animator_.animate(0, 0.4, {}, [this](bool) {
          // After the 0.4 animation the grid scrolls to its last picture once per pick, and the
          // album list is refreshed either way.
          if (assetsFetchResults && !assetsFetchResults->empty() && tableSel) {
            tableSel = false;
            emit scrollGridTo(static_cast<int>(assetsFetchResults->count()) - 1, false, false);
          }
          albumListUpdate();
        });
      });
}

// ---------------------------------------------------------------- grid

PhotoCell* ViewController::dequeueCell() { return new PhotoCell(this); }

static QString cellImageName(const PhotoCell* cell) {
  // Named by the cell's address. The name is unique while the cell lives but can recur for a later
  // cell, so releaseCell removes the published image.
  return QStringLiteral("cell/%1").arg(reinterpret_cast<quintptr>(cell));
}

void ViewController::cancelCellRequest(PhotoCell* cell) {
  const auto it = cellRequests_.find(cell);
  if (it == cellRequests_.end()) return;
  if (imageManager) imageManager->cancelImageRequest(it->second);
  cellRequests_.erase(it);
}

void ViewController::cancelGridRequests() {
  if (imageManager)
    for (const auto& [cell, request] : cellRequests_) imageManager->cancelImageRequest(request);
  cellRequests_.clear();
}

void ViewController::releaseCell(PhotoCell* cell) {
  // Ignores cells this controller did not create.
  if (cell == nullptr || cell->parent() != this) return;
  cancelCellRequest(cell);
  ImageStore::shared().remove(cellImageName(cell));
  delete cell;  // the view's references to it are guarded and clear themselves
}

void ViewController::configureCell(PhotoCell* cell, int item) {
  if (cell == nullptr || !assetsFetchResults || item < 0 || item >= static_cast<int>(assetsFetchResults->count()) ||
      !imageManager)
    return;
  const photos::Asset asset = assetsFetchResults->objectAtIndex(static_cast<std::size_t>(item));
  // The picture the cell showed before is not wanted any more.
  cancelCellRequest(cell);
  cell->representedAssetIdentifier = QString::fromStdString(asset.localIdentifier);
  const double side = cellItemSize();
  const TargetSize target = gridThumbnailTarget(asset, side, side, services_.device.scale);
  // QPointer becomes null when the cell is deleted.
  QPointer<PhotoCell> target_cell(cell);
  const QString id = cell->representedAssetIdentifier;
  // The request id is known only after requestImage returns, so show reads it through this shared
  // slot to recognise its own entry.
  auto request = std::make_shared<int>(0);
  const auto show = lifetime_.guard([this, target_cell, id, request](const QImage& view, bool degraded) {
    // The cell may have gone, or have been reused for another picture.
    if (target_cell.isNull() || target_cell->representedAssetIdentifier != id) return;
    // Opportunistic delivery can send a degraded image first; the entry stays until the final
    // image arrives.
    if (!degraded) {
      const auto it = cellRequests_.find(target_cell.data());
      // Only this request's own entry is erased; a newer request for the same cell has a different
      // id.
      if (it != cellRequests_.end() && it->second == *request) cellRequests_.erase(it);
    }
    target_cell->setImage(ImageStore::shared().publish(cellImageName(target_cell.data()), view));
  });
  Animator* animator = &animator_;
  *request = imageManager->requestImage(
      asset, static_cast<int>(std::lround(target.width)), static_cast<int>(std::lround(target.height)),
      photos::ContentMode::AspectFit, {photos::DeliveryMode::Opportunistic, photos::ResizeMode::Fast},
      [animator, show](Image image, bool degraded) {
        // Converted on the manager's thread and then posted, so show always runs on the main
        // queue.
        animator->after(0, [show, degraded, view = toQImage(image)]() mutable { show(view, degraded); });
      });
  // Since every delivery is posted, show cannot run before this entry exists.
  cellRequests_[cell] = *request;
}

ProgressHUD& ViewController::progressHUD() {
  // Created on first use and kept.
  if (!hud_) hud_ = ProgressHUD::overScreen(animator_, QStringLiteral("mainScreen"));
  return *hud_;
}

// nullopt without results or outside 0 to count - 1.
std::optional<photos::Asset> ViewController::assetAt(int item) const {
  if (!assetsFetchResults || item < 0 || item >= static_cast<int>(assetsFetchResults->count())) return std::nullopt;
  return assetsFetchResults->objectAtIndex(static_cast<std::size_t>(item));
}

void ViewController::showItemInFolder(int item) {
  const auto asset = assetAt(item);
  if (asset && services_.library != nullptr)
    showInFolder(QString::fromStdString(services_.library->fileOf(*asset).string()));
}

bool ViewController::itemIsFavourite(int item) const {
  const auto asset = assetAt(item);
  return asset && asset->favorite;
}

void ViewController::setItemFavourite(int item, bool favourite) {
  const auto asset = assetAt(item);
  if (!asset || services_.library == nullptr) return;
  // The library reports the change to its observers, which refresh the grid.
  services_.library->performChanges([id = asset->localIdentifier, favourite](
                                        photos::ChangeRequests& requests) { requests.setFavorite(id, favourite); },
                                    [](bool, std::optional<Error>) {});
}

void ViewController::didSelectItem(int item) {
  if (!assetsFetchResults || item < 0 || item >= static_cast<int>(assetsFetchResults->count()) || !imageManager) return;
  cameraPhoto = false;
  // Posted, so the busy HUD comes up after this call returns.
  onMain([this] { progressHUD().showBusy(kDarkTeal, QString()); });
  const photos::Asset asset = assetsFetchResults->objectAtIndex(static_cast<std::size_t>(item));
  // Set now and read when the data arrives; a later pick overwrites it.
  assetDate = getDateString(asset.creationDate);
  photos::ImageDataRequestOptions options;
  options.version = imageDataVersion(asset);
  // The manager reports on its own thread; the screen hears on the main one.
  Animator* animator = &animator_;
  // The first report switches the HUD to a determinate ring; it hides only when progress is
  // exactly 1.0.
  const auto progressed = lifetime_.guard([this](double progress) {
    ProgressHUD& hud = progressHUD();
    if (!hud.shown()) hud.showAnimated(true);
    if (hud.mode() != ProgressHUD::AnnularDeterminate) hud.setMode(ProgressHUD::AnnularDeterminate);
    hud.setProgress(progress);
    if (progress == 1.0) hud.hideAnimated(true);
  });
  options.progressHandler = [animator, progressed](double progress) {
    animator->after(0, [progressed, progress]() mutable { progressed(progress); });
  };
  // The file name without folder or extension, e.g. "beach.jpg" gives "beach".
  const std::string pickedName = std::filesystem::path(asset.file).stem().string();
  const auto delivered = lifetime_.guard([this, pickedName](const std::shared_ptr<Result<photos::ImageData>>& shared) {
    // Shared because the result is moved once into the pointer and then posted to the main queue.
    if (!*shared) {
      // A picture that cannot be read says why, as the command line does,
      // instead of opening a blank edit screen.
      if (progressHUD().shown()) progressHUD().hideAnimated(true);
      alert_.present(QStringLiteral("Cannot Open the Picture"), QString::fromStdString(shared->error().message),
                     {{text("OK"), AlertModel::Style::Cancel, {}}});
      return;
    }
    photos::ImageData& picked = shared->value();
    // Metadata only from JPEG data that has some; anything else goes on
    // without, never with the previous picture's.
    exifDic.reset();
    // Only "public.jpeg" data is read for metadata.
    if (picked.uniformTypeIdentifier == "public.jpeg") {
      PropertyDictionary properties = readMetadata(picked.bytes).properties;
      if (!properties.empty()) {
        setOrientationProperty(properties, 1);  // the edit screen takes it upright, TIFF included
        exifDic = std::move(properties);
      }
    }
    if (progressHUD().shown()) progressHUD().hideAnimated(true);
    PickedPicture picture;
    // The bytes are moved out; the result is not used again.
    picture.data = std::move(picked.bytes);
    picture.assetDate = assetDate;
    picture.name = pickedName;
    picture.exifDic = exifDic;
    emit editSegue(picture);
  });
  imageManager->requestImageData(asset, options, [animator, delivered](Result<photos::ImageData> data) {
    auto shared = std::make_shared<Result<photos::ImageData>>(std::move(data));
    animator->after(0, [delivered, shared]() mutable { delivered(shared); });
  });
}

// ---------------------------------------------------------------- camera

void ViewController::cameraGo() {
  // pickerShown_ keeps a second camera from opening over the first.
  if (!cameraEnabled() || pickerShown_) return;  // no camera: nothing, silently
  pickerShown_ = true;
  // Fades the picker in over 0.3 seconds.
  animator_.animate(0.3, 0, [this] { pickerAlpha_.set(1.0, animator_.currentTiming()); }, {});
  emit cameraPresented();
}

void ViewController::dismissPicker(std::function<void()> then) {
  if (!pickerShown_) return;
  // Cleared before the fade, so a second dismiss returns at once, and so does a finish that comes
  // after.
  pickerShown_ = false;
  emit cameraDismissed();
  animator_.animate(
      0.3, 0, [this] { pickerAlpha_.set(0.0, animator_.currentTiming()); },
      [then = std::move(then)](bool) {
        // then runs once the fade-out has finished.
        if (then) then();
      });
}

void ViewController::imagePickerControllerDidCancel() { dismissPicker({}); }

void ViewController::imagePickerControllerDidFinish(CameraShot shot) {
  if (!pickerShown_) return;  // not from the camera this screen opened
  // Shared because the shot is captured by the dismiss callback and saved from there.
  auto taken = std::make_shared<CameraShot>(std::move(shot));
  // Rotated on a copy, so taken->image stays as the camera gave it for saveCapture.
  Image upright = removeRotationForImage(taken->image.copy());
  if (taken->mediaMetadata) {
    PropertyDictionary metadata = *taken->mediaMetadata;
    metadata["Orientation"] = PropertyValue(1);  // the TIFF dictionary stays as the camera wrote it
    exifDic = std::move(metadata);
  } else {
    exifDic.reset();
  }
  auto handed = std::make_shared<Image>(std::move(upright));
  dismissPicker([this, taken, handed] {
    const auto now = std::chrono::system_clock::now();
    // The date is taken when the picker has closed, not when the shot arrived.
    assetDate = getDateString(std::chrono::time_point_cast<Date::duration>(now));
    cameraPhoto = true;
    PickedPicture picture;
    picture.upright = handed;
    picture.assetDate = assetDate;
    // A shot has no file name of its own: it is named by when it was taken.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Named from the local time at that moment.
    picture.name = cameraShotName(local);
    picture.exifDic = exifDic;
    picture.look = taken->look;
    emit editSegue(picture);
    // saveCapture runs only when there are no defaults or when "saveCapture" reads false; it runs
    // after editSegue is emitted.
    if (services_.defaults != nullptr && services_.defaults->boolForKey("saveCapture")) return;
    saveCapture(*taken);
  });
}

namespace {

// The shot's metadata with the capture date added when the camera gave none.
PropertyDictionary withCaptureDate(PropertyDictionary metadata) {
  // Creates "{Exif}" when absent and replaces a value that is not a dictionary.
  auto& exif = metadata["{Exif}"];
  if (!exif.isDictionary()) exif = PropertyValue(PropertyDictionary{});
  // Both dates are added only when DateTimeOriginal is missing, and then both get the same string.
  if (!exif.dictionary().count("DateTimeOriginal")) {
    // EXIF's own form, in the machine's time zone: "2026:12:12 19:30:05".
    const std::string now = formatDate(std::chrono::system_clock::now(), "yyyy:MM:dd HH:mm:ss", "en_US_POSIX");
    exif.dictionary()["DateTimeOriginal"] = PropertyValue(now);
    exif.dictionary()["DateTimeDigitized"] = PropertyValue(now);
  }
  return metadata;
}

}  // namespace

void ViewController::takeShotFile(const QString& file, std::optional<LookChoice> look) {
  // Decoded before removal; the camera's file is removed whether or not decoding worked.
  auto decoded = decodeImageFile(file.toStdString());
  std::error_code ec;
  std::filesystem::remove(file.toStdString(), ec);  // the camera's own file; the capture file is ours
  if (!decoded) {
    // A file that cannot be decoded is handled as a cancel, which closes the picker.
    imagePickerControllerDidCancel();
    return;
  }
  CameraShot shot;
  shot.image = std::move(decoded->image);
  shot.mediaMetadata = withCaptureDate(std::move(decoded->properties));
  shot.look = look;
  imagePickerControllerDidFinish(std::move(shot));
}

void ViewController::takeFrame(Image frame, std::optional<LookChoice> look) {
  if (frame.empty()) {
    imagePickerControllerDidCancel();
    return;
  }
  CameraShot shot;
  shot.image = std::move(frame);
  // A frame has no metadata of its own, so it gets only the capture date.
  shot.mediaMetadata = withCaptureDate({});
  shot.look = look;
  imagePickerControllerDidFinish(std::move(shot));
}

void ViewController::saveCapture(const CameraShot& shot) {
  // The untouched shot with the camera's own metadata, into the library
  // only; any failure is ignored.
  if (services_.library == nullptr) return;
  // Encoded as JPEG with the shot's metadata when there is any.
  const auto bytes = dataFromImage(shot.image, shot.mediaMetadata ? &*shot.mediaMetadata : nullptr, "public.jpeg");
  if (!bytes) return;
  // A fixed name in the temporary folder, overwritten by each capture.
  const std::filesystem::path file = services_.temporaryDirectory / "vortanaCapture.jpg";
  if (!writeFileAtomically(file, bytes->bytes).ok()) return;
  // The outcome is ignored.
  saveImageToCameraRollwithMetaData(*services_.library, file, std::nullopt, [](auto&&...) {});
}

// ---------------------------------------------------------------- changes and scrolling

void ViewController::photoLibraryDidChange(const photos::LibraryChange& change) {
  // With no album shown, changes are not followed.
  if (!assetsFetchResults) return;
  const auto details = change.changeDetailsForFetchResult(*assetsFetchResults);
  std::set<std::string> changedIds;
  for (const photos::Asset& a : details.changedObjects) changedIds.insert(a.localIdentifier);
  // Compares the results before and after, so that a change that leaves this album's rows
  // untouched returns without touching the grid.
  const auto check = photos::ChangeDetails<photos::Asset>::changeDetailsFromFetchResult(
      *assetsFetchResults, details.fetchResultAfterChanges, changedIds);
  if (check.removedIndexes.empty() && check.insertedIndexes.empty() && check.changedIndexes.empty()) return;
  // Replaced before the grid updates, so configureCell reads the new indexes.
  assetsFetchResults = details.fetchResultAfterChanges;
  if (!details.hasIncrementalChanges) {
    // No details to animate: the grid reloads and the list is rebuilt.
    grid_.reload(&*assetsFetchResults);
    albumListUpdate();
    return;
  }
  // Removals and insertions go first; after 0.3 seconds come reloads and moves, and after another
  // 0.3 the final refresh.
  grid_.removeAndInsert(details);
  animator_.after(kBatchAnimation, lifetime_.guard([this, details] {
    if (details.changedIndexes.empty() && details.moves.empty()) {
      // collViewLastcheckUpdate reloads the grid only when the album has become empty.
      collViewLastcheckUpdate();
      albumListUpdate();
      return;
    }
    grid_.reloadAndMove(details);
    animator_.after(kBatchAnimation, lifetime_.guard([this] {
      collViewLastcheckUpdate();
      albumListUpdate();
    }));
  }));
}

void ViewController::collViewLastcheckUpdate() {
  if (!assetsFetchResults || assetsFetchResults->empty())
    grid_.reload(assetsFetchResults ? &*assetsFetchResults : nullptr);
}

void ViewController::viewDidLayoutSubviews() {
  // Scrolls to the last picture only on the first layout that finds pictures.
  if (didLayoutSubviews || !assetsFetchResults || assetsFetchResults->empty()) return;
  emit scrollGridTo(static_cast<int>(assetsFetchResults->count()) - 1, false, false);
  didLayoutSubviews = true;
}

void ViewController::goScrollTop() {
  // Scrolls the grid when it is showing, and the album list when that is.
  if (!albumsVisible_ && assetsFetchResults && !assetsFetchResults->empty()) emit scrollGridTo(0, false, true);
  if (albumsVisible_) emit scrollAlbumsToTop();
}

void ViewController::goScrollBottom() {
  // The button is hidden even when there is nothing to scroll.
  btnBottomGoVisible_ = false;
  emit viewChanged();
  if (albumsVisible_ || !assetsFetchResults || assetsFetchResults->empty()) return;
  emit scrollGridTo(static_cast<int>(assetsFetchResults->count()) - 1, true, true);
}

void ViewController::scrollViewDidScroll(double viewHeight, double contentHeight, double offsetY) {
  if (albumsVisible_ || viewHeight <= 0) return;  // not laid out yet
  const bool visible = scrollButtonVisible(btnBottomGoVisible_, viewHeight, contentHeight, offsetY);
  // viewChanged is emitted only when visibility flips.
  if (visible == btnBottomGoVisible_) return;
  btnBottomGoVisible_ = visible;
  emit viewChanged();
}

}  // namespace vortana
