/*
 * Tests for the settings screen. A fixture builds a `SettingsViewController` over a `UserDefaults`
 * file in a temporary directory, a `FakeDesktop`, an inline worker on a `ManualClock`, and a
 * request function that returns whatever `answer` holds. Each test then drives rows through
 * `didSelectRow(section, row)`. It checks what the desktop was asked to open or mail, what was
 * written to the store, and what the store sheet and alert show. The free helpers
 * `storePageOnTheWeb`, `machineName`, `deviceIdentifier` and `Deployment::load` are checked on
 * their own.
 */
#include "ui/settings/SettingsViewController.h"

#include <gtest/gtest.h>

#include "screens/ScreenTestSupport.h"
#include "ui/settings/FeedbackMail.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

class Settings : public ::testing::Test {
 protected:
  // Each call builds a new screen from the same store and fakes, and calls `viewDidLoad` before
  // returning. Calling it again after a reload stands in for a restart of the app.
  std::unique_ptr<SettingsViewController> make() {
    SettingsServices services;
    services.defaults = &defaults;
    services.desktop = &desktop;
    services.deployment.instagramAccount = "vortana.app";
    services.deployment.instagramWeb = "https://www.instagram.com/vortana.app/";
    services.deployment.storeHost = "apps.apple.com";
    services.deployment.lookupHost = "lookup.example";
    services.storeCountry = "DE";
    services.deployment.appStoreIdentifier = "42";
    // Only slot 1 is filled and slot 0 stays empty, so row (2,0) does nothing and row (2,1) looks
    // up identifier 77.
    services.deployment.otherApplications[1] = {"OtherApp2", "77"};
    services.deployment.feedbackAddress = "hello@example.org";
    services.device = defaultDeviceProfile();
    services.device.modelIdentifier = "iPhone9,3";
    services.device.systemVersion = "10.3.3";
    services.shortVersion = "1.2.0";
    services.worker = &worker;
    // The lambda records the URL and returns `answer` as it is when the request runs. A test can
    // therefore change `answer` between selections, and each later lookup gets the new outcome.
    services.request = [this](const std::string& url, double timeout) {
      requested.push_back(url);
      EXPECT_EQ(timeout, 60);
      return answer;
    };
    auto screen = std::make_unique<SettingsViewController>(std::move(services));
    screen->viewDidLoad();
    return screen;
  }
  // Members are built in declaration order, so `dir` must come before `defaults`, which opens a
  // file inside it, and `clock` must come before `worker`.
  test::TempDir dir;
  UserDefaults defaults{dir / "defaults"};
  test::FakeDesktop desktop;
  ManualClock clock;
  InlineWorkRunner worker{clock};
  HttpOutcome answer;
  std::vector<std::string> requested;
};

TEST_F(Settings, SwitchesStoreTheirInverseAndReadBackAfterARestart) {
  auto screen = make();
  EXPECT_TRUE(screen->switchCap());  // a fresh store: both features on
  EXPECT_TRUE(screen->switchDate());
  EXPECT_FALSE(defaults.hasKey("saveCapture"));

  // The store keeps the inverse of each switch: turning capture off writes `saveCapture` = true,
  // and turning the date stamp back on leaves `dateStamp` stored as false.
  screen->changeCaptured(false);
  // A second store opened on the same file already sees the value, so each switch change reaches
  // the disk without an explicit save.
  EXPECT_TRUE(UserDefaults(dir / "defaults").boolForKey("saveCapture"));  // written at once
  screen->dateStamp(false);
  screen->dateStamp(true);
  UserDefaults reread(dir / "defaults");
  EXPECT_TRUE(reread.hasKey("dateStamp"));  // off and on again: NO stored, not absent
  EXPECT_FALSE(reread.boolForKey("dateStamp"));

  // Rereads the file so that the second screen is built from what was actually stored.
  defaults.reload();
  auto again = make();
  EXPECT_FALSE(again->switchCap());
  EXPECT_TRUE(again->switchDate());
}

TEST_F(Settings, LinkRowsOpenTheirTargets) {
  auto screen = make();

  // The selections below are a switch row and two rows outside the table; none of them may open a
  // URL or show the sheet.
  screen->didSelectRow(0, 0);  // a switch row: only deselected
  screen->didSelectRow(1, 7);  // outside the table
  screen->didSelectRow(2, 5);
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_FALSE(screen->storeSheet()->visible());

  // With no handler for the instagram scheme the web profile opens. Once `schemes` lists it, the
  // app URL built from `instagramAccount` opens instead.
  screen->didSelectRow(1, 0);  // no Instagram application: the web profile
  desktop.schemes = {"instagram", "itms-apps"};
  screen->didSelectRow(1, 0);
  screen->didSelectRow(1, 1);
  ASSERT_EQ(desktop.opened.size(), 3u);
  EXPECT_EQ(desktop.opened[0], "https://www.instagram.com/vortana.app/");
  EXPECT_EQ(desktop.opened[1], "instagram://user?username=vortana.app");
  EXPECT_EQ(desktop.opened[2], "itms-apps://apps.apple.com/app/id42?mt=8");
  desktop.schemes.clear();
  // Without an itms-apps handler the review row falls back to the web form of the store link,
  // ending in `action=write-review`.
  screen->didSelectRow(1, 1);
  EXPECT_EQ(desktop.opened.back(), "https://apps.apple.com/app/id42?action=write-review");

  screen->didSelectRow(2, 0);  // no identifier deployed: nothing
  EXPECT_FALSE(screen->storeSheet()->visible());
  EXPECT_TRUE(requested.empty());
}

TEST_F(Settings, StoreSheetShowsAtOnceThenTheProductAndReportsAFailedLoad) {
  auto screen = make();
  StoreSheet& sheet = *screen->storeSheet();
  answer.response = HttpResponse{200, R"({"resultCount":1,"results":[{"trackName":"Quiet Darkroom",
      "sellerName":"Pelbrook","artworkUrl100":"https://img.example/100.png","artworkUrl512":"https://img.example/512.png",
      "description":"Develop at night.","formattedPrice":"Free","averageUserRating":4.5666,"userRatingCount":12345,
      "trackViewUrl":"https://apps.apple.com/de/app/quiet-darkroom/id77"}]})"};
  // Row (2,1) maps to the other application in slot 1, whose identifier is 77.
  screen->didSelectRow(2, 1);
  // Presented at once, before the product came.
  EXPECT_TRUE(sheet.visible());
  EXPECT_TRUE(sheet.loading());
  EXPECT_TRUE(screen->networkActivity());
  // Before the lookup lands, the product URL is built from `storeHost` and the identifier alone.
  EXPECT_EQ(sheet.productUrl(), "https://apps.apple.com/app/id77");
  EXPECT_EQ(sheet.name(), "OtherApp2");  // no string table: the key shows
  // Running what is due delivers the lookup. Its URL is made of the lookup host, the store country
  // and the id.
  clock.runDue();
  EXPECT_EQ(requested, std::vector<std::string>{"https://lookup.example/DE/lookup?id=77"});
  EXPECT_FALSE(sheet.loading());
  EXPECT_FALSE(screen->networkActivity());
  EXPECT_EQ(sheet.name(), "Quiet Darkroom");
  EXPECT_EQ(sheet.seller(), "Pelbrook");
  // The 512-pixel artwork is chosen over the 100-pixel one.
  EXPECT_EQ(sheet.artworkUrl(), "https://img.example/512.png");
  EXPECT_EQ(sheet.price(), "Free");
  // 4.5666 is shown rounded to 4.6, and 12345 is shown with a thousands separator as 12,345.
  EXPECT_EQ(sheet.ratingText(), "4.6 \u2605  12,345 ratings");
  EXPECT_EQ(sheet.productUrl(), "https://apps.apple.com/de/app/quiet-darkroom/id77");
  EXPECT_FALSE(screen->alert()->visible());
  screen->openProductPage();
  EXPECT_EQ(desktop.opened.back(), "https://apps.apple.com/de/app/quiet-darkroom/id77");
  screen->productViewControllerDidFinish();
  EXPECT_FALSE(sheet.visible());

  // Failures: the alert with the error's text and one "OK"; the sheet stays.
  struct Case {
    HttpOutcome outcome;
    const char* title;
  };
  // The cases cover an HTTP error status, zero results, a body that is not JSON, and a transport
  // error. Each gives its own title, an empty message and one OK action.
  const Case cases[] = {
      {{HttpResponse{404, "gone"}, std::nullopt}, "The server returned a 404 error"},
      {{HttpResponse{200, R"({"resultCount":0,"results":[]})"}, std::nullopt},
       "The application could not be found on the App Store."},
      {{HttpResponse{200, "<html>"}, std::nullopt},
       "The data couldn\u2019t be read because it isn\u2019t in the correct format."},
      {{std::nullopt, DomainError{kNetworkErrorDomain, 6, "Could not resolve host: apps.apple.com"}},
       "Could not resolve host: apps.apple.com"},
  };
  for (const Case& c : cases) {
    answer = c.outcome;
    screen->didSelectRow(2, 1);
    clock.runDue();
    EXPECT_TRUE(sheet.visible());
    EXPECT_FALSE(screen->networkActivity());
    ASSERT_TRUE(screen->alert()->visible());
    EXPECT_EQ(screen->alert()->title(), c.title);
    EXPECT_EQ(screen->alert()->message(), "");
    EXPECT_EQ(screen->alert()->actions(), QStringList{"OK"});
    // Dismissing the alert and closing the sheet lets each case start from the same state.
    screen->alert()->press(0);
    screen->productViewControllerDidFinish();
  }

  // A sheet closed before its page came: nothing more shows.
  answer = {std::nullopt, DomainError{kNetworkErrorDomain, 7, "Could not connect"}};
  screen->didSelectRow(2, 1);
  // The sheet is closed before the due work runs, so the late failure must show neither the alert
  // nor the sheet.
  screen->productViewControllerDidFinish();
  clock.runDue();
  EXPECT_FALSE(screen->alert()->visible());
  EXPECT_FALSE(sheet.visible());

  // A screen that went before the load landed is not touched.
  screen->didSelectRow(2, 1);
  // The screen is destroyed while its lookup is still queued. The following `runDue` only passes
  // if the completion leaves the freed screen alone.
  screen.reset();
  clock.runDue();
}

// Store links that carry an app id, in the review form or the plain app-page form, become the
// https app page with `action=write-review`. An itms-apps link without an id only changes scheme,
// and https links pass through unchanged.
TEST(StoreLinks, StoreAddressesBecomeTheApplicationsWebPage) {
  const std::pair<const char*, const char*> cases[] = {
      {"itms-apps://apps.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=42"
       "&pageNumber=0&sortOrdering=2&mt=8",
       "https://apps.apple.com/app/id42?action=write-review"},
      {"itms-apps://apps.apple.com/app/id42", "https://apps.apple.com/app/id42?action=write-review"},
      {"itms-apps://apps.apple.com/app/id42?mt=8", "https://apps.apple.com/app/id42?action=write-review"},
      {"itms-apps://apps.apple.com/charts", "https://apps.apple.com/charts"},
      {"https://example.org/x?id=1", "https://example.org/x?id=1"},
  };
  for (const auto& [store, web] : cases) EXPECT_EQ(storePageOnTheWeb(store), web) << store;
}

TEST(FeedbackMail, MachineNames) {
  // Names are looked up by exact identifier. Unknown or differently cased identifiers come back
  // unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"iPhone9,3", "iPhone 7"},
      {"iPhone9,4", "iPhone 7 Plus"},
      {"iPad3,5", "iPad 4"},
      {"iPad2,6", "iPad mini"},
      {"iPod4,1", "iPod Touch Fourth Generation"},
      {"iPhone2,1", "iPhone 3GS"},
      {"iPad2,2", "iPad2,2"},
      {"iPhone10,3", "iPhone10,3"},
      {"x86_64", "x86_64"},
      {"iphone9,3", "iphone9,3"},  // exact, case-sensitive
  };
  for (const auto& [identifier, name] : cases) EXPECT_EQ(machineName(identifier), name) << identifier;
  DeviceProfile profile = defaultDeviceProfile();
  EXPECT_EQ(deviceIdentifier(profile), profile.modelIdentifier);
  // With the model identifier empty, `deviceIdentifier` still returns a non-empty machine string.
  profile.modelIdentifier.clear();
  EXPECT_FALSE(deviceIdentifier(profile).empty());  // uname's machine
}

TEST_F(Settings, FeedbackMailCarriesTheDeviceBlockAndOnlyASentMailIsThanked) {
  auto screen = make();
  screen->didSelectRow(1, 2);  // no composer on this desktop: nothing
  EXPECT_TRUE(desktop.mails.empty());
  desktop.mail = true;
  screen->didSelectRow(1, 2);
  ASSERT_EQ(desktop.mails.size(), 1u);
  const auto& mail = desktop.mails[0];
  EXPECT_EQ(mail.recipient, "hello@example.org");
  EXPECT_EQ(mail.subject, "HelloDev");  // no string table here: the key shows
  // The body is the greeting key followed by six empty lines, then the machine name, the system
  // version, and the app name with its short version.
  EXPECT_EQ(mail.body, "HelloDev\n\n\n\n\n\n\niPhone 7\n10.3.3\nVortana 1.2.0");
  // In the mailto form, spaces become %20 and each newline becomes %0D%0A.
  EXPECT_EQ(mail.mailto,
            "mailto:hello@example.org?subject=HelloDev&body=HelloDev%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A"
            "iPhone%207%0D%0A10.3.3%0D%0AVortana%201.2.0");

  // Only the Sent result gets the thanks alert; cancelled, saved and failed mails show nothing.
  for (const auto result : {MailComposeResult::Cancelled, MailComposeResult::Saved, MailComposeResult::Failed}) {
    screen->mailComposeControllerDidFinish(result);
    EXPECT_FALSE(screen->alert()->visible());
  }
  screen->mailComposeControllerDidFinish(MailComposeResult::Sent);
  EXPECT_TRUE(screen->alert()->visible());
  EXPECT_EQ(screen->alert()->title(), "Thanks");
  EXPECT_EQ(screen->alert()->actions(), QStringList{"OK"});
}

TEST(Deployment, ReadsTheFileAndToleratesGaps) {
  test::TempDir dir;
  // An empty file yields a `Deployment` whose strings are all empty.
  test::writeBytes(dir / "d.json", {});
  EXPECT_TRUE(Deployment::load(dir / "d.json").storeHost.empty());
  const std::string text =
      R"({"storeHost": "apps.apple.com", "otherApplications": [{"nameKey": "A", "identifier": "1"}, 5]})";
  // The stray number 5 in `otherApplications` still fills slot 1, with an empty identifier, and
  // keys missing from the file stay empty.
  test::writeBytes(dir / "d.json", std::vector<std::uint8_t>(text.begin(), text.end()));
  const Deployment d = Deployment::load(dir / "d.json");
  EXPECT_EQ(d.storeHost, "apps.apple.com");
  EXPECT_EQ(d.otherApplications[0].identifier, "1");
  EXPECT_TRUE(d.otherApplications[1].identifier.empty());
  EXPECT_TRUE(d.instagramAccount.empty());
}

}  // namespace
}  // namespace vortana
