// The rating prompt over several launches: a defaults file in a temporary
// folder that each launch reads afresh, a wall clock the test sets, the
// main queue on a test clock, and the store's lookup answered by a local
// HTTP server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ui/app/AppDelegate.h"
#include "platform/foundation/ManualClock.h"
#include "settings/RatePrompt.h"
#include "settings/StoreLookup.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"

namespace vortana {
namespace {

constexpr double kDay = 86400;
constexpr double kStart = 1765000000;  // a December morning
// The store identifier in every canned record. Tests check it after a lookup: in appStoreID, in
// the stored key, in the next request's "id=" query and in the ratings address.
constexpr std::uint64_t kTrackId = 1467702245;

// Builds a lookup body with exactly one result. Tests vary the bundle identifier and version to
// stage a mismatch or a newer store version. The genre defaults to 6008, which the first test
// reads back through appStoreGenreID.
std::string record(const std::string& bundleId, const std::string& version, int genre = 6008) {
  return R"({"resultCount":1,"results":[{"bundleId":")" + bundleId + R"(","version":")" + version + R"(","trackId":)" +
         std::to_string(kTrackId) + R"(,"primaryGenreId":)" + std::to_string(genre) + "}]}";
}

// Shows nothing; remembers the alert and presses its buttons.
class RecordingAlerts : public RatePromptAlertPresenter {
 public:
  // Only the latest dismiss callback is kept, so a second alert replaces the first one's buttons.
  void show(const RatePromptAlert& alert, std::function<void(int)> dismissed) override {
    shown.push_back(alert);
    dismiss_ = std::move(dismissed);
  }
  void press(int index) {
    // The callback is moved out before it is called, so each alert can be answered once. A second
    // press without a new alert fails the assertion.
    auto dismiss = std::move(dismiss_);
    ASSERT_TRUE(dismiss) << "no alert is showing";
    dismiss(index);
  }
  std::vector<RatePromptAlert> shown;

 private:
  std::function<void(int)> dismiss_;
};

// Each launch destroys the prompt and reopens the defaults from the same file, so counts carry
// from one launch to the next only through what was written to disk. The main queue is a
// ManualClock that only settle runs.
class RatePromptTest : public ::testing::Test {
 protected:
  RatePromptTest() {
    // By default the server answers with a record whose version matches the installed 1.9, so
    // lookups agree unless a test sets another response. The observers collect the reported errors
    // and the names of the posted notifications.
    server_.respond(200, record("com.pelbrook.vortana", "1.9"));
    centre_.addObserver(kRatePromptCouldNotConnectToAppStore,
                        [this](const Notification& n) { errors_.push_back(std::any_cast<DomainError>(n.object)); });
    for (const char* name :
         {kRatePromptDidDetectAppUpdate, kRatePromptDidPromptForRating, kRatePromptUserDidAttemptToRateApp,
          kRatePromptUserDidDeclineToRateApp, kRatePromptUserDidRequestReminderToRateApp, kRatePromptDidOpenAppStore})
      centre_.addObserver(name, [this](const Notification& n) { posted_.push_back(n.name); });
  }
  ~RatePromptTest() override {
    // The prompt is destroyed before settling, so the test does not end with a lookup still
    // running or main-queue work pending.
    prompt_.reset();
    settle();
  }

  // Starts the application on `day` (days after kStart) at `version`, as
  // the real one does: the prompt made, the delegate's configuration set,
  // then the launch handling on the main queue and its lookup answered.
  RatePrompt& launch(double day, const std::string& version = "1.9", const std::string& country = "DE") {
    // The previous prompt is destroyed and its pending work drained first. Otherwise it would
    // still count uses or answer lookups next to the new one.
    prompt_.reset();
    settle();
    now_ = kStart + day * kDay;
    // A fresh UserDefaults reads the file, so only what the previous prompt stored carries over.
    defaults_ = std::make_unique<UserDefaults>(file_);
    RatePromptPlatform platform;
    platform.defaults = defaults_.get();
    platform.notifications = &centre_;
    platform.mainQueue = &mainQueue_;
    // Time is read through now_, so returnToForeground can move it without a relaunch.
    platform.now = [this] { return now_; };
    platform.openURL = [this](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
    platform.applicationState = [this] { return state_; };
    platform.alerts = &alerts_;
    platform.shortVersion = version;
    platform.displayName = "Vortana";
    platform.localeCountryCode = country;
    platform.systemVersion = "17.0";
    // Lookups go to the local server. storeHost only shows up in the ratings address that is
    // opened.
    platform.lookupHost = server_.base();
    platform.storeHost = "apps.apple.com";
    platform.mainTable = mainTable_;
    prompt_ = std::make_unique<RatePrompt>(std::move(platform));
    AppDelegate::initialize(*prompt_);
    // This is set after construction and initialize. The timeout case in
    // LookupFailuresCancelThePromptAndReportWhy delays its reply by 3, which is longer than this.
    prompt_->lookupTimeout = 1;
    // Runs the launch handling queued by initialize, together with its lookup.
    settle();
    return *prompt_;
  }

  // Back from the background on `day`.
  void returnToForeground(double day) {
    now_ = kStart + day * kDay;
    // The post happens while the state reads Background, which makes it a return from the
    // background. ForegroundCountsOnlyAReturnFromTheBackground shows that a post under Inactive
    // counts no use. The state is then Active for anything that runs afterwards.
    state_ = ApplicationState::Background;
    centre_.post(kApplicationWillEnterForegroundNotification);
    state_ = ApplicationState::Active;
    settle();
  }

  // Runs the main queue until no lookup runs and nothing is queued.
  void settle() {
    // The deadline is in real time because the lookup is a real HTTP exchange off the main queue.
    // Ten seconds covers the delayed-reply case, and the loop polls every 2 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      mainQueue_.runDue();
      // Both conditions are needed. A lookup's answer arrives later and queues more work, so an
      // empty queue alone does not mean the launch is done.
      if (!RatePrompt::lookupInProgress() && mainQueue_.pending() == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    FAIL() << "the lookup did not finish";
  }

  // Launches on days 0..3 and returns to the foreground on day 3 (the
  // fifth use, three days after the first).
  void useUntilDay3() {
    // Four launches on days 0 to 3 give four uses and no prompt. The return at 3.01 is the fifth
    // use, three days after the first, so an alert is left showing for the caller to press.
    for (double day : {0.0, 1.0, 2.0, 3.0}) launch(day);
    EXPECT_TRUE(alerts_.shown.empty());
    returnToForeground(3.01);
  }

  const UserDefaults& stored() {
    // A second UserDefaults over the same file, so assertions see only what was persisted.
    reread_ = std::make_unique<UserDefaults>(file_);
    return *reread_;
  }

  test::TempDir dir_;
  std::filesystem::path file_ = dir_ / "vortana" / "defaults";
  test::LocalHttpServer server_;
  ManualClock mainQueue_;
  NotificationCenter centre_;
  RecordingAlerts alerts_;
  LocalizedStrings mainTable_;
  double now_ = kStart;
  ApplicationState state_ = ApplicationState::Active;
  std::unique_ptr<UserDefaults> defaults_, reread_;
  std::unique_ptr<RatePrompt> prompt_;
  std::vector<std::string> opened_, posted_;
  std::vector<DomainError> errors_;
};

TEST_F(RatePromptTest, FirstLaunchStartsTheCountAndLearnsTheStoreIdentifier) {
  const RatePrompt& prompt = launch(0);
  EXPECT_EQ(stored().dateForKey(kRatePromptFirstUsedKey), DefaultsDate{kStart});
  EXPECT_EQ(stored().integerForKey(kRatePromptUseCountKey), 1);
  EXPECT_EQ(stored().integerForKey(kRatePromptEventCountKey), 0);
  EXPECT_EQ(stored().stringForKey(kRatePromptLastVersionUsedKey), "1.9");
  // The first launch counts as an update because no earlier version was stored.
  EXPECT_EQ(posted_, std::vector<std::string>{kRatePromptDidDetectAppUpdate});
  EXPECT_TRUE(alerts_.shown.empty());
  // The launch lookup asked by bundle identifier and learned the rest.
  EXPECT_EQ(server_.requests(), std::vector<std::string>{"/DE/lookup?bundleId=com.pelbrook.vortana"});
  EXPECT_EQ(prompt.appStoreID(), kTrackId);
  EXPECT_EQ(prompt.appStoreGenreID(), 6008u);
  EXPECT_EQ(stored().integerForKey(kRatePromptAppStoreIDKey), static_cast<std::int64_t>(kTrackId));
  EXPECT_TRUE(errors_.empty());

  // The next launch asks by the identifier it stored.
  launch(0.5);
  // The identifier stored by the first launch replaces the bundle identifier in the query.
  EXPECT_EQ(server_.requests().back(), "/DE/lookup?id=1467702245");
  EXPECT_EQ(stored().integerForKey(kRatePromptUseCountKey), 2);
}

TEST_F(RatePromptTest, FifthUseOnDayThreePromptsWithTheThreeButtons) {
  launch(0);
  launch(1);
  launch(2);
  // Here both criteria narrowly fail. The launch at 2.99 is only the fourth use. The return at
  // 2.995 is the fifth use, but it is still short of three days. The return at 3.0 meets both.
  launch(2.99);               // the fourth use, not yet three days
  returnToForeground(2.995);  // the fifth use, still under three days
  EXPECT_TRUE(alerts_.shown.empty());
  returnToForeground(3.0);
  ASSERT_EQ(alerts_.shown.size(), 1u);
  const RatePromptAlert& alert = alerts_.shown.front();
  EXPECT_EQ(alert.title, "Rate Vortana");
  EXPECT_EQ(alert.message,
            "If you enjoy using Vortana, would you mind taking a moment to rate it? It won\u2019t take more than a "
            "minute. Thanks for your support!");
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Rate It Now", "No, Thanks", "Remind Me Later"}));
  // Index 1, "No, Thanks", is the cancel button. RecordingAlerts::press passes these indexes.
  EXPECT_EQ(alert.cancelButtonIndex, 1);
  EXPECT_EQ(posted_.back(), kRatePromptDidPromptForRating);
  EXPECT_TRUE(prompt_->alertVisible());

  // A return while it shows asks no second time.
  returnToForeground(3.1);
  EXPECT_EQ(alerts_.shown.size(), 1u);
}

TEST_F(RatePromptTest, TenSignificantEventsStandInForFiveUses) {
  launch(0);
  // Two uses with three days gone. Ten events then stand in for the missing uses.
  RatePrompt& prompt = launch(3);  // two uses, three days in
  for (int i = 0; i < 9; ++i) prompt.logEvent(false);
  // With true, the tenth event is recorded without prompting; only the explicit
  // promptIfAllCriteriaMet call shows the alert.
  prompt.logEvent(true);  // the tenth, told to wait
  settle();
  EXPECT_EQ(stored().integerForKey(kRatePromptEventCountKey), 10);
  EXPECT_TRUE(alerts_.shown.empty());
  prompt.promptIfAllCriteriaMet();
  settle();
  EXPECT_EQ(alerts_.shown.size(), 1u);
}

TEST_F(RatePromptTest, ForegroundCountsOnlyAReturnFromTheBackground) {
  launch(0);
  state_ = ApplicationState::Inactive;
  centre_.post(kApplicationWillEnterForegroundNotification);
  settle();
  EXPECT_EQ(stored().integerForKey(kRatePromptUseCountKey), 1);
  returnToForeground(0.1);
  EXPECT_EQ(stored().integerForKey(kRatePromptUseCountKey), 2);
  // A prompt that is gone no longer observes.
  prompt_.reset();
  returnToForeground(0.2);
  EXPECT_EQ(stored().integerForKey(kRatePromptUseCountKey), 2);
}

TEST_F(RatePromptTest, RemindLaterHoldsThePromptForThreeDays) {
  // The fifth use falls on day 4, four days after the first, and it prompts.
  for (double day : {0.0, 1.0, 2.0, 3.0, 4.0}) launch(day);
  ASSERT_EQ(alerts_.shown.size(), 1u);
  // Index 2 is "Remind Me Later". It stores day 4 as the reminder time, so the next prompt waits
  // until day 4 + 3 = 7. The launches up to 6.99 stay quiet.
  alerts_.press(2);
  EXPECT_EQ(stored().dateForKey(kRatePromptLastRemindedKey), DefaultsDate{kStart + 4 * kDay});
  EXPECT_EQ(posted_.back(), kRatePromptUserDidRequestReminderToRateApp);
  EXPECT_FALSE(prompt_->alertVisible());
  for (double day : {4.5, 5.0, 6.0, 6.99}) launch(day);
  EXPECT_EQ(alerts_.shown.size(), 1u);
  launch(7);
  EXPECT_EQ(alerts_.shown.size(), 2u);
}

TEST_F(RatePromptTest, DeclineEndsPromptingForGoodAlsoAfterAnUpdate) {
  useUntilDay3();
  // Index 1 declines. The declined version 1.9 is stored, and no store address is opened.
  alerts_.press(1);
  EXPECT_EQ(stored().stringForKey(kRatePromptDeclinedVersionKey), "1.9");
  EXPECT_EQ(posted_.back(), kRatePromptUserDidDeclineToRateApp);
  EXPECT_TRUE(opened_.empty());
  // The store now reports 2.0, so the installed 2.0 matches. Otherwise the newer-in-store path
  // would cancel each prompt and hide what the decline alone does.
  server_.respond(200, record("com.pelbrook.vortana", "2.0"));
  for (double day : {5.0, 20.0, 40.0}) launch(day, "2.0");
  for (double day : {40.5, 41.0, 60.0}) returnToForeground(day);
  EXPECT_EQ(alerts_.shown.size(), 1u);
}

TEST_F(RatePromptTest, RatingOpensTheStoreAndAnUpdateStartsANewCountWithTheUpdateMessage) {
  useUntilDay3();
  // Index 0 rates. It stores the rated version and opens the address built from storeHost and the
  // stored identifier.
  alerts_.press(0);
  EXPECT_EQ(stored().stringForKey(kRatePromptRatedVersionKey), "1.9");
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0],
            "itms-apps://apps.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id="
            "1467702245&pageNumber=0&sortOrdering=2&mt=8");
  EXPECT_EQ(std::vector<std::string>(posted_.end() - 2, posted_.end()),
            (std::vector<std::string>{kRatePromptUserDidAttemptToRateApp, kRatePromptDidOpenAppStore}));
  launch(5);
  EXPECT_EQ(alerts_.shown.size(), 1u);  // rated this version

  // The application's own table words the update message.
  test::writeFile(dir_ / "app.json", R"({"RatePromptUpdateMessage": "Thanks for rating %@! How is the new %@?"})");
  // The table is copied into the platform at each launch, so it has to be set before the launch
  // that should use it.
  mainTable_ = LocalizedStrings(dir_ / "app.json");
  server_.respond(200, record("com.pelbrook.vortana", "2.0"));
  launch(10, "2.0");
  // The update to 2.0 starts over. The first use moves to day 10 and the use count to 1.
  EXPECT_EQ(stored().dateForKey(kRatePromptFirstUsedKey), DefaultsDate{kStart + 10 * kDay});
  EXPECT_EQ(stored().integerForKey(kRatePromptUseCountKey), 1);
  for (double day : {11.0, 12.0, 13.0}) launch(day, "2.0");
  EXPECT_EQ(alerts_.shown.size(), 1u);
  // Launches on days 11 to 13 make uses 2 to 4. This return is the fifth, more than three days
  // after day 10. Both "%@" in the message are filled with the display name.
  returnToForeground(13.1);
  ASSERT_EQ(alerts_.shown.size(), 2u);
  EXPECT_EQ(alerts_.shown.back().message, "Thanks for rating Vortana! How is the new Vortana?");
}

TEST_F(RatePromptTest, AnUpdateLongAfterTheFirstUseLeavesAtLeastOneMoreDay) {
  for (double day : {0.0, 1.0, 2.0, 3.0, 4.0}) launch(day);
  alerts_.press(2);  // reminded on day 4; quiet since
  posted_.clear();
  server_.respond(200, record("com.pelbrook.vortana", "2.0"));
  launch(10, "2.0");
  // The first-use date becomes day 8 rather than day 10. With the use count above 5, the three-day
  // wait then ends on day 8 + 3 = 11. That is why the launch at 10.99 stays quiet and day 11
  // prompts. The day-4 reminder ended on day 7.
  EXPECT_EQ(stored().dateForKey(kRatePromptFirstUsedKey), DefaultsDate{kStart + 8 * kDay});
  EXPECT_EQ(posted_.front(), kRatePromptDidDetectAppUpdate);
  EXPECT_GT(stored().integerForKey(kRatePromptUseCountKey), 5);  // the count goes on
  EXPECT_EQ(alerts_.shown.size(), 1u);
  launch(10.99, "2.0");
  EXPECT_EQ(alerts_.shown.size(), 1u);
  launch(11, "2.0");
  EXPECT_EQ(alerts_.shown.size(), 2u);
}

TEST_F(RatePromptTest, LookupFailuresCancelThePromptAndReportWhy) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    double delay;
    std::string domain;
    long code;
    std::string description;
  };
  // Each failure must cancel the prompt and post exactly one error. The description is compared
  // only when the case gives one. In the first case the expected error shows that the store's 1.10
  // is taken as newer than 1.9, which a plain text comparison would not give.
  const Case cases[] = {
      {"newer in the store", 200, record("com.pelbrook.vortana", "1.10"), 0, kRatePromptErrorDomain, 3,
       "Installed app is not the latest version available"},
      {"not found", 404, "{}", 0, kHTTPResponseErrorDomain, 404, "The server returned a 404 error"},
      {"server error", 500, "", 0, kHTTPResponseErrorDomain, 500, "The server returned a 500 error"},
      {"another application", 200, record("com.example.other", "1.9"), 0, kRatePromptErrorDomain, 1,
       "Application bundle ID does not match expected value of com.example.other"},
      {"no record", 200, R"({"resultCount":0,"results":[]})", 0, kRatePromptErrorDomain, 2,
       "The application could not be found on the App Store."},
      {"malformed", 200, R"({"results":[{"bundleId":)", 0, "JSONErrorDomain", 3840, ""},
      {"timeout", 200, record("com.pelbrook.vortana", "1.9"), 3, kNetworkErrorDomain, 28, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file starts each case with no history. That includes the stored identifier, so
    // the first launch again asks by bundle identifier.
    std::filesystem::remove(file_);
    alerts_.shown.clear();
    errors_.clear();
    for (double day : {0.0, 1.0, 2.0, 3.0}) launch(day);
    // The failing reply is set only after four uses, so it answers the lookup made for the fifth
    // use at 3.5.
    server_.respond(c.status, c.body, c.delay);
    returnToForeground(3.5);
    EXPECT_TRUE(alerts_.shown.empty());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].domain, c.domain);
    EXPECT_EQ(errors_[0].code, c.code);
    if (!c.description.empty()) {
      EXPECT_EQ(errors_[0].description, c.description);
    }
    EXPECT_FALSE(prompt_->checkingForPrompt());
    // The same use with the store agreeing prompts.
    server_.respond(200, record("com.pelbrook.vortana", "1.9"));
    returnToForeground(3.6);
    EXPECT_EQ(alerts_.shown.size(), 1u);
    server_.respond(200, record("com.pelbrook.vortana", "1.9"));
  }
}

TEST_F(RatePromptTest, AFailedLookupWithNoPromptWaitingReportsNothing) {
  // A failed launch lookup with no prompt waiting posts no error and leaves the identifier at 0.
  server_.respond(500, "");
  launch(0);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(prompt_->appStoreID(), 0u);
}

TEST_F(RatePromptTest, RatingsPageWithTheIdentifierUnknownLooksItUpFirst) {
  server_.respond(500, "");
  RatePrompt& prompt = launch(0);
  // With the identifier unknown, opening the ratings page first runs a lookup. If that fails,
  // nothing opens and one error is posted.
  prompt.openRatingsPageInAppStore();
  settle();
  EXPECT_TRUE(opened_.empty());  // failed: nothing opens
  ASSERT_EQ(errors_.size(), 1u);
  server_.respond(200, record("com.pelbrook.vortana", "1.9"));
  prompt.openRatingsPageInAppStore();
  settle();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_NE(opened_[0].find("id=1467702245&"), std::string::npos);
}

TEST_F(RatePromptTest, StoreCountryComesFromTheLocale) {
  struct Case {
    const char* locale;
    const char* store;
  };
  for (const Case& c :
       {Case{"150", "eu"}, Case{"", "us"}, Case{"DE", "DE"}, Case{"419", "us"}, Case{"D1", "us"}, Case{"USA", "us"}})
    EXPECT_EQ(appStoreCountryFor(c.locale), c.store) << c.locale;
  launch(0, "1.9", "150");
  EXPECT_EQ(server_.requests().back(), "/eu/lookup?bundleId=com.pelbrook.vortana");
  // Removing the file drops the identifier stored by the first launch, so the next lookup again
  // asks by bundle identifier with the new country.
  std::filesystem::remove(file_);
  launch(1, "1.9", "");
  EXPECT_EQ(server_.requests().back(), "/us/lookup?bundleId=com.pelbrook.vortana");
}

TEST(RatePromptTexts, TheApplicationTableWinsOverTheComponentsLocalization) {
  test::TempDir dir;
  test::writeFile(dir / "RatePrompt.bundle" / "de.lproj" / "Localizable.json",
                  R"({"RatePromptMessageTitle": "%@ bewerten", "RatePromptRateButton": "Jetzt bewerten"})");
  test::writeFile(dir / "app.json", R"({"RatePromptRateButton": "Gern!"})");
  struct Case {
    std::vector<std::string> languages;
    const char* title;
  };
  // A component translation is used only when the first preferred language matches it; "de-AT"
  // matches "de". With "fr-FR" first, the later "de" is not used. An entry in the application's
  // table overrides both. Texts missing from both fall back to English.
  for (const Case& c : {Case{{"de-AT", "en"}, "Vortana bewerten"}, Case{{"de"}, "Vortana bewerten"},
                        Case{{"fr-FR", "de"}, "Rate Vortana"}, Case{{}, "Rate Vortana"}}) {
    RatePromptPlatform platform;
    platform.displayName = "Vortana";
    platform.preferredLanguages = c.languages;
    platform.componentBundle = dir / "RatePrompt.bundle";
    platform.mainTable = LocalizedStrings(dir / "app.json");
    const RatePrompt prompt(std::move(platform));
    EXPECT_EQ(prompt.messageTitle(), c.title);
    EXPECT_EQ(prompt.rateButtonLabel(), "Gern!");
    EXPECT_EQ(prompt.remindButtonLabel(), "Remind Me Later");
  }
}

TEST(RatePromptTexts, TheRatingsAddressDependsOnTheSystemVersion) {
  test::TempDir dir;
  // Seeds the stored identifier as 42, so ratingsURL has something to build from.
  test::writeFile(dir / "defaults", "RatePromptAppStoreID=int:42\n");
  UserDefaults stored(dir / "defaults");
  // Only 7.0 and its point releases get the "/app/id" form. 6.1, 7.1 and 17.0 all get the
  // WebObjects form.
  for (const auto& [system, start] : std::vector<std::pair<std::string, std::string>>{{"7.0", "/app/id42"},
                                                                                      {"7.0.6", "/app/id42"},
                                                                                      {"7.1", "/WebObjects/"},
                                                                                      {"6.1", "/WebObjects/"},
                                                                                      {"17.0", "/WebObjects/"}}) {
    RatePromptPlatform platform;
    platform.systemVersion = system;
    platform.storeHost = "store.example";
    platform.defaults = &stored;
    const RatePrompt prompt(std::move(platform));
    ASSERT_TRUE(prompt.ratingsURL());
    // rfind with position 0 returns 0 only when the address starts with the expected prefix.
    EXPECT_EQ(prompt.ratingsURL()->rfind("itms-apps://store.example" + start, 0), 0u) << system;
  }
  // Without the identifier there is no address.
  RatePromptPlatform unknown;
  unknown.storeHost = "store.example";
  // With no identifier stored, ratingsURL has nothing to build from and returns no address.
  EXPECT_EQ(RatePrompt(std::move(unknown)).ratingsURL(), std::nullopt);
}

}  // namespace
}  // namespace vortana
