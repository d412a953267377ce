#include "ui/edit/FilterEditViewController.h"

#include <QColor>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "engine/ColorTable.h"
#include "engine/LookRecipes.h"
#include "looks/UserLooks.h"
#include "output/ImageEncoder.h"
#include "output/LibraryWriter.h"
#include "output/SavedName.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/image/Decode.h"
#include "ui/platform/ImageStore.h"

namespace vortana {
namespace {

const QColor kBackground(29, 47, 51);
constexpr const char* kAlbumTitle = "Vortana";
constexpr const char* kPostText = "#vortana ";

// Replaces the file at `path` with `bytes`; false when anything fails.
bool rewrite(const std::filesystem::path& path, const Result<EncodedPicture>& encoded) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return encoded && writeFileAtomically(path, encoded->bytes).ok();
}

// Writes a render's cache file and returns what the screen then shows (and
// saves and shares): the JPEG as decoded, or the render itself when the
// file could not be written.
Image throughRenderCache(const std::filesystem::path& path, Image render) {
  const auto bytes = dataFromImage(render, nullptr, "public.jpeg");
  if (!rewrite(path, bytes)) return render;
  auto decoded = decodeImage(bytes->bytes);
  return decoded ? std::move(decoded->image) : Image();
}

}  // namespace

// Everything the set-up's image work produces, handed back to the main thread.
struct FilterEditViewController::Prepared {
  LookResources resources;
  struct Own {
    std::string name;
    std::shared_ptr<const ColorCube> table;
    QImage thumbnail;
  };
  std::vector<Own> own;
  std::string ownProblems;  // tables of the store that could not be read
  std::optional<EditSetup> setup;
  QImage preView;      // the unfiltered picture at the view's size
  QImage compareView;  // the prepared picture (with its grain) at the view's size
  PreviewSource preview;
};

FilterEditViewController::FilterEditViewController(EditScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), animator_(*services_.animator) {
  labelSavedText_ = text("SavePhoto");
}

FilterEditViewController::~FilterEditViewController() { releaseOriginalFullImage(); }

// ---------------------------------------------------------------- set-up

void FilterEditViewController::viewDidLoad() {
  // Styling: the panel hidden, Save disabled until the first reveal.
  saveModalAlpha_.set(0.0);
  saveEnabled_ = false;
  layoutButtonStrip();
  // Newer systems share to Instagram from the middle button.
  if (services_.device.systemAfter11()) {
    share1Visible_ = false;
    share3Visible_ = false;
    share2Image_ = QStringLiteral("instagramLogo");
  }
  emit viewChanged();

  // The image work: the five tables, the textures, and for a picture the
  // upright copy, the stamp, the grain and the thumbnails. Several hundred
  // milliseconds for a 12-megapixel photo, so not on the main thread.
  showProgressHUDWithMessage(std::nullopt);
  auto prepared = std::make_shared<Prepared>();
  EditSetupInput input;
  input.editOriImage = std::move(editOriImage);  // released at the end of set-up
  editOriImage = Image();
  input.camPhoto = camPhoto;
  input.imageDate = imageDate;
  input.thumbnailSize = {buttonFrames_.empty() ? 60.0 : buttonFrames_[0].width(),
                         buttonFrames_.empty() ? 60.0 : buttonFrames_[0].height()};
  input.screenScale = services_.device.scale;
  auto job = std::make_shared<EditSetupInput>(std::move(input));
  const std::filesystem::path folder = services_.resources;
  const std::filesystem::path ownFolder = services_.userLooks;
  const QSize viewPixels = imageViewPixels();
  services_.worker->run(
      [prepared, job, folder, ownFolder, viewPixels] {
        prepared->resources = loadLookResources(folder);
        if (!job->editOriImage.empty()) {
          prepared->setup = prepareEditScreen(std::move(*job), prepared->resources.filterArray);
          prepared->preView = viewCopy(prepared->setup->upright, viewPixels.width(), viewPixels.height());
          prepared->compareView = viewCopy(prepared->setup->editOriImageFix, viewPixels.width(), viewPixels.height());
          prepared->preview = makePreviewSource(prepared->setup->editOriImageFix, prepared->setup->lastD,
                                                &prepared->resources, viewPixels.width(), viewPixels.height());
        }
        if (ownFolder.empty()) return;
        // The person's own looks with their thumbnails, made as the five's
        // are: the table alone over the thumbnail source.
        const UserLookStore store(ownFolder);
        const auto looks = store.list();
        if (!looks) {
          prepared->ownProblems = looks.error().message;
          return;
        }
        for (const UserLook& look : *looks) {
          auto table = store.table(look);
          if (!table) {
            prepared->ownProblems += (prepared->ownProblems.empty() ? "" : "\n") + table.error().message;
            continue;
          }
          Prepared::Own own{look.name, std::make_shared<const ColorCube>(std::move(*table)), {}};
          if (prepared->setup && !prepared->setup->thumbnailSource.empty())
            own.thumbnail = toQImage(own.table->outputImage(prepared->setup->thumbnailSource));
          prepared->own.push_back(std::move(own));
        }
      },
      lifetime_.guard([this, prepared] { applySetup(prepared); }));
}

void FilterEditViewController::setDevice(const DeviceProfile& device) {
  const QRectF indicator = indicatorFrame_.value().toRectF();
  const double alpha = indicatorAlpha_.number();
  services_.device = device;
  layoutButtonStrip();
  // The indicator keeps marking the chosen look.
  if (alpha > 0 && cuFilter >= 0 && cuFilter < lookCount()) {
    const QRectF& button = buttonFrames_[static_cast<std::size_t>(cuFilter)];
    const QRectF laidOut = indicatorFrame_.value().toRectF();
    indicatorFrame_.set(QRectF(button.x(), button.y() - 10, laidOut.width(), indicator.height()));
    indicatorAlpha_.set(alpha);
  }
  emit viewChanged();
}

void FilterEditViewController::applySetup(std::shared_ptr<Prepared> prepared) {
  filterArray = std::move(prepared->resources.filterArray);
  auto textures = std::make_shared<LookResources>(std::move(prepared->resources));
  textures_ = std::move(textures);
  if (prepared->setup) {
    EditSetup& setup = *prepared->setup;
    oriSize = setup.oriSize;
    lastD = std::move(setup.lastD);
    editOriImageFix = std::move(setup.editOriImageFix);
    if (!prepared->preview.empty()) preview_ = std::make_shared<const PreviewSource>(std::move(prepared->preview));
    preImage_.set(ImageStore::shared().publish(QStringLiteral("edit/pre"), std::move(prepared->preView)));
    originalImage_ = ImageStore::shared().publish(QStringLiteral("edit/original"), std::move(prepared->compareView));
    thumbnails_.clear();
    for (int k = 0; k < kLookCount; ++k)
      thumbnails_ << ImageStore::shared().publish(QStringLiteral("edit/thumb%1").arg(k),
                                                  setup.thumbnails[static_cast<std::size_t>(k)]);
    thumbnailSource_ = std::move(setup.thumbnailSource);
  }
  for (Prepared::Own& own : prepared->own) {
    if (!thumbnails_.isEmpty())
      thumbnails_ << ImageStore::shared().publish(QStringLiteral("edit/thumb%1").arg(lookCount()),
                                                  std::move(own.thumbnail));
    ownLooks_.push_back({QString::fromStdString(own.name), std::move(own.table)});
  }
  layoutLookButtons();
  ready_ = true;
  hideProgressHUD(true);
  emit viewChanged();
  emit ready();
  // A table of the store that cannot be read is said; the others show.
  if (!prepared->ownProblems.empty()) errorAlertShow(QString::fromStdString(prepared->ownProblems));
  goToStartLook();
}

void FilterEditViewController::addLook(const QUrl& file) {
  if (services_.userLooks.empty() || !ready_ || rendering_ || closed_ || adding_ || progressHUD().shown()) return;
  const std::filesystem::path path = file.isLocalFile() ? file.toLocalFile().toStdString()
                                                        : file.toString().toStdString();
  struct Outcome {
    std::optional<Error> error;
    std::string name;
    std::shared_ptr<const ColorCube> table;
    QImage thumbnail;
  };
  auto outcome = std::make_shared<Outcome>();
  auto source = std::make_shared<Image>(thumbnailSource_.copy());
  const std::filesystem::path folder = services_.userLooks;
  adding_ = true;
  showProgressHUDWithMessage(std::nullopt);
  services_.worker->run(
      [outcome, source, folder, path] {
        const UserLookStore store(folder);
        // Named after the file; a name taken (or a built-in look's) gets a number.
        auto added = store.add(path, store.freeName(path.stem().string()));
        if (!added) {
          outcome->error = added.error();
          return;
        }
        auto table = store.table(*added);
        if (!table) {
          outcome->error = table.error();
          return;
        }
        outcome->name = added->name;
        outcome->table = std::make_shared<const ColorCube>(std::move(*table));
        if (!source->empty()) outcome->thumbnail = toQImage(outcome->table->outputImage(*source));
      },
      lifetime_.guard([this, outcome] {
        adding_ = false;
        hideProgressHUD(true);
        if (outcome->error) {
          errorAlertShow(QString::fromStdString(outcome->error->message));
          return;
        }
        const int look = lookCount();
        if (!thumbnails_.isEmpty())
          thumbnails_ << ImageStore::shared().publish(QStringLiteral("edit/thumb%1").arg(look),
                                                      std::move(outcome->thumbnail));
        ownLooks_.push_back({QString::fromStdString(outcome->name), std::move(outcome->table)});
        layoutLookButtons();
        emit viewChanged();
        emit lookAdded(look);
      }));
}

void FilterEditViewController::setStartLook(int look, int intensity, std::uint32_t dustRandom) {
  startLook_ = StartLook{look, std::clamp(intensity, 0, 100), dustRandom};
}

void FilterEditViewController::goToStartLook() {
  if (!startLook_ || closed_ || editOriImageFix.empty()) return;
  // A tap waits for the overlay of the set-up to go, as a person's would.
  if (progressHUD().shown()) {
    if (!startLookWait_)
      startLookWait_ = connect(&progressHUD(), &ProgressHUD::stateChanged, this, [this] { goToStartLook(); });
    return;
  }
  disconnect(startLookWait_);
  startLookWait_ = {};
  const StartLook start = *startLook_;
  startLook_.reset();
  // A look that is not on the strip (an own look removed meanwhile) opens nothing.
  if (start.look < 0 || start.look >= lookCount()) return;
  intensity_ = start.intensity;
  dustOfLook_[start.look] = start.dustRandom;
  emit viewChanged();
  filterGo(start.look);
}

void FilterEditViewController::layoutButtonStrip() {
  const DeviceProfile& device = services_.device;
  const double width = device.screenWidth(), height = device.viewHeight();
  double size, firstX, step, captionWidth, stripHeight, indicatorWidth, buttonY, captionY;
  // A tablet's strip is 628 points wide; a desktop window narrower than
  // that takes the phone's spread.
  if (device.idiom == InterfaceIdiom::Pad && width >= 628 + 24) {
    size = 92, firstX = (width - 628) / 2, step = 92 + 42, captionWidth = 92, stripHeight = 145, indicatorWidth = 92,
    buttonY = 20, captionY = 118;
  } else if (width == 320) {
    size = 55, firstX = 10, step = 55 + 6.25, captionWidth = 55, stripHeight = 116, indicatorWidth = 55, buttonY = 22,
    captionY = 87;
  } else {
    // The designed frames: five 60-point buttons spread between 12-point margins.
    size = 60, firstX = 12, step = (width - 24 - 60) / 4, captionWidth = 60, stripHeight = 116, indicatorWidth = 60,
    buttonY = 22, captionY = 87;
  }
  // The intensity slider takes a row of its own under the captions.
  constexpr double kIntensityRow = 30;
  stripHeight += kIntensityRow;
  intensityFrame_ = QRectF(firstX, captionY + 18 + 4, 4 * step + size, kIntensityRow - 6);
  strip_ = {size, firstX, step, captionWidth, buttonY, captionY};
  layoutLookButtons();
  stripFrame_ = QRectF(0, height - stripHeight, width, stripHeight);
  imageFrame_ = QRectF(0, 0, width, height - stripHeight);
  indicatorAlpha_.set(0.0);
  indicatorFrame_.set(QRectF(firstX, buttonY - 10, indicatorWidth, 3));
}

// The person's own looks go on at the five's spacing, then the "+"; a row
// wider than the screen scrolls.
void FilterEditViewController::layoutLookButtons() {
  const StripMetrics& m = strip_;
  buttonFrames_.clear();
  captionFrames_.clear();
  for (int k = 0; k < lookCount(); ++k) {
    buttonFrames_.emplace_back(m.firstX + k * m.step, m.buttonY, m.size, m.size);
    captionFrames_.emplace_back(m.firstX + k * m.step, m.captionY, m.captionWidth, 18);
  }
  addFrame_ = services_.userLooks.empty() ? QRectF()
                                          : QRectF(m.firstX + lookCount() * m.step, m.buttonY, m.size, m.size);
}

double FilterEditViewController::lookRowWidth() const {
  if (buttonFrames_.empty()) return stripFrame_.width();
  const QRectF last = addFrame_.isEmpty() ? buttonFrames_.back() : addFrame_;
  return std::max(stripFrame_.width(), last.right() + strip_.firstX);
}

QString FilterEditViewController::lookName(int look) const {
  if (look >= kLookCount && look < lookCount()) return ownLooks_[static_cast<std::size_t>(look - kLookCount)].name;
  return text(("LookName" + std::to_string(look + 1)).c_str());
}

QStringList FilterEditViewController::captions() const {
  QStringList names;
  for (int k = 0; k < lookCount(); ++k) names << lookName(k);
  return names;
}

QVariantList FilterEditViewController::buttonFrames() const {
  QVariantList frames;
  for (const QRectF& f : buttonFrames_) frames << f;
  return frames;
}

QVariantList FilterEditViewController::captionFrames() const {
  QVariantList frames;
  for (const QRectF& f : captionFrames_) frames << f;
  return frames;
}

// ---------------------------------------------------------------- looks

void FilterEditViewController::filterGo(int tag) {
  if (wipFilter) return;
  // The overlay covers the screen and takes its touches while it shows (the
  // set-up, the delay before a render, the render itself).
  if (!ready_ || rendering_ || closed_ || adding_ || progressHUD().shown()) return;
  if (tag < 0 || tag >= lookCount()) return;
  const QRectF& button = buttonFrames_[static_cast<std::size_t>(tag)];
  updateIndiOrigin(button.x(), button.y());
  cuFilter = tag;
  lookChosen_ = true;
  if (const auto path = tempImageCheck(tag)) {
    auto decoded = decodeImageFile(*path);
    setEditImage(decoded ? std::move(decoded->image) : Image());
    chagneImageAnis(editImage.copy());
    emit viewChanged();
    return;
  }
  showProgressHUDWithMessage(std::nullopt);
  rendering_ = true;
  const double delay = editImage.empty() ? 0.12 : 0.1;  // the first render of the visit waits a little longer
  animator_.after(delay, lifetime_.guard([this, tag] { renderStep(tag); }));
}

LookInput FilterEditViewController::lookInput(int look) {
  auto dust = dustOfLook_.find(look);
  if (dust == dustOfLook_.end())
    dust = dustOfLook_.emplace(look, services_.dustRandom ? services_.dustRandom() : drawDustRandom()).first;
  LookInput input;
  input.editOriImageFix = &editOriImageFix;
  input.filterArray = &filterArray;
  input.cuFilter = look;
  // A look of one's own: its table through the chain its kind of look runs.
  if (look >= kLookCount) {
    input.cuFilter = kUserLookRecipe;
    input.colourCube = ownLooks_[static_cast<std::size_t>(look - kLookCount)].table.get();
  }
  input.dustRandom = dust->second;
  input.dustTextures = textures_ ? &textures_->dustTextures : nullptr;
  input.viTexture = textures_ ? &textures_->viTexture : nullptr;
  input.lastD = &lastD;
  input.dateStampOff = dateStampOff();
  input.intensity = intensity_ / 100.0;
  return input;
}

void FilterEditViewController::renderStep(int look) {
  const LookInput input = lookInput(look);
  if (!preview_) {
    renderFull(input, look);
    return;
  }
  // The look at the view's size first, shown as soon as it is there; the
  // full-size render follows behind it for the cache, Save and share. Both
  // read state that stays untouched meanwhile (taps and cancel wait).
  auto view = std::make_shared<QImage>();
  const QSize viewPixels = imageViewPixels();
  const std::shared_ptr<const PreviewSource> preview = preview_;
  services_.worker->run(
      [input, preview, view, viewPixels] {
        *view = viewCopy(vortana::renderLook(previewInput(input, *preview)), viewPixels.width(), viewPixels.height());
      },
      lifetime_.guard([this, view, input, look] {
        presentRender(std::move(*view));
        renderFull(input, look);
      }));
}

void FilterEditViewController::renderFull(LookInput input, int look) {
  struct Outcome {
    Image image;
    QImage view;
  };
  auto outcome = std::make_shared<Outcome>();
  const bool shown = preview_ != nullptr;
  const std::filesystem::path path = cachePath(look);
  const QSize viewPixels = imageViewPixels();
  services_.worker->run(
      [input, outcome, path, viewPixels, shown] {
        Image fresh = throughRenderCache(path, vortana::renderLook(input));
        if (!shown) outcome->view = viewCopy(fresh, viewPixels.width(), viewPixels.height());
        outcome->image = std::move(fresh);
      },
      lifetime_.guard([this, outcome, look, shown] {
        if (fullAgain_) {
          // The intensity was let go again meanwhile: that one is wanted.
          fullAgain_ = false;
          renderFull(lookInput(look), look);
          return;
        }
        rendering_ = false;
        setEditImage(std::move(outcome->image));
        if (!shown) presentRender(std::move(outcome->view));
        emit rendered(look);
        emit viewChanged();  // the full-size render is on disk now
        auto waiting = std::move(afterFullRender_);
        afterFullRender_.clear();
        for (auto& action : waiting) action();
      }));
}

void FilterEditViewController::dragIntensity(int percent) {
  intensity_ = std::clamp(percent, 0, 100);
  emit viewChanged();
  if (!lookChosen_ || !preview_ || preAlpha_.number() == 1.0) return;  // no look shows yet
  if (previewBusy_) {
    previewAgain_ = true;
    return;
  }
  renderIntensityPreview();
}

void FilterEditViewController::renderIntensityPreview() {
  const int look = static_cast<int>(cuFilter);
  LookInput input = previewInput(lookInput(look), *preview_);
  auto cube = look >= kLookCount         ? ownLooks_[static_cast<std::size_t>(look - kLookCount)].table
              : previewCubeLook_ == look ? previewCube_
                                         : nullptr;
  auto view = std::make_shared<QImage>();
  auto made = std::make_shared<std::shared_ptr<const ColorCube>>(cube);
  const QSize viewPixels = imageViewPixels();
  previewBusy_ = true;
  services_.worker->run(
      [input, made, view, viewPixels, look, preview = preview_]() mutable {
        if (!*made) {
          if (auto fresh = colourCubeForLook(*input.filterArray, look))
            *made = std::make_shared<const ColorCube>(std::move(*fresh));
        }
        input.colourCube = made->get();
        *view = viewCopy(vortana::renderLook(input), viewPixels.width(), viewPixels.height());
      },
      lifetime_.guard([this, made, view, look] {
        previewBusy_ = false;
        previewCube_ = *made;
        previewCubeLook_ = look;
        // Straight in, without a fade: the picture follows the finger.
        if (look == cuFilter)
          afterImage_.set(ImageStore::shared().publish(QStringLiteral("edit/after"), std::move(*view)));
        if (previewAgain_) {
          previewAgain_ = false;
          renderIntensityPreview();
        }
      }));
}

void FilterEditViewController::releaseIntensity(int percent) {
  dragIntensity(percent);
  if (!lookChosen_) return;
  // The looks cached at the former intensity go; the shown one renders again.
  for (int k = 0; k < lookCount(); ++k) {
    std::error_code ec;
    std::filesystem::remove(cachePath(k), ec);
  }
  if (rendering_) {
    fullAgain_ = true;
    return;
  }
  rendering_ = true;
  emit viewChanged();
  renderFull(lookInput(static_cast<int>(cuFilter)), static_cast<int>(cuFilter));
}

void FilterEditViewController::whenFullRender(std::function<void()> action) {
  if (!rendering_) {
    action();
    return;
  }
  // The look shows already; what is saved or shared is its full-size render.
  showProgressHUDWithMessage(std::nullopt);
  afterFullRender_.push_back(std::move(action));
}

void FilterEditViewController::presentRender(QImage view) {
  const QString address = ImageStore::shared().publish(QStringLiteral("edit/after"), std::move(view));
  if (preAlpha_.number() == 1.0) {
    // The first result of the visit: the unfiltered picture fades out, then
    // the result fades in.
    wipFilter = true;
    afterAlpha_.set(0.0);
    animator_.animate(
        0.4, 0, [this] { preAlpha_.set(0.0, animator_.currentTiming()); },
        [this, address](bool) {
          animator_.animate(
              0.4, 0.2,
              [this, address] {
                afterAlpha_.set(1.0, animator_.currentTiming());
                afterImage_.set(address, animator_.currentTiming());
              },
              [this](bool) {
                if (!saveEnabled_) setFlag(saveEnabled_, true);
                preImage_.set(QString());
                wipFilter = false;
                hideProgressHUD(true);
              });
        });
    return;
  }
  crossFadeTo(address);
}

void FilterEditViewController::chagneImageAnis(Image image) {
  const QSize viewPixels = imageViewPixels();
  crossFadeTo(ImageStore::shared().publish(QStringLiteral("edit/after"),
                                           viewCopy(image, viewPixels.width(), viewPixels.height())));
}

QSize FilterEditViewController::imageViewPixels() const {
  // The view's size at the device's scale: as sharp as the screen shows,
  // and small enough that a fade over a 12-megapixel picture stays smooth.
  const double scale = services_.device.scale;
  return {static_cast<int>(std::ceil(imageFrame_.width() * scale)),
          static_cast<int>(std::ceil(imageFrame_.height() * scale))};
}

void FilterEditViewController::crossFadeTo(const QString& address) {
  hideProgressHUD(true);
  wipFilter = true;
  animator_.transition(
      0.5, [this, address] { afterImage_.set(address, animator_.currentTiming()); },
      [this](bool) { wipFilter = false; });
}

void FilterEditViewController::updateIndiOrigin(double x, double y) {
  indicatorAlpha_.set(1.0);
  const QRectF start = indicatorFrame_.value().toRectF();
  const double w = start.width(), h = start.height();
  animator_.animate(
      0.4, 0,
      [this, x, y, w, h] { indicatorFrame_.set(QRectF(x + w / 4, y - 10, w / 2, h), animator_.currentTiming()); },
      [this, x](bool) {
        const QRectF then = indicatorFrame_.value().toRectF();
        animator_.animate(0.3, 0,
                          [this, x, then] {
                            indicatorFrame_.set(QRectF(x, then.y(), 2 * then.width(), then.height()),
                                                animator_.currentTiming());
                          },
                          {});
      });
}

void FilterEditViewController::setEditImage(Image image) { editImage = std::move(image); }

bool FilterEditViewController::dateStampOff() const {
  return services_.defaults != nullptr && services_.defaults->boolForKey("dateStamp");
}

// ---------------------------------------------------------------- cache

std::filesystem::path FilterEditViewController::cachePath(int look) const {
  return services_.temporaryDirectory / ("vortanaWithFilter" + std::to_string(look) + ".jpg");
}

std::filesystem::path FilterEditViewController::saveFilePath() const {
  return services_.temporaryDirectory / ("vortanaWithFilter0" + std::to_string(cuFilter + 1) + ".jpg");
}

std::string FilterEditViewController::savedName() const {
  // The built-in looks by their caption in lower case, one's own as named.
  const int look = static_cast<int>(cuFilter);
  const QString name = look >= kLookCount ? lookName(look) : lookName(look).toLower();
  return savedPictureName(originalName, name.toStdString());
}

void FilterEditViewController::tempSaveImage(int look) {
  editImage = throughRenderCache(cachePath(look), std::move(editImage));
}

QString FilterEditViewController::fullImage() const {
  if (!lookChosen_ || rendering_) return {};
  const auto path = tempImageCheck(static_cast<int>(cuFilter));
  return path ? QUrl::fromLocalFile(QString::fromStdString(path->string())).toString() : QString();
}

QString FilterEditViewController::originalFullImage() {
  // Published only while a comparison at full size wants it (48 MB for a
  // 12-megapixel picture), released when it ends.
  return ImageStore::shared().publish(QStringLiteral("edit/original-full"), editOriImageFix);
}

void FilterEditViewController::releaseOriginalFullImage() {
  ImageStore::shared().remove(QStringLiteral("edit/original-full"));
}

void FilterEditViewController::setComparing(bool on) {
  if (on == comparing_) return;
  comparing_ = on;
  emit comparingChanged();
}

std::optional<std::filesystem::path> FilterEditViewController::tempImageCheck(int look) const {
  const std::filesystem::path path = cachePath(look);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path;
  return std::nullopt;
}

void FilterEditViewController::tempFileRemove() { emptyTemporaryDirectory(services_.temporaryDirectory); }

void FilterEditViewController::cancelEdit() {
  // Behind the overlay, or a preview reads the picture.
  if (rendering_ || previewBusy_ || adding_ || closed_) return;
  editImage = Image();
  lastD = Image();
  editOriImageFix = Image();
  closed_ = true;
  animator_.animate(
      0.3, 0, [this] { screenAlpha_.set(0.0, animator_.currentTiming()); },
      [this](bool) {
        tempFileRemove();
        emit dismissed();
      });
}

// ---------------------------------------------------------------- overlay and alert

ProgressHUD& FilterEditViewController::progressHUD() {
  if (!hud_) hud_ = ProgressHUD::overScreen(animator_, QStringLiteral("editScreen"));
  return *hud_;
}

void FilterEditViewController::showProgressHUDWithMessage(const std::optional<QString>& message) {
  progressHUD().showBusy(kBackground, message.value_or(QString()));
}

void FilterEditViewController::hideProgressHUD(bool animated) { progressHUD().hideAnimated(animated); }

void FilterEditViewController::errorAlertShow(const QString& message) {
  alert_.present(QStringLiteral("ERROR"), message, {{text("OK"), AlertModel::Style::Cancel, {}}});
}

void FilterEditViewController::setFlag(bool& field, bool value) {
  field = value;
  emit viewChanged();
}

// ---------------------------------------------------------------- save

void FilterEditViewController::savePhoto() {
  if (rendering_) return whenFullRender([this] { savePhoto(); });
  if (services_.library == nullptr) {
    errorAlertShow(tr("The photo library could not be opened."));
    return;
  }
  photos::PhotoLibrary& library = *services_.library;
  if (library.access() == photos::PhotoLibrary::Access::Unavailable) {
    errorAlertShow(QString::fromStdString(library.accessMessage()));
    return;
  }
  const auto status = library.authorizationStatus();
  if (status == photos::AuthorizationStatus::Denied) {
    animator_.after(0, lifetime_.guard([this] {
      alert_.present(text("Allowphoto"), QString(),
                     {{text("OK"), AlertModel::Style::Default, [this] { emit openLibrarySettings(); }},
                      {text("Cancel"), AlertModel::Style::Cancel, {}}});
    }));
    return;
  }
  if (status != photos::AuthorizationStatus::Authorized) return;

  showProgressHUDWithMessage(std::nullopt);
  setFlag(saveEnabled_, false);
  // Completions of the library arrive on its queue, perhaps after the
  // screen has gone; they touch nothing of it but hand their outcome to the
  // main queue, where it lands only while the screen lives.
  Animator* animator = &animator_;
  const auto reportFailure = lifetime_.guard([this](const std::optional<Error>& error) {
    saveFailed(QString::fromStdString(error ? error->message : "The picture could not be saved."));
  });
  const auto failed = [animator, reportFailure](std::optional<Error> error) {
    animator->after(0, [reportFailure, error]() mutable { reportFailure(error); });
  };
  const auto filed = lifetime_.guard([this](const std::string& identifier) {
    savedAsset = identifier;
    shareOrSave();
  });
  const ImageSaveCompletion created = [animator, failed, filed, &library](std::optional<photos::Asset> asset,
                                                                          bool success, std::optional<Error> error) {
    if (!success || !asset) {
      failed(std::move(error));
      return;
    }
    saveToAlbum(
        library, *asset, kAlbumTitle,
        [animator, failed, filed, identifier = asset->localIdentifier](bool done, std::optional<Error> fileError) {
          if (!done) {
            failed(std::move(fileError));
            return;
          }
          animator->after(0, [filed, identifier] { filed(identifier); });
        });
  };

  const std::string name = savedName();
  if (!exifDict) {
    saveImageToCameraRoll(library, editImage, std::nullopt, created, name);
    return;
  }
  // With metadata: the JPEG goes through a file of the temporary directory,
  // encoded off the main thread.
  struct Written {
    bool ok = false;
    std::string message;
  };
  auto written = std::make_shared<Written>();
  auto image = std::make_shared<Image>(editImage.copy());
  auto metadata = std::make_shared<PropertyDictionary>(*exifDict);
  const std::filesystem::path path = saveFilePath();
  services_.worker->run(
      [image, metadata, path, written] {
        // Metadata that cannot be written is left out by the encoder; the
        // save goes on without a word about it, as the person asked for the
        // picture.
        const auto encoded = dataFromImage(*image, metadata.get(), "public.jpeg");
        if (!encoded) {
          written->message = "The picture could not be encoded as JPEG: " + encoded.error().message;
          return;
        }
        const Status outcome = writeFileAtomically(path, encoded->bytes);
        written->ok = outcome.ok();
        if (!outcome.ok()) written->message = "The picture could not be written: " + outcome.error().message;
      },
      lifetime_.guard([this, written, path, created, name, &library] {
        if (!written->ok) {
          saveFailed(QString::fromStdString(written->message));
          return;
        }
        saveImageToCameraRollwithMetaData(library, path, std::nullopt, created, name);
      }));
}

void FilterEditViewController::saveFailed(const QString& message) {
  hideProgressHUD(true);
  errorAlertShow(message);
  setFlag(saveEnabled_, true);
}

void FilterEditViewController::shareOrSave() {
  animator_.animate(
      0.5, 0.6,
      [this] {
        const AnimationTiming& t = animator_.currentTiming();
        preAlpha_.set(0.0, t);
        afterAlpha_.set(0.0, t);
        btnsBackAlpha_.set(0.0, t);
      },
      [this](bool) {
        animator_.animate(
            0.4, 0,
            [this] {
              hideProgressHUD(true);
              setFlag(saveEnabled_, false);
              saveModalAlpha_.set(1.0, animator_.currentTiming());
            },
            [this](bool) {
              animator_.animate(
                  0.3, 0.4, [this] { labelSavedAlpha_.set(0.0, animator_.currentTiming()); },
                  [this](bool) {
                    animator_.animate(0.3, 0.1,
                                      [this] {
                                        labelSavedText_ = text("SavePhoto");
                                        labelSavedAlpha_.set(1.0, animator_.currentTiming());
                                        emit viewChanged();
                                      },
                                      {});
                  });
            });
      });
}

void FilterEditViewController::closeSaveModal() {
  animator_.animate(
      0.3, 0, [this] { saveModalAlpha_.set(0.0, animator_.currentTiming()); },
      [this](bool) {
        animator_.animate(
            0.3, 0,
            [this] {
              saveEnabled_ = true;
              cancelEnabled_ = true;
              afterAlpha_.set(1.0, animator_.currentTiming());
              btnsBackAlpha_.set(1.0, animator_.currentTiming());
              emit viewChanged();
            },
            [this](bool) {
              labelSavedText_ = QStringLiteral("\u2713");
              emit viewChanged();
            });
      });
}

// ---------------------------------------------------------------- share

void FilterEditViewController::shareInstagram() {
  if (rendering_) return whenFullRender([this] { shareInstagram(); });
  if (services_.desktop == nullptr) return;
  if (!services_.desktop->canOpenScheme(QStringLiteral("instagram"))) {
    offerDesktopShare(QStringLiteral("Instagram"));
    return;
  }
  const std::filesystem::path path = services_.temporaryDirectory / "image.igo";
  if (!rewrite(path, dataFromImage(editImage, nullptr, "public.png"))) return;
  docController = path;
  services_.desktop->openWithChooser(QString::fromStdString(path.string()),
                                     QStringLiteral("com.instagram.exclusivegram"));
}

void FilterEditViewController::shareTwitter() {
  if (rendering_) return whenFullRender([this] { shareTwitter(); });
  if (services_.device.systemAfter11()) {
    shareInstagram();
    return;
  }
  composePost(QStringLiteral("twitter"), QStringLiteral("Twitter"));
}

void FilterEditViewController::shareFacebook() {
  if (rendering_) return whenFullRender([this] { shareFacebook(); });
  composePost(QStringLiteral("fb"), QStringLiteral("Facebook"));
}

void FilterEditViewController::composePost(const QString& scheme, const QString& service) {
  // The desktop's composer for a service is the application registered for
  // its URL scheme; it gets the text and the picture's file.
  if (services_.desktop == nullptr) return;
  if (!services_.desktop->canOpenScheme(scheme)) {
    offerDesktopShare(service);
    return;
  }
  const std::filesystem::path path = services_.temporaryDirectory / "post.jpg";
  if (!rewrite(path, dataFromImage(editImage, nullptr, "public.jpeg"))) return;
  const QString url = QStringLiteral("%1://post?message=%2&attachment=%3")
                          .arg(scheme, QString::fromUtf8(QUrl::toPercentEncoding(kPostText)),
                               QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(path.string()))));
  services_.desktop->openUrl(url);
}

void FilterEditViewController::shareMore() {
  if (rendering_) return whenFullRender([this] { shareMore(); });
  const std::filesystem::path path = saveFilePath();
  if (!rewrite(path, dataFromImage(editImage, nullptr, "public.jpeg"))) return;
  docController = path;
  if (services_.desktop != nullptr)
    services_.desktop->openWithChooser(QString::fromStdString(path.string()), QStringLiteral("public.jpeg"));
}

// A service whose application this desktop does not have: rather than a
// button that does nothing, the desktop's own ways to pass the picture on.
void FilterEditViewController::offerDesktopShare(const QString& service) {
  DesktopServices* desktop = services_.desktop;
  alert_.present(
      tr("%1 is not installed").arg(service), tr("Pass the picture on another way."),
      {{tr("Open With\u2026"), AlertModel::Style::Default,
        [this, desktop] {
          const auto file = fileToHandOn();
          if (!file || !desktop->openWithChooser(QString::fromStdString(file->string()), QStringLiteral("public.jpeg")))
            errorAlertShow(tr("No application could be offered the picture."));
        }},
       {tr("Show in Folder"), AlertModel::Style::Default,
        [this, desktop] {
          const auto file = savedFile();
          if (!file) {
            errorAlertShow(tr("The saved picture is no longer in the library."));
            return;
          }
          if (!desktop->showFileInFolder(QString::fromStdString(file->string())))
            errorAlertShow(tr("The file manager could not be opened."));
        }},
       {tr("Copy"), AlertModel::Style::Default,
        [this, desktop] {
          const auto file = savedFile();
          if (!desktop->copyPicture(toQImage(editImage), file ? QString::fromStdString(file->string()) : QString()))
            errorAlertShow(tr("The picture could not be put on the clipboard."));
        }},
       {text("Cancel"), AlertModel::Style::Cancel, {}}});
}

// The picture as saved in the library this visit, while it is still there.
std::optional<std::filesystem::path> FilterEditViewController::savedFile() const {
  if (!savedAsset || services_.library == nullptr) return std::nullopt;
  const auto asset = getAssetFromlocalIdentifier(*services_.library, savedAsset);
  if (!asset) return std::nullopt;
  std::filesystem::path file = services_.library->fileOf(*asset);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

// A file of the picture for another application: the saved one, which
// stays when this screen closes and empties its temporary folder; else a
// copy without metadata in that folder.
std::optional<std::filesystem::path> FilterEditViewController::fileToHandOn() {
  if (auto file = savedFile()) return file;
  const std::filesystem::path path = saveFilePath();
  if (!rewrite(path, dataFromImage(editImage, nullptr, "public.jpeg"))) return std::nullopt;
  return path;
}

}  // namespace vortana
