#include "ui/platform/ProgressHUD.h"

#include <gtest/gtest.h>

#include "platform/foundation/ManualClock.h"

namespace vortana {
namespace {

TEST(ProgressHUD, HideWaitsForTheMinimumShowTimeAndAShowCancelsAWaitingHide) {
  ManualClock clock;
  ProgressHUD hud(clock, "screen");
  hud.setMinShowTime(1.0);
  hud.showAnimated(true);
  EXPECT_TRUE(hud.shown());
  EXPECT_EQ(hud.alpha()->number(), 1.0);

  clock.advance(0.3);
  hud.hideAnimated(true);  // 0.7 s early: carried out at 1.0 s
  clock.advance(0.69);
  EXPECT_EQ(hud.alpha()->number(), 1.0);
  clock.advance(0.02);
  EXPECT_EQ(hud.alpha()->number(), 0.0);  // fading out…
  EXPECT_TRUE(hud.shown());               // …and still taking touches
  clock.advance(0.3);
  EXPECT_FALSE(hud.shown());

  // A hide waiting for its time is dropped when the overlay is shown again.
  hud.showAnimated(false);
  clock.advance(0.5);
  hud.hideAnimated(false);
  clock.advance(0.2);
  hud.showAnimated(false);
  clock.advance(2.0);
  EXPECT_TRUE(hud.shown());
  EXPECT_EQ(hud.alpha()->number(), 1.0);
}

TEST(ProgressHUD, HideWithoutMinimumIsImmediateWhenNotAnimated) {
  ManualClock clock;
  ProgressHUD hud(clock, "screen");
  hud.showAnimated(false);
  hud.hideAnimated(false);
  EXPECT_FALSE(hud.shown());
  EXPECT_EQ(hud.alpha()->number(), 0.0);
}

}  // namespace
}  // namespace vortana
