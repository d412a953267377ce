// The edit screen: one picture, prepared once, shown unfiltered above five
// look buttons (and after them the person's own looks and a "+" that adds
// one); a tap renders the whole picture through that look (or replays it
// from the render cache), cross-fades it in, and the result can be saved
// into the album "Vortana" or shared.
//
// The controller holds the screen's state under its own names and exposes
// what the view shows as properties; the view (EditScreen.qml) only lays
// out and binds. Delays and animations go through the Animator; renders and
// the set-up's image work run on the WorkRunner, so that the window stays
// alive and the overlay's spinner turns while they run.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QRectF>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EditSetup.h"
#include "engine/Grain.h"
#include "engine/LivePreview.h"
#include "engine/LookRecipes.h"
#include "platform/foundation/Animator.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkRunner.h"
#include "platform/image/Properties.h"
#include "platform/photos/PhotoLibrary.h"
#include "ui/platform/AlertModel.h"
#include "ui/platform/DesktopServices.h"
#include "ui/platform/DeviceProfile.h"
#include "ui/platform/ProgressHUD.h"
#include "ui/platform/ViewValue.h"

namespace vortana {

// What the screen works with, handed in by the application (or a test).
struct EditScreenServices {
  Animator* animator = nullptr;
  WorkRunner* worker = nullptr;
  DesktopServices* desktop = nullptr;
  photos::PhotoLibrary* library = nullptr;  // none: saving reports the library missing
  UserDefaults* defaults = nullptr;         // none: every preference reads NO
  LocalizedStrings strings;
  std::filesystem::path resources;           // envor*.vor, textures
  std::filesystem::path temporaryDirectory;  // render cache, save and share files
  DeviceProfile device;
  std::function<std::uint32_t()> dustRandom;  // none: the operating system's random source
  // The store of the person's own looks (looks/UserLooks); empty: none
  // are shown and none can be added.
  std::filesystem::path userLooks;
};

class FilterEditViewController : public QObject {
  Q_OBJECT
  Q_PROPERTY(vortana::ViewValue* preAlpha READ preAlpha CONSTANT)
  Q_PROPERTY(vortana::ViewValue* afterAlpha READ afterAlpha CONSTANT)
  Q_PROPERTY(vortana::ViewValue* preImage READ preImage CONSTANT)
  Q_PROPERTY(vortana::ViewValue* afterImage READ afterImage CONSTANT)
  Q_PROPERTY(vortana::ViewValue* indicatorAlpha READ indicatorAlpha CONSTANT)
  Q_PROPERTY(vortana::ViewValue* indicatorFrame READ indicatorFrame CONSTANT)
  Q_PROPERTY(vortana::ViewValue* btnsBackAlpha READ btnsBackAlpha CONSTANT)
  Q_PROPERTY(vortana::ViewValue* saveModalAlpha READ saveModalAlpha CONSTANT)
  Q_PROPERTY(vortana::ViewValue* labelSavedAlpha READ labelSavedAlpha CONSTANT)
  Q_PROPERTY(vortana::ViewValue* screenAlpha READ screenAlpha CONSTANT)
  Q_PROPERTY(vortana::ProgressHUD* hud READ hudForView CONSTANT)
  Q_PROPERTY(vortana::AlertModel* alert READ alert CONSTANT)
  Q_PROPERTY(QStringList thumbnails READ thumbnails NOTIFY viewChanged)
  Q_PROPERTY(QStringList captions READ captions NOTIFY viewChanged)
  // Every look's button: the five, then the person's own.
  Q_PROPERTY(QVariantList buttonFrames READ buttonFrames NOTIFY viewChanged)
  Q_PROPERTY(int lookCount READ lookCount NOTIFY viewChanged)
  // The "+" after the looks (an empty frame when looks cannot be added), and
  // how wide the row of buttons is (wider than the screen, it scrolls).
  Q_PROPERTY(QRectF addFrame READ addFrame NOTIFY viewChanged)
  Q_PROPERTY(double lookRowWidth READ lookRowWidth NOTIFY viewChanged)
  Q_PROPERTY(QVariantList captionFrames READ captionFrames NOTIFY viewChanged)
  Q_PROPERTY(QRectF stripFrame READ stripFrame NOTIFY viewChanged)
  Q_PROPERTY(QRectF imageFrame READ imageFrame NOTIFY viewChanged)
  Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY viewChanged)
  Q_PROPERTY(int look READ look NOTIFY viewChanged)
  // How much of the look, 0 … 100 %: the slider under the look strip.
  Q_PROPERTY(int intensity READ intensity NOTIFY viewChanged)
  Q_PROPERTY(QRectF intensityFrame READ intensityFrame NOTIFY viewChanged)
  // A closer look on a desktop: the full-size render's file (for zoom), the
  // prepared picture at the view's size, and whether it shows in place of
  // the look (compare: space held, or the picture pressed).
  Q_PROPERTY(QString fullImage READ fullImage NOTIFY viewChanged)
  Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY viewChanged)
  Q_PROPERTY(QString originalImage READ originalImage NOTIFY viewChanged)
  Q_PROPERTY(bool comparing READ comparing WRITE setComparing NOTIFY comparingChanged)
  Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY viewChanged)
  Q_PROPERTY(QString labelSavedText READ labelSavedText NOTIFY viewChanged)
  Q_PROPERTY(bool share1Visible READ share1Visible NOTIFY viewChanged)
  Q_PROPERTY(bool share3Visible READ share3Visible NOTIFY viewChanged)
  Q_PROPERTY(QString share2Image READ share2Image NOTIFY viewChanged)

 public:
  explicit FilterEditViewController(EditScreenServices services, QObject* parent = nullptr);
  ~FilterEditViewController() override;

  // The hand-off, set before the screen loads.
  void setEditOriImage(Image image) { editOriImage = std::move(image); }
  void setCamPhoto(bool value) { camPhoto = value; }
  void setImageDate(std::string text) { imageDate = std::move(text); }
  void setExifDict(std::optional<PropertyDictionary> metadata) { exifDict = std::move(metadata); }
  // The original's file name without extension ("IMG_1234"), or a camera
  // shot's name: the start of the saved picture's name.
  void setOriginalName(std::string name) { originalName = std::move(name); }
  // A camera shot's look, chosen in the viewfinder: tapped for the person as
  // soon as the set-up is done, at that intensity and with the dust row the
  // viewfinder showed.
  void setStartLook(int look, int intensity, std::uint32_t dustRandom);

  // Set-up: styling and layout at once, the image work on the worker with
  // the overlay up; `ready` when the buttons carry their thumbnails.
  void viewDidLoad();
  // Another device screen (the window's device menu): the strip and the
  // image views are laid out again for it.
  void setDevice(const DeviceProfile& device);

  // Actions of the view.
  Q_INVOKABLE void filterGo(int tag);
  // The "+": the chosen colour table (.cube, LUT image, Hald table) becomes
  // a look of the person's own, named after its file (made unique), with
  // its thumbnail after the others; a table that cannot be read is refused
  // in the error alert with the reader's reason.
  Q_INVOKABLE void addLook(const QUrl& file);
  // The intensity slider: while it is dragged the look is mixed again at the
  // view's size for every move (the latest move wins while one renders);
  // when it is let go the full-size render follows at that intensity, and
  // the cached looks of other intensities are dropped.
  Q_INVOKABLE void dragIntensity(int percent);
  Q_INVOKABLE void releaseIntensity(int percent);
  Q_INVOKABLE void savePhoto();
  Q_INVOKABLE void closeSaveModal();
  Q_INVOKABLE void cancelEdit();
  Q_INVOKABLE void shareInstagram();
  Q_INVOKABLE void shareTwitter();
  Q_INVOKABLE void shareFacebook();
  Q_INVOKABLE void shareMore();

  // The steps of the screen, public for the tests.
  void chagneImageAnis(Image image);
  void updateIndiOrigin(double x, double y);
  void tempSaveImage(int look);
  std::optional<std::filesystem::path> tempImageCheck(int look) const;
  void tempFileRemove();
  ProgressHUD& progressHUD();
  void showProgressHUDWithMessage(const std::optional<QString>& message);
  void hideProgressHUD(bool animated);
  void errorAlertShow(const QString& message);
  void shareOrSave();

  // State, under the names the screen's design gives it.
  Image editOriImage;
  bool camPhoto = false;
  std::string imageDate;
  std::optional<PropertyDictionary> exifDict;
  std::string originalName;
  std::vector<Image> filterArray;
  Size oriSize{0, 0};
  Image lastD;
  Image editOriImageFix;
  Image editImage;
  long cuFilter = 0;
  bool lookChosen_ = false;
  bool comparing_ = false;
  QString originalImage_;
  bool wipFilter = false;
  // The document handed to the desktop by the last file share.
  std::optional<std::filesystem::path> docController;
  // The library's identifier of the picture this visit saved last.
  std::optional<std::string> savedAsset;

  // Set-up finished (with or without a picture).
  bool isReady() const { return ready_; }
  // A table chosen with "+" is being read and stored.
  bool isAdding() const { return adding_; }
  // A look's full-size render is running (its preview may already show).
  bool isRendering() const { return rendering_; }
  // The view-sized pictures a look shows from before its full render.
  const PreviewSource* previewSource() const { return preview_.get(); }
  // The after-view's size in pixels: what previews and view copies fit.
  QSize imageViewPixels() const;
  // The render cache path of a look.
  std::filesystem::path cachePath(int look) const;
  std::filesystem::path saveFilePath() const;
  // The name the saved look gets in the library: the original's and the
  // look's caption, "IMG_1234 warm".
  std::string savedName() const;

  // Properties for the view.
  ViewValue* preAlpha() { return &preAlpha_; }
  ViewValue* afterAlpha() { return &afterAlpha_; }
  ViewValue* preImage() { return &preImage_; }
  ViewValue* afterImage() { return &afterImage_; }
  ViewValue* indicatorAlpha() { return &indicatorAlpha_; }
  ViewValue* indicatorFrame() { return &indicatorFrame_; }
  ViewValue* btnsBackAlpha() { return &btnsBackAlpha_; }
  ViewValue* saveModalAlpha() { return &saveModalAlpha_; }
  ViewValue* labelSavedAlpha() { return &labelSavedAlpha_; }
  ViewValue* screenAlpha() { return &screenAlpha_; }
  ProgressHUD* hudForView() { return &progressHUD(); }
  AlertModel* alert() { return &alert_; }
  QStringList thumbnails() const { return thumbnails_; }
  QStringList captions() const;
  QVariantList buttonFrames() const;
  QVariantList captionFrames() const;
  QRectF stripFrame() const { return stripFrame_; }
  QRectF intensityFrame() const { return intensityFrame_; }
  QRectF imageFrame() const { return imageFrame_; }
  bool saveEnabled() const { return saveEnabled_; }
  QString fullImage() const;
  QSize pictureSize() const { return {editOriImageFix.width(), editOriImageFix.height()}; }
  QString originalImage() const { return originalImage_; }
  bool comparing() const { return comparing_; }
  void setComparing(bool on);
  // The prepared picture at full size, for comparing while zoomed in; its
  // memory is given back with the release.
  Q_INVOKABLE QString originalFullImage();
  Q_INVOKABLE void releaseOriginalFullImage();
  // The look last tapped (the keyboard's previous and next), −1 before any.
  int look() const { return lookChosen_ ? static_cast<int>(cuFilter) : -1; }
  // The five and the person's own; look k ≥ 5 is own look k − 5.
  int lookCount() const { return kLookCount + static_cast<int>(ownLooks_.size()); }
  QRectF addFrame() const { return addFrame_; }
  double lookRowWidth() const;
  // The name of look k: its caption, or the name the person gave it.
  QString lookName(int look) const;
  int intensity() const { return intensity_; }
  bool cancelEnabled() const { return cancelEnabled_; }
  QString labelSavedText() const { return labelSavedText_; }
  bool share1Visible() const { return share1Visible_; }
  bool share3Visible() const { return share3Visible_; }
  QString share2Image() const { return share2Image_; }
  const std::vector<QRectF>& lookButtonFrames() const { return buttonFrames_; }

 signals:
  void viewChanged();
  void comparingChanged();
  void ready();
  // A render finished and its presentation has started.
  void rendered(int look);
  // A look of the person's own was added as look `look`.
  void lookAdded(int look);
  // The screen has closed (after its dismissal animation).
  void dismissed();
  // The permission alert's OK: the person wants to change the library access.
  void openLibrarySettings();

 private:
  struct Prepared;
  void layoutButtonStrip();
  void layoutLookButtons();
  void applySetup(std::shared_ptr<Prepared> prepared);
  void renderStep(int look);
  void renderFull(LookInput input, int look);
  LookInput lookInput(int look);
  void renderIntensityPreview();
  void goToStartLook();
  void presentRender(QImage view);
  void crossFadeTo(const QString& address);
  void composePost(const QString& scheme, const QString& service);
  void offerDesktopShare(const QString& service);
  std::optional<std::filesystem::path> savedFile() const;
  std::optional<std::filesystem::path> fileToHandOn();
  void setEditImage(Image image);
  void saveFailed(const QString& message);
  bool dateStampOff() const;
  QString text(const char* key) const { return QString::fromStdString(services_.strings.text(key)); }
  void setFlag(bool& field, bool value);

  EditScreenServices services_;
  Animator& animator_;
  std::unique_ptr<ProgressHUD> hud_;
  AlertModel alert_;
  std::shared_ptr<const LookResources> textures_;  // dust and vi, loaded with the set-up
  // The prepared picture at the view's size, with its stamp and textures: a
  // tapped look shows from it at once while the full render runs behind.
  std::shared_ptr<const PreviewSource> preview_;
  // Save and share wait for the full-size render: what they do once it is there.
  std::vector<std::function<void()>> afterFullRender_;
  void whenFullRender(std::function<void()> action);
  int intensity_ = 100;
  struct StartLook {
    int look;
    int intensity;
    std::uint32_t dustRandom;
  };
  std::optional<StartLook> startLook_;
  QMetaObject::Connection startLookWait_;
  // A look's dust is drawn once a visit: renders at other intensities keep it.
  std::map<int, std::uint32_t> dustOfLook_;
  // The person's own looks: their names and tables, read with the set-up
  // (and added by "+"); a render reads a table while the list may grow, so
  // each is held on its own.
  struct OwnLook {
    QString name;
    std::shared_ptr<const ColorCube> table;
  };
  std::vector<OwnLook> ownLooks_;
  Image thumbnailSource_;  // what the thumbnails are made from, for looks added later
  bool adding_ = false;
  // The strip's measures for the device, from which the buttons are laid.
  struct StripMetrics {
    double size = 60, firstX = 12, step = 60, captionWidth = 60, buttonY = 22, captionY = 87;
  } strip_;
  // The colour cube of the look the slider previews, made once per look.
  std::shared_ptr<const ColorCube> previewCube_;
  int previewCubeLook_ = -1;
  bool previewBusy_ = false, previewAgain_ = false, fullAgain_ = false;
  bool ready_ = false;
  bool rendering_ = false;
  bool closed_ = false;
  Lifetime lifetime_;  // work scheduled for later ends with the screen

  ViewValue preAlpha_{1.0}, afterAlpha_{1.0}, preImage_{QString()}, afterImage_{QString()};
  ViewValue indicatorAlpha_{0.0}, indicatorFrame_{QRectF()}, btnsBackAlpha_{1.0};
  ViewValue saveModalAlpha_{0.0}, labelSavedAlpha_{1.0}, screenAlpha_{1.0};
  QStringList thumbnails_;
  std::vector<QRectF> buttonFrames_, captionFrames_;
  QRectF stripFrame_, imageFrame_, intensityFrame_, addFrame_;
  bool saveEnabled_ = true;
  bool cancelEnabled_ = true;
  QString labelSavedText_;
  bool share1Visible_ = true, share3Visible_ = true;
  QString share2Image_ = QStringLiteral("twitter");
};

}  // namespace vortana
