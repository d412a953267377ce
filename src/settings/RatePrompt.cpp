// The rating prompt: its shared instance, the stored state, launch and
// foreground handling, the rules, the alert and its answers. The store
// lookup and the texts have files of their own.
#include "settings/RatePrompt.h"

#include <cmath>

#include "platform/foundation/VersionCompare.h"
#include "settings/RatePromptParts.h"
#include "settings/StoreLookup.h"

namespace vortana {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kSecondsPerWeek = 604800;

// The platform lives in a function-local static. sharedInstance copies it when the instance is
// first made, so setSharedPlatform must run before that first call.
std::unique_ptr<RatePromptPlatform>& sharedPlatform() {
  static std::unique_ptr<RatePromptPlatform> platform;
  return platform;
}

std::unique_ptr<RatePrompt>& sharedPrompt() {
  static std::unique_ptr<RatePrompt> prompt;
  return prompt;
}

}  // namespace

std::atomic<bool> RatePrompt::lookupRunning_{false};

void RatePrompt::setSharedPlatform(RatePromptPlatform platform) {
  sharedPlatform() = std::make_unique<RatePromptPlatform>(std::move(platform));
}

RatePrompt& RatePrompt::sharedInstance() {
  // Without a platform, an empty RatePromptPlatform is used. All its service pointers are null, so
  // the constructor registers no observer, schedules no launch handling and reads no stored
  // identifier.
  if (!sharedPrompt())
    sharedPrompt() = std::make_unique<RatePrompt>(sharedPlatform() ? *sharedPlatform() : RatePromptPlatform{});
  return *sharedPrompt();
}

// Resetting runs the destructor, which marks gone_ and ends lifetime_.
void RatePrompt::endSharedInstance() { sharedPrompt().reset(); }

RatePrompt::RatePrompt(RatePromptPlatform platform) : platform_(std::move(platform)) {
  if (platform_.notifications != nullptr)
    foregroundObserver_ = ObserverRegistration(*platform_.notifications, kApplicationWillEnterForegroundNotification,
                                               [this](const Notification&) { applicationWillEnterForeground(); });
  // The short version wins, for example shortVersion "" and bundleVersion "42" give "42". The name
  // is chosen the same way.
  applicationVersion = !platform_.shortVersion.empty() ? platform_.shortVersion : platform_.bundleVersion;
  applicationName = !platform_.displayName.empty() ? platform_.displayName : platform_.bundleName;
  appStoreCountry = appStoreCountryFor(platform_.localeCountryCode);
  if (platform_.defaults != nullptr)
    appStoreID_ = static_cast<std::uint64_t>(platform_.defaults->integerForKey(kRatePromptAppStoreIDKey));
  // A delay of 0 still runs the launch handling after the constructor returns, so configuration
  // set right after construction is in place. The callback is wrapped by lifetime_, which the
  // destructor ends.
  if (platform_.mainQueue != nullptr) platform_.mainQueue->after(0, lifetime_.guard([this] { applicationLaunched(); }));
}

RatePrompt::~RatePrompt() {
  {
    // Taken under the same mutex the lookup thread uses to read gone.
    const std::lock_guard lock(gone_->mutex);
    gone_->gone = true;
  }
  lifetime_.end();
}

void RatePrompt::setAppStoreID(std::uint64_t id) {
  appStoreID_ = id;
  if (platform_.defaults != nullptr)
    (void)platform_.defaults->setInteger(kRatePromptAppStoreIDKey, static_cast<std::int64_t>(id));
}

// --- stored state --------------------------------------------------------

std::optional<DefaultsDate> RatePrompt::firstUsed() const {
  // The stored-state accessors dereference platform_.defaults unchecked, so they require a
  // defaults store.
  return platform_.defaults->dateForKey(kRatePromptFirstUsedKey);
}
std::optional<DefaultsDate> RatePrompt::lastReminded() const {
  return platform_.defaults->dateForKey(kRatePromptLastRemindedKey);
}
std::int64_t RatePrompt::usesCount() const { return platform_.defaults->integerForKey(kRatePromptUseCountKey); }
std::int64_t RatePrompt::eventCount() const { return platform_.defaults->integerForKey(kRatePromptEventCountKey); }

bool RatePrompt::declinedThisVersion() const {
  // An absent key is an empty optional, which never equals the version.
  return platform_.defaults->stringForKey(kRatePromptDeclinedVersionKey) == applicationVersion;
}
bool RatePrompt::declinedAnyVersion() const {
  // An absent key and an empty string both count as not declined.
  return !platform_.defaults->stringForKey(kRatePromptDeclinedVersionKey).value_or("").empty();
}
bool RatePrompt::ratedThisVersion() const {
  return platform_.defaults->stringForKey(kRatePromptRatedVersionKey) == applicationVersion;
}
bool RatePrompt::ratedAnyVersion() const {
  return !platform_.defaults->stringForKey(kRatePromptRatedVersionKey).value_or("").empty();
}

double RatePrompt::usesPerWeek() const {
  // With no first-use date, the elapsed time is 0. For example, 6 uses over 14 days gives 6 / 2 =
  // 3 uses per week.
  const double since = now() - firstUsed().value_or(DefaultsDate{now()}).secondsSince1970;
  return static_cast<double>(usesCount()) / (since / kSecondsPerWeek);
}

// --- launch and foreground -----------------------------------------------

void RatePrompt::applicationLaunched() {
  UserDefaults& defaults = *platform_.defaults;
  const std::optional<DefaultsDate> first = firstUsed();
  // A new installation, or an update.
  if (!first || defaults.stringForKey(kRatePromptLastVersionUsedKey) != applicationVersion) {
    (void)defaults.setString(kRatePromptLastVersionUsedKey, applicationVersion);
    // Counting restarts on a fresh installation, or when an earlier version was rated, so a new
    // version is judged on its own uses.
    if (!first || ratedAnyVersion()) {
      // A new period of counting.
      (void)defaults.setDate(kRatePromptFirstUsedKey, DefaultsDate{now()});
      (void)defaults.setInteger(kRatePromptUseCountKey, 0);
      (void)defaults.setInteger(kRatePromptEventCountKey, 0);
      (void)defaults.removeObjectForKey(kRatePromptLastRemindedKey);
    } else if (now() - first->secondsSince1970 > (daysUntilPrompt - 1) * kSecondsPerDay) {
      // Keeps the period, but at least one more day passes before a prompt.
      (void)defaults.setDate(kRatePromptFirstUsedKey, DefaultsDate{now() - (daysUntilPrompt - 1) * kSecondsPerDay});
    }
    delegateOrDefault().RatePromptDidDetectAppUpdate();
    post(kRatePromptDidDetectAppUpdate);
  }
  // Counted after the update handling, so a restarted count shows this launch as 1.
  incrementUseCount();
  checkForConnectivityInBackground();
  if (promptAtLaunch) promptIfAllCriteriaMet();
}

void RatePrompt::applicationWillEnterForeground() {
  // Only a return from the background counts. Without an applicationState function, nothing
  // happens.
  if (!platform_.applicationState || platform_.applicationState() != ApplicationState::Background) return;
  incrementUseCount();
  checkForConnectivityInBackground();
  if (promptAtLaunch) promptIfAllCriteriaMet();
}

void RatePrompt::incrementUseCount() { (void)platform_.defaults->setInteger(kRatePromptUseCountKey, usesCount() + 1); }

void RatePrompt::logEvent(bool deferPrompt) {
  (void)platform_.defaults->setInteger(kRatePromptEventCountKey, eventCount() + 1);
  // With deferPrompt set, the event is only counted, and the next launch or explicit check weighs
  // it.
  if (!deferPrompt) promptIfAllCriteriaMet();
}

// --- the rules -------------------------------------------------------------

bool RatePrompt::shouldPromptForRating() const {
  // Preview mode skips every stored rule.
  if (previewMode) return true;
  if (ratedThisVersion()) return false;
  if (ratedAnyVersion() && !promptForNewVersionIfUserRated) return false;
  // One decline of any version stops all later prompts.
  if (declinedAnyVersion()) return false;  // for good, whatever the version
  const double sinceFirstUse = now() - firstUsed().value_or(DefaultsDate{now()}).secondsSince1970;
  if (sinceFirstUse < daysUntilPrompt * kSecondsPerDay) return false;
  // Either threshold suffices, for example 3 uses and 10 events pass.
  if (usesCount() < usesUntilPrompt && eventCount() < eventsUntilPrompt) return false;
  if (usesPerWeek() < usesPerWeekForPrompt) return false;
  const std::optional<DefaultsDate> reminded = lastReminded();
  if (!reminded) return true;
  // With remindPeriod 1, a reminder from 20 hours ago still blocks and one from 24 hours ago
  // passes.
  return now() - reminded->secondsSince1970 >= remindPeriod * kSecondsPerDay;
}

void RatePrompt::promptIfAllCriteriaMet() {
  const bool should = shouldPromptForRating();
  logRatePrompt(verboseLogging, should ? "the rules are met; checking the store first"
                                       : "no prompt (" + std::to_string(usesCount()) + " uses so far)");
  if (should) promptIfNetworkAvailable();
}

void RatePrompt::promptIfNetworkAvailable() {
  // Returns while a prompt check or an identifier lookup is already pending, so overlapping
  // requests start nothing new.
  if (checkingForPrompt_ || checkingForAppStoreID_) return;
  checkingForPrompt_ = true;
  checkForConnectivityInBackground();
}

// --- the alert and the answers ----------------------------------------------

void RatePrompt::promptForRating() {
  if (visibleAlert_ || platform_.alerts == nullptr) return;
  RatePromptAlert alert;
  alert.title = messageTitle();
  alert.message = message();
  alert.buttons.push_back(rateButtonLabel());
  const std::string cancel = cancelButtonLabel();
  const std::string remind = remindButtonLabel();
  if (!cancel.empty()) {
    // The rate button is always index 0, so a cancel button is index 1. Remind is index 2 with a
    // cancel button and index 1 without one.
    alert.cancelButtonIndex = static_cast<int>(alert.buttons.size());
    alert.buttons.push_back(cancel);
  }
  const int remindIndex = remind.empty() ? -1 : static_cast<int>(alert.buttons.size());
  if (!remind.empty()) alert.buttons.push_back(remind);
  const bool hasCancel = !cancel.empty();
  // Set before showing, so any further call while the alert is up returns at the first check.
  visibleAlert_ = true;
  platform_.alerts->show(alert, lifetime_.guard([this, hasCancel, remindIndex](int index) {
    alertDismissed(index, hasCancel, remindIndex);
  }));
  delegateOrDefault().RatePromptDidPromptForRating();
  post(kRatePromptDidPromptForRating);
}

void RatePrompt::alertDismissed(int index, bool hasCancel, int remindIndex) {
  if (index == 0) {
    rate();
  } else if (hasCancel && index == 1) {
    declineThisVersion();
  } else if (index == remindIndex) {
    remindLater();
  }
  // Cleared for any index, including one that matches no branch.
  visibleAlert_ = false;
}

void RatePrompt::rate() {
  (void)platform_.defaults->setString(kRatePromptRatedVersionKey, applicationVersion);
  delegateOrDefault().RatePromptUserDidAttemptToRateApp();
  post(kRatePromptUserDidAttemptToRateApp);
  if (delegateOrDefault().RatePromptShouldOpenAppStore()) openRatingsPageInAppStore();
}

void RatePrompt::declineThisVersion() {
  (void)platform_.defaults->setString(kRatePromptDeclinedVersionKey, applicationVersion);
  delegateOrDefault().RatePromptUserDidDeclineToRateApp();
  post(kRatePromptUserDidDeclineToRateApp);
}

void RatePrompt::remindLater() {
  (void)platform_.defaults->setDate(kRatePromptLastRemindedKey, DefaultsDate{now()});
  delegateOrDefault().RatePromptUserDidRequestReminderToRateApp();
  post(kRatePromptUserDidRequestReminderToRateApp);
}

void RatePrompt::openRatingsPageInAppStore() {
  // Without an explicit page or an identifier, the page cannot be built. The request is recorded,
  // and a check is started only if no prompt check is pending.
  if (!explicitRatingsURL && appStoreID_ == 0) {
    // The identifier first; the page opens when the lookup succeeds.
    checkingForAppStoreID_ = true;
    if (!checkingForPrompt_) checkForConnectivityInBackground();
    return;
  }
  // Reached only with an explicit URL or a non-zero identifier, so ratingsURL has a value here.
  if (platform_.openURL) platform_.openURL(*ratingsURL());
  delegateOrDefault().RatePromptDidOpenAppStore();
  post(kRatePromptDidOpenAppStore);
}

std::optional<std::string> RatePrompt::ratingsURL() const {
  if (explicitRatingsURL) return explicitRatingsURL;
  if (appStoreID_ == 0) return std::nullopt;
  const std::string id = std::to_string(appStoreID_);
  std::string url = "itms-apps://" + platform_.storeHost;
  // strtod reads the leading number: "17.0" gives 17 and the reviews page, "7.0.4" gives 7.0 and
  // the short /app/id form, and an empty string gives 0.
  const double system = std::strtod(platform_.systemVersion.c_str(), nullptr);
  if (system >= 7.0 && system < 7.1) return url + "/app/id" + id;
  return url + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" + id +
         "&pageNumber=0&sortOrdering=2&mt=8";
}

// --- reports -----------------------------------------------------------------

RatePromptDelegate& RatePrompt::delegateOrDefault() const {
  // One fallback delegate is shared by every instance in the process.
  static RatePromptDelegate applicationDelegate;
  return delegate != nullptr ? *delegate : applicationDelegate;
}

void RatePrompt::post(const char* name, std::any object) {
  // Without a notification centre, the post is dropped; delegate calls made beside it still
  // happen.
  if (platform_.notifications != nullptr) platform_.notifications->post(name, std::move(object));
}

}  // namespace vortana
