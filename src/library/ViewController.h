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

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/AlbumListModel.h"
#include "library/PhotoCell.h"
#include "library/PhotoGridModel.h"
#include "library/SpacingCell.h"
#include "platform/foundation/Animator.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/WorkRunner.h"
#include "platform/image/Properties.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/AlertModel.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/ProgressHUD.h"

namespace vortana {

struct MainScreenServices {
  Animator* animator = nullptr;
  WorkRunner* worker = nullptr;
  photos::PhotoLibrary* library = nullptr;
  LocalizedStrings strings;
  DeviceProfile device;
};

// What the grid hands to the edit screen for a picked picture.
struct PickedPicture {
  std::vector<std::uint8_t> data;
  std::string assetDate;
  std::optional<PropertyDictionary> exifDic;  // JPEG data with properties only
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

  // Actions of the view.
  Q_INVOKABLE void changeAlbum();
  Q_INVOKABLE void didSelectAlbumRow(int listRow);
  Q_INVOKABLE vortana::PhotoCell* dequeueCell();
  Q_INVOKABLE void configureCell(vortana::PhotoCell* cell, int item);
  Q_INVOKABLE void didSelectItem(int item);
  Q_INVOKABLE void goScrollTop();
  Q_INVOKABLE void goScrollBottom();
  Q_INVOKABLE void scrollViewDidScroll(double viewHeight, double contentHeight, double offsetY);
  Q_INVOKABLE void viewDidLayoutSubviews();
  Q_INVOKABLE void settingsGo() { emit settingsRequested(); }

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
  double cellItemSize() const { return spacingCell::cellItemSize(screenMetrics()); }
  double minimumLineValue() const { return spacingCell::minimumLineValue(screenMetrics()); }
  QString camTitle() const { return text("Cam"); }
  QString albumsTitle() const { return text("Albums"); }
  QString settingsTitle() const { return text("Settings"); }
  ScreenMetrics screenMetrics() const;

 signals:
  void viewChanged();
  // The grid should show item `item` at the top (or centred), animated or not.
  void scrollGridTo(int item, bool centred, bool animated);
  void scrollAlbumsToTop();
  // The segue to the edit screen with the picked picture.
  void editSegue(const vortana::PickedPicture& picture);
  void settingsRequested();
  // The permission alert's OK: the person wants another library folder.
  void openLibrarySettings();

 private:
  void onMain(std::function<void()> work);
  void requestAuthorization();
  void refreshFooter();
  void rebuildAlbumRows();
  photos::FetchResult<photos::Asset> picturesOf(const photos::Collection& collection) const;
  QString text(const char* key) const { return QString::fromStdString(services_.strings.text(key)); }

  MainScreenServices services_;
  Animator& animator_;
  PhotoGridModel grid_;
  AlbumListModel albums_;
  std::unique_ptr<ProgressHUD> hud_;
  AlertModel alert_;
  bool albumsVisible_ = false;
  bool btnBottomGoVisible_ = false;
  QString footerText_;
  int observer_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vortana
