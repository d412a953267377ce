#include "ui/camera/ViewfinderController.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/DateStamp.h"
#include "engine/Grain.h"
#include "looks/UserLooks.h"
#include "platform/foundation/ManualClock.h"
#include "screens/ScreenTestSupport.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

// The camera view's controller fed synthetic frames (no camera, no QML),
// its rendered frames coming back on a clock the test runs.
class Viewfinder : public ::testing::Test {
 protected:
  std::unique_ptr<ViewfinderController> make() {
    ViewfinderServices services;
    services.animator = &clock;
    services.resources = resourceFolder();
    services.defaults = &defaults;
    services.camera = false;
    services.dustRandom = [this] { return fixedDust ? 3u : ++dustDraws; };
    services.userLooks = userLooks;
    services.frameShot = [this](Image frame, LookChoice look) { shots.push_back({std::move(frame), look}); };
    return std::make_unique<ViewfinderController>(std::move(services));
  }

  // Submits a frame and runs the clock until the controller shows it.
  void show(ViewfinderController& finder, Image frame) {
    const std::uint64_t before = finder.shownFrame();
    finder.submitFrame(std::move(frame));
    ASSERT_TRUE(test::runUntil(clock, [&] { return finder.shownFrame() > before; }));
  }

  struct Shot {
    Image frame;
    LookChoice look;
  };
  test::TempDir temp;
  ManualClock clock;
  UserDefaults defaults{temp / "defaults"};
  std::uint32_t dustDraws = 0;
  bool fixedDust = false;
  std::filesystem::path userLooks;
  std::vector<Shot> shots;
};

TEST_F(Viewfinder, ShowsTheChosenLookOnEachFrameAndTheShotCarriesIt) {
  auto finder = make();
  finder->submitFrame(test::gradient(320, 180));  // not started: nothing
  EXPECT_EQ(finder->counts().posted, 0u);
  finder->start();
  EXPECT_FALSE(finder->live());
  const Image frame = test::gradient(320, 180);
  show(*finder, frame.copy());
  EXPECT_TRUE(finder->live());
  EXPECT_EQ(finder->look(), 0);

  // What shows is the viewfinder chain's picture for that frame and choice:
  // today's stamp on, the look's dust drawn once.
  const ViewfinderSettings settings = finder->shownSettings();
  EXPECT_EQ(settings.dateText,
            getDateString(std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now())));
  EXPECT_FALSE(settings.dateStampOff);
  EXPECT_EQ(settings.dustRandom, 1u);
  ViewfinderRenderer renderer(std::make_shared<const LookResources>(loadLookResources(resourceFolder())));
  EXPECT_EQ(test::maxDifference(finder->shownImage(), renderer.render(frame.copy(), settings)), 0);

  finder->selectLook(3);
  finder->setIntensity(40);
  show(*finder, frame.copy());
  EXPECT_EQ(finder->shownSettings().look, 3);
  EXPECT_DOUBLE_EQ(finder->shownSettings().intensity, 0.4);
  EXPECT_EQ(test::maxDifference(finder->shownImage(), renderer.render(frame.copy(), finder->shownSettings())), 0);
  // Back and forth between looks: each keeps the dust it drew first.
  finder->selectLook(0);
  finder->selectLook(3);
  EXPECT_EQ(dustDraws, 2u);
  EXPECT_EQ(finder->settings().dustRandom, 2u);

  // The shot: the frame as it came, with the look, intensity and dust shown.
  finder->shoot();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(test::maxDifference(shots[0].frame, frame), 0);
  EXPECT_EQ(shots[0].look.look, 3);
  EXPECT_EQ(shots[0].look.intensity, 40);
  EXPECT_EQ(shots[0].look.dustRandom, 2u);

  // Stopped: no more frames, no shot.
  finder->stop();
  EXPECT_FALSE(finder->live());
  finder->shoot();
  EXPECT_EQ(shots.size(), 1u);
}

TEST_F(Viewfinder, IntensityZeroShowsTheFrameAndTheStampFollowsTheSetting) {
  ASSERT_TRUE(defaults.setBool("dateStamp", true).ok());  // the stamp switched off
  auto finder = make();
  finder->start();
  finder->setIntensity(0);
  const Image frame = test::gradient(200, 120);
  show(*finder, frame.copy());
  EXPECT_TRUE(finder->shownSettings().dateStampOff);
  // The frame with the grain's average tone, nothing of the look.
  const auto tone = grainMeanTone(0.3);
  int wrong = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      for (int c = 0; c < 3; ++c) wrong += finder->shownImage().row(y)[4 * x + c] != tone[frame.row(y)[4 * x + c]];
  EXPECT_EQ(wrong, 0);
}

TEST_F(Viewfinder, AFrameLargerThanTheViewIsShownAtTheViewsSize) {
  auto finder = make();
  finder->start();
  finder->setViewPixels(640, 640);
  show(*finder, test::gradient(1280, 720));
  EXPECT_EQ(finder->shownImage().width(), 640);
  EXPECT_EQ(finder->shownImage().height(), 360);
  // Nothing shown yet when the shutter is pressed before a frame: no shot.
  finder->stop();
  finder->start();
  finder->shoot();
  EXPECT_TRUE(shots.empty());
}

// The person's own looks follow the five, as on the edit screen's strip: a
// copy of look 1's table shows as look 1, and the shot carries its place.
TEST_F(Viewfinder, OwnLooksFollowTheFive) {
  userLooks = temp / "looks";
  test::writeBytes(temp / "slide.png", test::pngBytes(loadFilterArray(resourceFolder())[1]));
  ASSERT_TRUE(UserLookStore(userLooks).add(temp / "slide.png", "Slide copy"));
  fixedDust = true;  // the same dust for every look, so that the pictures compare
  auto finder = make();
  finder->start();
  ASSERT_EQ(finder->captions().size(), kLookCount + 1);
  EXPECT_EQ(finder->captions().back(), "Slide copy");
  const Image frame = test::gradient(160, 90);
  finder->selectLook(1);
  show(*finder, frame.copy());
  const Image lookOne = finder->shownImage().copy();
  finder->selectLook(kLookCount);
  EXPECT_EQ(finder->look(), kLookCount);
  show(*finder, frame.copy());
  EXPECT_EQ(test::maxDifference(finder->shownImage(), lookOne), 0);
  finder->shoot();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].look.look, kLookCount);

  // Past the last look: nothing changes. A look removed from the store is
  // gone at the next start, and the viewfinder falls back to the first.
  finder->selectLook(kLookCount + 1);
  EXPECT_EQ(finder->look(), kLookCount);
  finder->stop();
  ASSERT_TRUE(UserLookStore(userLooks).remove("Slide copy").ok());
  finder->start();
  EXPECT_EQ(finder->captions().size(), kLookCount);
  EXPECT_EQ(finder->look(), 0);
}

}  // namespace
}  // namespace vortana
