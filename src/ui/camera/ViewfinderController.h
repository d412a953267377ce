// The camera view: the camera's picture with the chosen look live on it, the
// looks to choose from, an intensity, and the shutter.
//
// Frames come into a video sink (from the camera, or from a video file that
// stands in for it), go through the viewfinder pipeline on its own thread
// (the latest frame winning) and the finished pictures go out to the view's
// view (ViewfinderView) on the main thread. The shot is the camera's own still (or,
// from a video file, the untouched frame on screen), handed on with the look
// and intensity it was taken with; the main screen takes it from there.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVideoFrame>
#include <QVideoSink>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/Viewfinder.h"
#include "platform/foundation/Animator.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/main/ViewController.h"

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaPlayer;

namespace vortana {

struct ViewfinderServices {
  Animator* animator = nullptr;  // the main queue: rendered frames come back on it
  std::filesystem::path resources;
  UserDefaults* defaults = nullptr;           // "dateStamp" (YES: no stamp)
  LocalizedStrings strings;                   // the looks' captions
  std::filesystem::path userLooks;            // the person's own looks (empty: none)
  std::function<std::uint32_t()> dustRandom;  // none: the operating system's random source
  // Where the camera writes its still.
  std::filesystem::path shotFile;
  // The shot, with the look it was taken with: a video file's frame as it
  // is, or the camera's still as the file it wrote.
  std::function<void(Image frame, LookChoice look)> frameShot;
  std::function<void(const QString& file, LookChoice look)> fileShot;
  // The camera (or the video file) cannot give pictures, or a capture
  // failed: the capture view goes, as if cancelled.
  std::function<void()> failed;
  // Without a camera file, start opens the device's camera; false: frames
  // come only from submitFrame (tests).
  bool camera = true;
};

class ViewfinderController : public QObject {
  Q_OBJECT
  // The five looks' captions, then the person's own looks' names.
  Q_PROPERTY(QStringList captions READ captions NOTIFY viewChanged)
  Q_PROPERTY(int look READ look NOTIFY viewChanged)
  Q_PROPERTY(int intensity READ intensity NOTIFY viewChanged)
  Q_PROPERTY(bool live READ live NOTIFY viewChanged)
  Q_PROPERTY(double framesPerSecond READ framesPerSecond NOTIFY viewChanged)

 public:
  explicit ViewfinderController(ViewfinderServices services, QObject* parent = nullptr);
  ~ViewfinderController() override;

  // A video file played in a loop in place of the camera (set before start).
  void setCameraFile(const QString& file) { cameraFile_ = file; }
  QString cameraFile() const { return cameraFile_; }

  // The camera (or its file) on and off; frames flow in between.
  Q_INVOKABLE void start();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void selectLook(int look);
  Q_INVOKABLE void setIntensity(int percent);
  // The largest picture the view shows, in pixels.
  Q_INVOKABLE void setViewPixels(int width, int height);
  Q_INVOKABLE void shoot();

  // Frames in: the source's, or a test's.
  QVideoSink* input() { return &input_; }
  void frameArrived(const QVideoFrame& frame);
  void submitFrame(Image frame);

  // What shows.
  QStringList captions() const;
  int look() const { return settings_.look; }
  int intensity() const { return intensity_; }
  bool live() const { return live_; }
  double framesPerSecond() const { return framesPerSecond_; }
  // The picture last shown and its frame's number (counted from 1 per start).
  const Image& shownImage() const { return shownImage_; }
  std::uint64_t shownFrame() const { return shownFrame_; }
  // What the picture shown was rendered with.
  const ViewfinderSettings& shownSettings() const { return shownSettings_; }
  ViewfinderSettings settings() const { return settings_; }
  ViewfinderPipeline::Counts counts() const;
  // The look and intensity a shot now would carry.
  LookChoice choice() const;

 signals:
  void viewChanged();
  // A rendered frame is ready to show (shownImage).
  void frameShown();

 private:
  struct Shown;
  void post(std::function<Image()> load);
  void showLatest();
  void pushSettings();
  void fail();

  ViewfinderServices services_;
  QString cameraFile_;
  QVideoSink input_;
  ViewfinderSettings settings_;
  int intensity_ = 100;
  std::map<int, std::uint32_t> dustOfLook_;
  // The person's own looks, listed at each start; a table read when its
  // look is first chosen.
  struct OwnLook {
    QString name;
    std::filesystem::path file;
    std::shared_ptr<const ColorCube> table;
  };
  std::vector<OwnLook> ownLooks_;
  bool running_ = false;
  bool live_ = false;
  std::uint64_t posted_ = 0;
  QVideoFrame latestFrame_;  // the newest frame in, untouched (a file's shot)
  Image latestImage_;        // or a test's
  Image shownImage_;
  std::uint64_t shownFrame_ = 0;
  ViewfinderSettings shownSettings_;
  std::deque<std::chrono::steady_clock::time_point> shownTimes_;
  double framesPerSecond_ = 0;
  std::chrono::steady_clock::time_point lastRateChange_{};

  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QImageCapture> capture_;
  std::unique_ptr<QMediaCaptureSession> session_;

  // The rendered frame waiting for the main thread: the latest one wins here
  // too, and at most one hand-over is queued.
  std::mutex shownMutex_;
  std::unique_ptr<Shown> waiting_;
  bool handOverQueued_ = false;
  Lifetime lifetime_;
  std::unique_ptr<ViewfinderPipeline> pipeline_;  // last: stopped first
};

}  // namespace vortana
