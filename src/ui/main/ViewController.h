// The main screen: the photo library's permission, the pictures of one
// album as a grid, the album list in the grid's place, opening a picture
// for editing, following the library's changes, and the grid's scrolling.
//
// A Qt object holding the screen's state under its own names; the view
// (MainScreen.qml) lays out and binds. Library completions arrive on the
// library's threads and come to the main queue through the Animator.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/main/AlbumListModel.h"
#include "ui/main/PhotoCell.h"
#include "ui/main/PhotoGridModel.h"
#include "ui/main/SpacingCell.h"
#include "platform/foundation/Animator.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkRunner.h"
#include "platform/image/Properties.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "ui/platform/AlertModel.h"
#include "ui/platform/DeviceProfile.h"
#include "ui/platform/ProgressHUD.h"
#include "ui/platform/ViewValue.h"

namespace vortana {

struct MainScreenServices {
  Animator* animator = nullptr;
  WorkRunner* worker = nullptr;
  photos::PhotoLibrary* library = nullptr;
  LocalizedStrings strings;
  DeviceProfile device;
  UserDefaults* defaults = nullptr;          // "saveCapture"; none: captures are saved
  std::filesystem::path temporaryDirectory;  // the capture file
  std::function<bool()> cameraAvailable;     // none: no camera
};

// The look a shot was taken with in the viewfinder, for the edit screen to
// open with: the look, its intensity (0 … 100) and the dust row shown.
struct LookChoice {
  int look = 0;
  int intensity = 100;
  std::uint32_t dustRandom = 0;
};

// A shot from the capture view: the picture as the camera delivered it
// (its orientation tag included) and the camera's metadata, if any.
struct CameraShot {
  Image image;
  std::optional<PropertyDictionary> mediaMetadata;
  std::optional<LookChoice> look;
};

// What the grid hands to the edit screen for a picked picture (or, for a
// camera shot, the upright picture itself).
struct PickedPicture {
  std::vector<std::uint8_t> data;
  std::shared_ptr<Image> upright;  // camera shots (the data is then empty)
  std::string assetDate;
  std::optional<PropertyDictionary> exifDic;  // JPEG data with properties only
  std::string name;                           // the picture's file name without extension, or the camera shot's name
  std::optional<LookChoice> look;             // a camera shot's look, chosen in the viewfinder
};

class ViewController : public QObject {
  Q_OBJECT
  Q_PROPERTY(vortana::PhotoGridModel* grid READ grid CONSTANT)
  Q_PROPERTY(vortana::AlbumListModel* albums READ albums CONSTANT)
  Q_PROPERTY(vortana::ProgressHUD* hud READ hudForView CONSTANT)
  Q_PROPERTY(vortana::AlertModel* alert READ alert CONSTANT)
  Q_PROPERTY(bool albumsVisible READ albumsVisible NOTIFY viewChanged)
  Q_PROPERTY(bool btnBottomGoVisible READ btnBottomGoVisible NOTIFY viewChanged)
  Q_PROPERTY(QString footerText READ footerText NOTIFY viewChanged)
  Q_PROPERTY(double cellItemSize READ cellItemSize NOTIFY viewChanged)
  Q_PROPERTY(double minimumLineValue READ minimumLineValue NOTIFY viewChanged)
  Q_PROPERTY(QString camTitle READ camTitle CONSTANT)
  Q_PROPERTY(QString albumsTitle READ albumsTitle CONSTANT)
  Q_PROPERTY(QString settingsTitle READ settingsTitle CONSTANT)
  Q_PROPERTY(bool cameraEnabled READ cameraEnabled NOTIFY viewChanged)
  Q_PROPERTY(vortana::ViewValue* pickerAlpha READ pickerAlpha CONSTANT)
  Q_PROPERTY(QString shotFile READ shotFile CONSTANT)
  Q_PROPERTY(double gridBottomInset READ gridBottomInset NOTIFY viewChanged)
  Q_PROPERTY(QUrl libraryPlace READ libraryPlace NOTIFY viewChanged)
  Q_PROPERTY(double albumsTopInset READ albumsTopInset NOTIFY viewChanged)
  Q_PROPERTY(double albumsBottomInset READ albumsBottomInset NOTIFY viewChanged)

 public:
  explicit ViewController(MainScreenServices services, QObject* parent = nullptr);
  ~ViewController() override;

  // Screen creation: the image manager and the permission flow.
  void awakeFromNib();
  // View set-up; scans when access is granted.
  void viewDidLoad();
  void startSettingsGo(bool firstRun);
  void photoScanAction();
  void albumListUpdate();
  void setDevice(const DeviceProfile& device);
  // Another library (the person chose another folder): the screen starts
  // over on it, permission flow included.
  void setLibrary(photos::PhotoLibrary* library);
  // The folder picked in the chooser the screen asked for.
  Q_INVOKABLE void libraryFolderChosen(const QUrl& folder) { emit useLibraryFolder(folder.toLocalFile()); }

  // Actions of the view.
  Q_INVOKABLE void changeAlbum();
  Q_INVOKABLE void didSelectAlbumRow(int listRow);
  // Back from the folder the album list shows to the level above; false
  // when the list shows the top level already.
  Q_INVOKABLE bool leaveFolder();
  Q_INVOKABLE vortana::PhotoCell* dequeueCell();
  // A delegate that goes gives its cell back, with the cell's thumbnail.
  Q_INVOKABLE void releaseCell(vortana::PhotoCell* cell);
  Q_INVOKABLE void configureCell(vortana::PhotoCell* cell, int item);
  Q_INVOKABLE void didSelectItem(int item);
  // The grid's context menu on a desktop: the picture's file shown in the
  // file manager, and its favourite mark read and set.
  Q_INVOKABLE void showItemInFolder(int item);
  Q_INVOKABLE bool itemIsFavourite(int item) const;
  Q_INVOKABLE void setItemFavourite(int item, bool favourite);
  // The grid's picture at `item`, if there is one.
  std::optional<photos::Asset> assetAt(int item) const;
  Q_INVOKABLE void goScrollTop();
  Q_INVOKABLE void goScrollBottom();
  Q_INVOKABLE void scrollViewDidScroll(double viewHeight, double contentHeight, double offsetY);
  Q_INVOKABLE void viewDidLayoutSubviews();
  Q_INVOKABLE void settingsGo() { emit settingsRequested(); }
  // The camera: opened over the screen when there is one.
  Q_INVOKABLE void cameraGo();
  void imagePickerControllerDidFinish(CameraShot shot);
  // The capture view's shot, as the camera wrote it to a file: its picture
  // and metadata, with the capture date added when the camera gave none.
  Q_INVOKABLE void takeShotFile(const QString& file) { takeShotFile(file, std::nullopt); }
  void takeShotFile(const QString& file, std::optional<LookChoice> look);
  // A frame taken as the shot where a video file stands in for the camera:
  // no metadata of its own, the capture date added.
  void takeFrame(Image frame, std::optional<LookChoice> look);
  Q_INVOKABLE void imagePickerControllerDidCancel();

  // Library changes (from the library's thread).
  void photoLibraryDidChange(const photos::LibraryChange& change);
  void collViewLastcheckUpdate();

  // State, under the screen's names.
  bool PhotoAuthorized = false;
  bool firstVor = false;
  bool deviPhonex = false;
  std::unique_ptr<photos::ImageManager> imageManager;
  std::optional<photos::Collection> assetCollections;
  std::optional<photos::FetchResult<photos::Asset>> assetsFetchResults;
  std::vector<photos::CollectionSubtype> assetCollectionSubtypes;
  std::vector<photos::Collection> smartArr;
  photos::FetchResult<photos::Collection> topLevelUserCollections;
  // The folders of albums the list went down into, outermost first, and
  // what the innermost holds: the list shows that level while one is open.
  std::vector<photos::Collection> openFolders;
  photos::FetchResult<photos::Collection> folderCollections;
  std::optional<photos::Collection> checkCollection;
  bool tableSel = false;
  bool cameraPhoto = false;
  std::string assetDate;
  std::optional<PropertyDictionary> exifDic;
  bool didLayoutSubviews = false;

  PhotoGridModel* grid() { return &grid_; }
  AlbumListModel* albums() { return &albums_; }
  ProgressHUD& progressHUD();
  ProgressHUD* hudForView() { return &progressHUD(); }
  AlertModel* alert() { return &alert_; }
  bool albumsVisible() const { return albumsVisible_; }
  bool btnBottomGoVisible() const { return btnBottomGoVisible_; }
  QString footerText() const { return footerText_; }
  double cellItemSize() const { return spacingCell::gridMetrics(screenMetrics()).item; }
  double minimumLineValue() const { return spacingCell::gridMetrics(screenMetrics()).line; }
  QString camTitle() const { return text("Cam"); }
  QString albumsTitle() const { return text("Albums"); }
  QString settingsTitle() const { return text("Settings"); }
  bool cameraEnabled() const { return services_.cameraAvailable && services_.cameraAvailable(); }
  // The capture view: shown (1) while the camera is open.
  ViewValue* pickerAlpha() { return &pickerAlpha_; }
  bool pickerShown() const { return pickerShown_; }
  // Where the capture view has the camera write a shot.
  QString shotFile() const {
    return QString::fromStdString((services_.temporaryDirectory / "vortanaShot.jpg").string());
  }
  ScreenMetrics screenMetrics() const;
  // Content insets of the grid and the album list by system version (the
  // newer systems lay out under the bars themselves) and the 812-point phone.
  double gridBottomInset() const;
  // Where the folder chooser starts: the folder holding the library's.
  QUrl libraryPlace() const {
    if (services_.library == nullptr) return {};
    return QUrl::fromLocalFile(QString::fromStdString(services_.library->root().parent_path().string()));
  }
  double albumsTopInset() const;
  double albumsBottomInset() const;

 signals:
  void viewChanged();
  // The grid should show item `item` at the top (or centred), animated or not.
  void scrollGridTo(int item, bool centred, bool animated);
  void scrollAlbumsToTop();
  // The segue to the edit screen with the picked picture.
  void editSegue(const vortana::PickedPicture& picture);
  void settingsRequested();
  // The permission alert's OK, or "Choose Another Folder…" in the first-run
  // prompt: the view shows the folder chooser.
  void chooseLibraryFolder();
  // A folder was chosen: the application opens the library there.
  void useLibraryFolder(const QString& folder);
  // The capture view should start (or stop) the camera.
  void cameraPresented();
  void cameraDismissed();

 private:
  void onMain(std::function<void()> work);
  void requestAuthorization();
  void refreshFooter();
  void rebuildAlbumRows();
  // The user's collections at the list's level fetched again; folders that
  // are gone (or now albums) are left, up to the nearest level still there.
  void refetchUserCollections();
  photos::FetchResult<photos::Asset> picturesOf(const photos::Collection& collection) const;
  // Thumbnails asked for and not yet delivered, by the cell that asked, and
  // those of the album list's rows: the grid's are dropped when its cells
  // show other pictures (or another album), the rows' when the list is
  // built again, so that no decode runs for a picture nobody will see.
  void cancelCellRequest(PhotoCell* cell);
  void cancelGridRequests();
  std::map<PhotoCell*, int> cellRequests_;
  std::vector<int> albumRowRequests_;
  QString text(const char* key) const { return QString::fromStdString(services_.strings.text(key)); }

  MainScreenServices services_;
  Animator& animator_;
  PhotoGridModel grid_;
  AlbumListModel albums_;
  std::unique_ptr<ProgressHUD> hud_;
  AlertModel alert_;
  bool albumsVisible_ = false;
  bool btnBottomGoVisible_ = false;
  ViewValue pickerAlpha_{0.0};
  bool pickerShown_ = false;
  void dismissPicker(std::function<void()> then);
  void saveCapture(const CameraShot& shot);
  QString footerText_;
  int observer_ = 0;
  Lifetime lifetime_;  // work scheduled for later ends with the screen (or its library)
};

}  // namespace vortana
