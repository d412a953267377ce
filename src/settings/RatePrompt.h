// The rating prompt: counts the application's uses and, once its rules are
// met and the store confirms the installed version is the newest, asks the
// person in an alert to rate the application. It remembers per version
// whether they rated, declined or asked to be reminded.
//
// Nothing in the screens calls it: it acts at launch and when the
// application comes back from the background. The application delegate
// sets its configuration once, before the launch handling runs.
//
// Everything runs on the main thread except the store lookup, which runs on
// a thread of its own with a synchronous request and hands its result back
// to the main thread, waiting for it there.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Animator.h"
#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/HttpRequest.h"

namespace vortana {

// Stored keys.
inline constexpr const char* kRatePromptFirstUsedKey = "RatePromptFirstUsed";
inline constexpr const char* kRatePromptUseCountKey = "RatePromptUseCount";
inline constexpr const char* kRatePromptEventCountKey = "RatePromptEventCount";
inline constexpr const char* kRatePromptLastRemindedKey = "RatePromptLastReminded";
inline constexpr const char* kRatePromptLastVersionUsedKey = "RatePromptLastVersionUsed";
inline constexpr const char* kRatePromptDeclinedVersionKey = "RatePromptDeclinedVersion";
inline constexpr const char* kRatePromptRatedVersionKey = "RatePromptRatedVersionChecked";
inline constexpr const char* kRatePromptAppStoreIDKey = "RatePromptAppStoreID";

// Error domains and codes of the lookup.
inline constexpr const char* kRatePromptErrorDomain = "RatePromptErrorDomain";
enum RatePromptErrorCode : long {
  RatePromptErrorBundleIdDoesNotMatchAppStore = 1,
  RatePromptErrorApplicationNotFoundOnAppStore = 2,
  RatePromptErrorApplicationIsNotLatestVersion = 3,
};

// Notifications (on the notification centre given; no object, except the
// connection error's, whose object is the DomainError).
inline constexpr const char* kRatePromptCouldNotConnectToAppStore = "RatePromptCouldNotConnectToAppStore";
inline constexpr const char* kRatePromptDidDetectAppUpdate = "RatePromptDidDetectAppUpdate";
inline constexpr const char* kRatePromptDidPromptForRating = "RatePromptDidPromptForRating";
inline constexpr const char* kRatePromptUserDidAttemptToRateApp = "RatePromptUserDidAttemptToRateApp";
inline constexpr const char* kRatePromptUserDidDeclineToRateApp = "RatePromptUserDidDeclineToRateApp";
inline constexpr const char* kRatePromptUserDidRequestReminderToRateApp = "RatePromptUserDidRequestReminderToRateApp";
inline constexpr const char* kRatePromptDidOpenAppStore = "RatePromptDidOpenAppStore";

// Who is asked before prompting and opening the store, and told what
// happened. The defaults answer YES and ignore the reports (the application
// delegate's part when no other delegate is set).
class RatePromptDelegate {
 public:
  virtual ~RatePromptDelegate() = default;
  virtual bool RatePromptShouldPromptForRating() { return true; }
  virtual bool RatePromptShouldOpenAppStore() { return true; }
  virtual void RatePromptCouldNotConnectToAppStore(const DomainError&) {}
  virtual void RatePromptDidDetectAppUpdate() {}
  virtual void RatePromptDidPromptForRating() {}
  virtual void RatePromptUserDidAttemptToRateApp() {}
  virtual void RatePromptUserDidDeclineToRateApp() {}
  virtual void RatePromptUserDidRequestReminderToRateApp() {}
  virtual void RatePromptDidOpenAppStore() {}
};

// The alert as the prompt asks the platform to show it.
struct RatePromptAlert {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // in order; index 0 is the rate button
  int cancelButtonIndex = -1;        // -1: none
};

class RatePromptAlertPresenter {
 public:
  virtual ~RatePromptAlertPresenter() = default;
  // Shows the alert; `dismissed` runs with the pressed button's index.
  virtual void show(const RatePromptAlert& alert, std::function<void(int buttonIndex)> dismissed) = 0;
};

// What the prompt uses of the platform and the application's bundle.
struct RatePromptPlatform {
  UserDefaults* defaults = nullptr;
  NotificationCenter* notifications = nullptr;
  Animator* mainQueue = nullptr;  // runs work on the main thread
  std::function<double()> now;    // seconds since 1970
  std::function<HttpOutcome(const std::string& url, double timeoutSeconds)> request = sendSynchronousRequest;
  std::function<bool(const std::string& url)> openURL;
  std::function<ApplicationState()> applicationState;
  RatePromptAlertPresenter* alerts = nullptr;

  // The bundle: "CFBundleShortVersionString", the bundle version, the
  // display name and the bundle name.
  std::string shortVersion, bundleVersion, displayName, bundleName;
  std::string localeCountryCode;                // the current locale's, as given there
  std::vector<std::string> preferredLanguages;  // first choice first
  std::string systemVersion;                    // e.g. "17.0"
  // The store's lookup service ("itunes.apple.com", reached over HTTPS; a
  // value with its own scheme, "http://127.0.0.1:8080", is used as it is)
  // and the host of its ratings pages.
  std::string lookupHost;
  std::string storeHost;
  std::filesystem::path componentBundle;  // the prompt's own texts ("RatePrompt.bundle")
  LocalizedStrings mainTable;             // the application's texts, which win
};

class RatePrompt {
 public:
  // The one instance of the running application, made on the first call
  // from the platform handed to setSharedPlatform (once, at start-up);
  // endSharedInstance lets it go before the platform's services end.
  static void setSharedPlatform(RatePromptPlatform platform);
  static RatePrompt& sharedInstance();
  static void endSharedInstance();
  // Whether a lookup runs somewhere in the process.
  static bool lookupInProgress() { return lookupRunning_.load(); }

  // Sets the component's defaults and asks the main thread to run
  // applicationLaunched later.
  explicit RatePrompt(RatePromptPlatform platform);
  ~RatePrompt();
  RatePrompt(const RatePrompt&) = delete;
  RatePrompt& operator=(const RatePrompt&) = delete;

  // Configuration.
  std::string applicationBundleID;
  bool onlyPromptIfLatestVersion = true;
  bool promptForNewVersionIfUserRated = false;
  double daysUntilPrompt = 10;
  double remindPeriod = 1;
  std::int64_t usesUntilPrompt = 10;
  bool verboseLogging = false;
  std::int64_t eventsUntilPrompt = 10;
  double usesPerWeekForPrompt = 0;
  bool promptAtLaunch = true;
  bool useAllAvailableLanguages = true;
  bool onlyPromptIfMainWindowIsAvailable = true;  // kept for configuration; nothing reads it
  bool previewMode = false;
  bool useUIAlertControllerIfAvailable = false;
  std::string applicationVersion;
  std::string applicationName;
  std::string appStoreCountry;
  std::optional<std::string> explicitRatingsURL;  // set to use another ratings page
  RatePromptDelegate* delegate = nullptr;         // none: answers YES, ignores reports

  std::uint64_t appStoreID() const { return appStoreID_; }
  void setAppStoreID(std::uint64_t id);  // also stored
  std::uint64_t appStoreGenreID() const { return appStoreGenreID_; }

  // Stored state.
  std::optional<DefaultsDate> firstUsed() const;
  std::optional<DefaultsDate> lastReminded() const;
  std::int64_t usesCount() const;
  std::int64_t eventCount() const;
  bool declinedThisVersion() const;
  bool declinedAnyVersion() const;
  bool ratedThisVersion() const;
  bool ratedAnyVersion() const;
  double usesPerWeek() const;

  void applicationLaunched();
  void applicationWillEnterForeground();
  bool shouldPromptForRating() const;
  void promptIfAllCriteriaMet();
  void promptIfNetworkAvailable();
  void checkForConnectivityInBackground();
  void promptForRating();
  void rate();
  void declineThisVersion();
  void remindLater();
  void openRatingsPageInAppStore();
  void logEvent(bool deferPrompt);
  std::optional<std::string> ratingsURL() const;
  std::string localizedStringForKey(const std::string& key, const std::string& defaultText) const;

  // The alert texts, "%@" replaced by the application's name.
  std::string messageTitle() const;
  std::string message() const;
  std::string rateButtonLabel() const;
  std::string cancelButtonLabel() const;
  std::string remindButtonLabel() const;

  bool checkingForPrompt() const { return checkingForPrompt_; }
  bool checkingForAppStoreID() const { return checkingForAppStoreID_; }
  bool alertVisible() const { return visibleAlert_; }
  // The address the lookup asks.
  std::string lookupURL() const;

  // Seconds the lookup waits for the store.
  double lookupTimeout = 60;

 private:
  struct LookupAnswer;
  struct LookupQuestion;
  static LookupAnswer readLookup(const HttpOutcome& outcome, const LookupQuestion& question);
  void incrementUseCount();
  void connectionSucceeded();
  void connectionError(const DomainError& error);
  void alertDismissed(int buttonIndex, bool hasCancel, int remindIndex);
  void report(const LookupAnswer& answer);
  RatePromptDelegate& delegateOrDefault() const;
  void post(const char* name, std::any object = {});
  double now() const { return platform_.now(); }
  // `text` with every "%@" replaced by the application's name.
  std::string named(const std::string& text) const;
  // The component's texts for the preferred language, located once.
  const LocalizedStrings& componentTable() const;

  RatePromptPlatform platform_;
  std::uint64_t appStoreID_ = 0;
  std::uint64_t appStoreGenreID_ = 0;
  bool checkingForPrompt_ = false;
  bool checkingForAppStoreID_ = false;
  bool visibleAlert_ = false;
  mutable std::optional<LocalizedStrings> componentTable_;
  ObserverRegistration foregroundObserver_;
  Lifetime lifetime_;
  // Set when this instance goes: its lookup then neither waits for the main
  // queue nor posts to it (which may be gone too).
  struct Gone {
    std::mutex mutex;
    bool gone = false;
  };
  std::shared_ptr<Gone> gone_ = std::make_shared<Gone>();

  static std::atomic<bool> lookupRunning_;
};

}  // namespace vortana
