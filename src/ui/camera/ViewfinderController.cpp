/*
 * Runs the camera view: frames from a video sink (camera or looping video file) or from
 * submitFrame are numbered and posted to a ViewfinderPipeline, and its rendered output comes back
 * to the main thread through showLatest. Frames in formats with a known byte layout are read in
 * place on the pipeline's thread, while the rest go through Qt's conversion on the main thread
 * first. start must run before frames are posted, since it creates the pipeline, opens the source
 * and relists the person's own looks. The look choices, intensity and view size are kept in
 * settings_ and pushed to the pipeline after each change.
 */
#include "ui/camera/ViewfinderController.h"

#include <QCamera>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrameFormat>

#include <algorithm>
#include <cstring>

#include "engine/DateStamp.h"
#include "looks/UserLooks.h"
#include "platform/image/FramePixels.h"

namespace vortana {
namespace {

// How a frame's pixel format reads, where the frame can be read in place;
// nothing for the formats left to Qt's own conversion.
std::optional<FramePixels> layoutOf(const QVideoFrameFormat& format) {
  // Size, scan direction, matrix (BT709, otherwise BT601) and range are filled in before the
  // format is checked, so each returned layout carries them.
  FramePixels f;
  f.width = format.frameWidth();
  f.height = format.frameHeight();
  f.bottomUp = format.scanLineDirection() == QVideoFrameFormat::BottomToTop;
  f.matrix = format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709 ? YuvMatrix::BT709 : YuvMatrix::BT601;
  f.fullRange = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
  // Byte offsets of R, G, B in memory, as the formats name them.
  switch (format.pixelFormat()) {
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
      f.order = {0, 1, 2};
      return f;
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
      f.order = {2, 1, 0};
      return f;
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
      f.order = {1, 2, 3};
      return f;
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
      f.order = {3, 2, 1};
      return f;
    case QVideoFrameFormat::Format_YUV420P:
      f.layout = FrameLayout::I420;
      return f;
    case QVideoFrameFormat::Format_YV12:
      f.layout = FrameLayout::YV12;
      return f;
    case QVideoFrameFormat::Format_NV12:
      f.layout = FrameLayout::NV12;
      return f;
    case QVideoFrameFormat::Format_NV21:
      f.layout = FrameLayout::NV21;
      return f;
    case QVideoFrameFormat::Format_YUYV:
      f.layout = FrameLayout::YUYV;
      return f;
    case QVideoFrameFormat::Format_UYVY:
      f.layout = FrameLayout::UYVY;
      return f;
    default:
      return std::nullopt;
  }
}

// The frame's pixels as an opaque Image, read in place (any thread).
Image readFrame(QVideoFrame frame, FramePixels layout) {
  // A frame that cannot be mapped yields an empty Image, which showLatest and shoot both skip.
  if (!frame.map(QVideoFrame::ReadOnly)) return {};
  // At most three planes are passed on, the most any layout listed in layoutOf uses.
  for (int p = 0; p < std::min(frame.planeCount(), 3); ++p) {
    layout.planes[static_cast<std::size_t>(p)] = frame.bits(p);
    layout.strides[static_cast<std::size_t>(p)] = frame.bytesPerLine(p);
  }
  Image image = imageFromFrame(layout);
  // Unmapped only after imageFromFrame returns, so the plane pointers stay valid while it reads
  // them.
  frame.unmap();
  return image;
}

// Any frame through Qt's conversion (main thread only: it may use the GPU).
Image convertFrame(const QVideoFrame& frame) {
  const QImage converted = frame.toImage().convertToFormat(QImage::Format_RGBX8888);
  if (converted.isNull()) return {};
  Image image(converted.width(), converted.height());
  // Copied row by row because the QImage's line length and the Image's stride need not match.
  for (int y = 0; y < converted.height(); ++y) std::memcpy(image.row(y), converted.constScanLine(y), image.stride());
  return image;
}

}  // namespace

// A finished picture on its way to the main thread.
struct ViewfinderController::Shown {
  std::uint64_t number = 0;
  Image image;
  ViewfinderSettings settings;
};

// Every frame the sink receives goes to frameArrived, whichever source feeds it.
ViewfinderController::ViewfinderController(ViewfinderServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  connect(&input_, &QVideoSink::videoFrameChanged, this, &ViewfinderController::frameArrived);
}

ViewfinderController::~ViewfinderController() {
  // The pipeline is destroyed before the lifetime ends, so its output callback cannot queue a
  // hand-over once the lifetime guard is gone.
  pipeline_.reset();  // its thread ends before anything it hands over to goes
  lifetime_.end();
}

QStringList ViewfinderController::captions() const {
  QStringList names;
  for (int k = 1; k <= kLookCount; ++k)
    names << QString::fromStdString(services_.strings.text(("LookName" + std::to_string(k)).c_str()));
  for (const OwnLook& own : ownLooks_) names << own.name;
  return names;
}

ViewfinderPipeline::Counts ViewfinderController::counts() const {
  // Before the first start there is no pipeline, and the counts read as all zero.
  return pipeline_ ? pipeline_->counts() : ViewfinderPipeline::Counts{};
}

LookChoice ViewfinderController::choice() const {
  LookChoice choice;
  choice.look = settings_.look;
  choice.intensity = intensity_;
  choice.dustRandom = settings_.dustRandom;
  return choice;
}

// ---------------------------------------------------------------- the source

void ViewfinderController::start() {
  // A second start while running does nothing, so counters and looks are reset only on a fresh
  // start.
  if (running_) return;
  running_ = true;
  posted_ = 0;
  shownFrame_ = 0;
  shownTimes_.clear();
  framesPerSecond_ = 0;
  latestFrame_ = QVideoFrame();
  latestImage_ = Image();
  // Today's date on the stamp, as the shot will carry it.
  settings_.dateText = getDateString(std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()));
  // The key being set turns the stamp off; with no defaults the stamp stays on.
  settings_.dateStampOff = services_.defaults != nullptr && services_.defaults->boolForKey("dateStamp");
  // The own looks as the store has them now, in the edit screen's order.
  ownLooks_.clear();
  if (!services_.userLooks.empty()) {
    if (auto listed = UserLookStore(services_.userLooks).list()) {
      for (UserLook& own : *listed) ownLooks_.push_back({QString::fromStdString(own.name), std::move(own.file), {}});
    }
  }
  // A saved own-look index past the freshly listed looks falls back to the first look.
  if (settings_.look >= kLookCount + static_cast<int>(ownLooks_.size())) settings_.look = 0;
  // Cleared so selectLook reloads the table for the current list rather than keeping one from
  // before.
  settings_.ownTable.reset();
  selectLook(settings_.look);  // its dust, drawn once
  if (!pipeline_) {
    const std::filesystem::path folder = services_.resources;
    // Created once and kept across stop and start; only the source objects are rebuilt.
    pipeline_ = std::make_unique<ViewfinderPipeline>(
        [folder] { return std::make_shared<const LookResources>(loadLookResources(folder)); },
        [this](ViewfinderPipeline::Output out) {
          auto shown = std::make_unique<Shown>();
          shown->number = out.number;
          shown->image = std::move(out.image);
          shown->settings = std::move(out.settings);
          // Runs on the pipeline's thread: only the newest output is kept, and the flag queues one
          // showLatest however many outputs arrive before it runs.
          const std::lock_guard lock(shownMutex_);
          waiting_ = std::move(shown);
          if (handOverQueued_) return;
          handOverQueued_ = true;
          services_.animator->after(0, lifetime_.guard([this] { showLatest(); }));
        });
  }
  // Sent after the pipeline exists, so it always has the current settings before the first frame.
  pushSettings();

  // A camera file takes precedence over the device camera.
  if (!cameraFile_.isEmpty()) {
    player_ = std::make_unique<QMediaPlayer>();
    player_->setVideoOutput(&input_);
    player_->setLoops(QMediaPlayer::Infinite);
    connect(player_.get(), &QMediaPlayer::errorOccurred, this, [this] { fail(); });
    player_->setSource(QUrl::fromLocalFile(cameraFile_));
    player_->play();
    return;
  }
  // With camera off and no file, frames come only through submitFrame.
  if (!services_.camera) return;
  session_ = std::make_unique<QMediaCaptureSession>();
  camera_ = std::make_unique<QCamera>();
  capture_ = std::make_unique<QImageCapture>();
  session_->setCamera(camera_.get());
  session_->setImageCapture(capture_.get());
  session_->setVideoSink(&input_);
  connect(capture_.get(), &QImageCapture::imageSaved, this, [this](int, const QString& file) {
    if (services_.fileShot) services_.fileShot(file, choice());
  });
  connect(capture_.get(), &QImageCapture::errorOccurred, this, [this] { fail(); });
  connect(camera_.get(), &QCamera::errorOccurred, this, [this] { fail(); });
  camera_->start();
}

void ViewfinderController::stop() {
  if (!running_) return;
  running_ = false;
  if (player_) player_->stop();
  if (camera_) camera_->stop();
  // The session goes before the capture and camera it was given.
  player_.reset();
  session_.reset();
  capture_.reset();
  camera_.reset();
  latestFrame_ = QVideoFrame();
  latestImage_ = Image();
  // viewChanged is emitted only when the view was live, so a stop without frames stays silent.
  if (live_) {
    live_ = false;
    emit viewChanged();
  }
}

void ViewfinderController::frameArrived(const QVideoFrame& frame) {
  if (!running_ || !frame.isValid()) return;
  // Kept so that, with a video file, shoot can read this exact frame.
  latestFrame_ = frame;
  if (const auto layout = layoutOf(frame.surfaceFormat())) {
    post([frame, layout = *layout] { return readFrame(frame, layout); });
    return;
  }
  // Converted here on the main thread; the shared pointer lets the copyable std::function hold the
  // image, which is moved out once when the pipeline loads it.
  auto image = std::make_shared<Image>(convertFrame(frame));
  post([image] { return std::move(*image); });
}

void ViewfinderController::submitFrame(Image frame) {
  if (!running_) return;
  // Clearing the frame makes shoot use latestImage_, the copy made just below.
  latestFrame_ = QVideoFrame();
  latestImage_ = frame.copy();
  auto image = std::make_shared<Image>(std::move(frame));
  post([image] { return std::move(*image); });
}

// posted_ is reset in each start, so the first frame posted after it is number 1.
void ViewfinderController::post(std::function<Image()> load) { pipeline_->post(++posted_, std::move(load)); }

void ViewfinderController::showLatest() {
  std::unique_ptr<Shown> shown;
  {
    const std::lock_guard lock(shownMutex_);
    shown = std::move(waiting_);
    // Cleared under the lock so the next output queues a fresh hand-over.
    handOverQueued_ = false;
  }
  // Outputs arriving after stop, or empty because a frame failed to read, are dropped.
  if (!shown || !running_ || shown->image.empty()) return;
  shownImage_ = std::move(shown->image);
  shownFrame_ = shown->number;
  shownSettings_ = std::move(shown->settings);
  // The rate over the last second or so, said at most twice a second.
  const auto now = std::chrono::steady_clock::now();
  shownTimes_.push_back(now);
  while (shownTimes_.size() > 2 && now - shownTimes_.front() > std::chrono::seconds(1)) shownTimes_.pop_front();
  bool changed = !live_;
  live_ = true;
  // lastRateChange_ starts at the clock's epoch, so the first pair of frames updates the rate at
  // once.
  if (shownTimes_.size() >= 2 && now - lastRateChange_ > std::chrono::milliseconds(500)) {
    const double seconds = std::chrono::duration<double>(shownTimes_.back() - shownTimes_.front()).count();
    if (seconds > 0) framesPerSecond_ = static_cast<double>(shownTimes_.size() - 1) / seconds;
    lastRateChange_ = now;
    changed = true;
  }
  emit frameShown();
  if (changed) emit viewChanged();
}

void ViewfinderController::fail() {
  // After the source's own signal has returned: closing the view stops it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // running_ is checked when the queued call runs, so a failure reported after stop is
        // ignored.
        if (running_ && services_.failed) services_.failed();
      },
      Qt::QueuedConnection);
}

// ---------------------------------------------------------------- choices

void ViewfinderController::pushSettings() {
  if (pipeline_) pipeline_->setSettings(settings_);
}

void ViewfinderController::selectLook(int look) {
  // Indexes past the built-in and own looks are ignored, leaving the current look.
  if (look < 0 || look >= kLookCount + static_cast<int>(ownLooks_.size())) return;
  std::shared_ptr<const ColorCube> ownTable;
  if (look >= kLookCount) {
    OwnLook& own = ownLooks_[static_cast<std::size_t>(look - kLookCount)];
    // An own look's table is read on first choice and cached until the next start relists the
    // looks.
    if (!own.table) {
      auto table = UserLookStore(services_.userLooks).table(UserLook{own.name.toStdString(), own.file});
      if (!table) return;  // damaged since it was listed: the look shown stays
      own.table = std::make_shared<const ColorCube>(std::move(*table));
    }
    ownTable = own.table;
  }
  // A look's dust is drawn once and kept while the app runs, so that it
  // does not flicker from frame to frame; the shot carries it on.
  auto dust = dustOfLook_.find(look);
  // Keyed by look index and never cleared, so the same look keeps its dust across stops and
  // starts.
  if (dust == dustOfLook_.end())
    dust = dustOfLook_.emplace(look, services_.dustRandom ? services_.dustRandom() : drawDustRandom()).first;
  settings_.look = look;
  settings_.ownTable = std::move(ownTable);
  settings_.dustRandom = dust->second;
  pushSettings();
  emit viewChanged();
}

void ViewfinderController::setIntensity(int percent) {
  // Clamped: 150 becomes 100 and the pipeline gets 1.0; 37 gives 0.37.
  intensity_ = std::clamp(percent, 0, 100);
  settings_.intensity = intensity_ / 100.0;
  pushSettings();
  emit viewChanged();
}

void ViewfinderController::setViewPixels(int width, int height) {
  // Zero or negative sizes leave the previous maximum in force.
  if (width <= 0 || height <= 0) return;
  settings_.maxWidth = width;
  settings_.maxHeight = height;
  pushSettings();
}

void ViewfinderController::shoot() {
  if (!running_) return;
  if (capture_) {
    // A camera that is not ready counts as a failure and closes the view rather than waiting.
    if (capture_->isReadyForCapture()) {
      capture_->captureToFile(QString::fromStdString(services_.shotFile.string()));
    } else {
      fail();
    }
    return;
  }
  // A file stands in for the camera: the shot is the newest frame as it came.
  Image frame;
  if (latestFrame_.isValid()) {
    const auto layout = layoutOf(latestFrame_.surfaceFormat());
    // Read on the main thread here, with in-place reading where the format allows and Qt's
    // conversion otherwise, untouched by the look.
    frame = layout ? readFrame(latestFrame_, *layout) : convertFrame(latestFrame_);
  } else {
    frame = latestImage_.copy();
  }
  if (frame.empty()) return;  // nothing came yet: the shutter waits for a picture
  if (services_.frameShot) services_.frameShot(std::move(frame), choice());
}

}  // namespace vortana
