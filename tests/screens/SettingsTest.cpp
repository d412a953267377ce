#include "settings/SettingsViewController.h"

#include <gtest/gtest.h>

#include "screens/ScreenTestSupport.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

class Settings : public ::testing::Test {
 protected:
  std::unique_ptr<SettingsViewController> make() {
    SettingsServices services;
    services.defaults = &defaults;
    services.desktop = &desktop;
    services.deployment.instagramAccount = "vortana.app";
    services.deployment.instagramWeb = "https://www.instagram.com/vortana.app/";
    services.deployment.storeHost = "apps.apple.com";
    services.deployment.appStoreIdentifier = "42";
    services.deployment.otherApplications[1] = {"OtherApp2", "77"};
    auto screen = std::make_unique<SettingsViewController>(std::move(services));
    screen->viewDidLoad();
    return screen;
  }
  test::TempDir dir;
  UserDefaults defaults{dir / "defaults"};
  test::FakeDesktop desktop;
};

TEST_F(Settings, SwitchesStoreTheirInverseAndReadBackAfterARestart) {
  auto screen = make();
  EXPECT_TRUE(screen->switchCap());  // a fresh store: both features on
  EXPECT_TRUE(screen->switchDate());
  EXPECT_FALSE(defaults.hasKey("saveCapture"));

  screen->changeCaptured(false);
  EXPECT_TRUE(UserDefaults(dir / "defaults").boolForKey("saveCapture"));  // written at once
  screen->dateStamp(false);
  screen->dateStamp(true);
  UserDefaults reread(dir / "defaults");
  EXPECT_TRUE(reread.hasKey("dateStamp"));  // off and on again: NO stored, not absent
  EXPECT_FALSE(reread.boolForKey("dateStamp"));

  defaults.reload();
  auto again = make();
  EXPECT_FALSE(again->switchCap());
  EXPECT_TRUE(again->switchDate());
}

TEST_F(Settings, LinkRowsOpenTheirTargets) {
  auto screen = make();
  bool feedback = false;
  QString sheet;
  QObject::connect(screen.get(), &SettingsViewController::feedbackRequested, [&] { feedback = true; });
  QObject::connect(screen.get(), &SettingsViewController::storeSheetRequested, [&](const QString& id) { sheet = id; });

  screen->didSelectRow(0, 0);  // a switch row: only deselected
  screen->didSelectRow(1, 7);  // outside the table
  screen->didSelectRow(2, 5);
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_TRUE(sheet.isEmpty());

  screen->didSelectRow(1, 0);  // no Instagram application: the web profile
  desktop.schemes = {"instagram", "itms-apps"};
  screen->didSelectRow(1, 0);
  screen->didSelectRow(1, 1);
  ASSERT_EQ(desktop.opened.size(), 3u);
  EXPECT_EQ(desktop.opened[0], "https://www.instagram.com/vortana.app/");
  EXPECT_EQ(desktop.opened[1], "instagram://user?username=vortana.app");
  EXPECT_EQ(desktop.opened[2], "itms-apps://apps.apple.com/app/id42?mt=8");
  desktop.schemes.clear();
  screen->didSelectRow(1, 1);
  EXPECT_EQ(desktop.opened.back(), "https://apps.apple.com/app/id42?mt=8");

  screen->didSelectRow(1, 2);
  EXPECT_TRUE(feedback);
  screen->didSelectRow(2, 0);  // no identifier deployed: nothing
  EXPECT_TRUE(sheet.isEmpty());
  screen->didSelectRow(2, 1);
  EXPECT_EQ(sheet, "77");
}

TEST(Deployment, ReadsTheFileAndToleratesGaps) {
  test::TempDir dir;
  test::writeBytes(dir / "d.json", {});
  EXPECT_TRUE(Deployment::load(dir / "d.json").storeHost.empty());
  const std::string text = R"({"storeHost": "apps.apple.com", "otherApplications": [{"nameKey": "A", "identifier": "1"}, 5]})";
  test::writeBytes(dir / "d.json", std::vector<std::uint8_t>(text.begin(), text.end()));
  const Deployment d = Deployment::load(dir / "d.json");
  EXPECT_EQ(d.storeHost, "apps.apple.com");
  EXPECT_EQ(d.otherApplications[0].identifier, "1");
  EXPECT_TRUE(d.otherApplications[1].identifier.empty());
  EXPECT_TRUE(d.instagramAccount.empty());
}

}  // namespace
}  // namespace vortana
