// The camera view's controller fed by a video file in place of the camera,
// through Qt Multimedia's player and the real event loop (no QML): frames
// decoded, the look rendered on them, and the shot taken from the file.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/EditSetup.h"
#include "ui/camera/ViewfinderController.h"
#include "ui/platform/QtAnimator.h"

namespace vortana {
namespace {

// Runs the event loop until `done` holds; a guard against a hang (60 s),
// not a measure of speed.
bool spinUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// Mean |R − G| + |G − B| per pixel: how far from grey a picture is.
double colourfulness(const Image& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const std::uint8_t* px = image.row(y) + 4 * x;
      sum += std::abs(px[0] - px[1]) + std::abs(px[1] - px[2]);
    }
  return sum / (static_cast<double>(image.width()) * image.height());
}

TEST(ViewfinderVideo, AVideoFileStandsInForTheCamera) {
  QtAnimator animator;
  struct Shot {
    Image frame;
    LookChoice look;
  };
  std::vector<Shot> shots;
  ViewfinderServices services;
  services.animator = &animator;
  services.resources = resourceFolder();
  services.frameShot = [&](Image frame, LookChoice look) { shots.push_back({std::move(frame), look}); };
  ViewfinderController finder(std::move(services));
  finder.setCameraFile(QStringLiteral(VORTANA_TEST_DATA "/camera.webm"));
  finder.selectLook(2);  // the black-and-white look, easy to tell from the frames
  finder.start();
  ASSERT_TRUE(spinUntil([&] { return finder.shownFrame() >= 3; })) << "no frames from the video";
  EXPECT_TRUE(finder.live());
  EXPECT_EQ(finder.shownImage().width(), 1280);
  EXPECT_EQ(finder.shownImage().height(), 720);
  EXPECT_EQ(finder.shownSettings().look, 2);
  EXPECT_LT(colourfulness(finder.shownImage()), 6.0);  // measured 2.5 to 3.2 (the stamp is amber)

  // The shot: the frame as the video gave it, in colour, with the look.
  finder.shoot();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].frame.width(), 1280);
  EXPECT_EQ(shots[0].frame.height(), 720);
  EXPECT_GT(colourfulness(shots[0].frame), 20.0);  // measured 45
  EXPECT_EQ(shots[0].look.look, 2);

  // Another look shows on the next frames; the video loops on.
  finder.selectLook(4);
  const std::uint64_t before = finder.shownFrame();
  ASSERT_TRUE(spinUntil([&] { return finder.shownFrame() > before + 2 && finder.shownSettings().look == 4; }));
  EXPECT_GT(colourfulness(finder.shownImage()), 10.0);  // measured 18
  finder.stop();
  EXPECT_FALSE(finder.live());
}

// A file that is no video: the view is told to go, and nothing shows.
TEST(ViewfinderVideo, AFileThatIsNoVideoClosesTheView) {
  QtAnimator animator;
  int failures = 0;
  ViewfinderServices services;
  services.animator = &animator;
  services.resources = resourceFolder();
  services.failed = [&] { ++failures; };
  ViewfinderController finder(std::move(services));
  finder.setCameraFile(QStringLiteral(VORTANA_TEST_DATA "/README.md"));
  finder.start();
  ASSERT_TRUE(spinUntil([&] { return failures > 0; }));
  EXPECT_FALSE(finder.live());
  finder.stop();
}

}  // namespace
}  // namespace vortana

int main(int argc, char** argv) {
  // No window is shown: the offscreen platform unless one was chosen.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
