#include "settings/RatePrompt.h"

#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>

#include "platform/foundation/VersionCompare.h"
#include "settings/StoreLookup.h"

namespace vortana {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kSecondsPerWeek = 604800;
constexpr long kGameGenreID = 6014;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

const std::string kAppMessage =
    "If you enjoy using %@, would you mind taking a moment to rate it? It won\u2019t take more than a minute. "
    "Thanks for your support!";
const std::string kGameMessage =
    "If you enjoy playing %@, would you mind taking a moment to rate it? It won\u2019t take more than a minute. "
    "Thanks for your support!";

// What the prompt decides, on standard error, when told to say it.
void log(bool verbose, const std::string& line) {
  if (verbose) std::fprintf(stderr, "RatePrompt: %s\n", line.c_str());
}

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

// What the lookup thread found, handed to the main thread.
struct RatePrompt::LookupAnswer {
  std::optional<DomainError> error;
  std::optional<std::uint64_t> trackId;
  std::optional<std::uint64_t> genreId;
};

void RatePrompt::setSharedPlatform(RatePromptPlatform platform) {
  sharedPlatform() = std::make_unique<RatePromptPlatform>(std::move(platform));
}

RatePrompt& RatePrompt::sharedInstance() {
  if (!sharedPrompt()) sharedPrompt() = std::make_unique<RatePrompt>(sharedPlatform() ? *sharedPlatform() : RatePromptPlatform{});
  return *sharedPrompt();
}

void RatePrompt::endSharedInstance() { sharedPrompt().reset(); }

RatePrompt::RatePrompt(RatePromptPlatform platform) : platform_(std::move(platform)) {
  if (platform_.notifications != nullptr)
    foregroundObserver_ = ObserverRegistration(*platform_.notifications, kApplicationWillEnterForegroundNotification,
                                               [this](const Notification&) { applicationWillEnterForeground(); });
  applicationVersion = !platform_.shortVersion.empty() ? platform_.shortVersion : platform_.bundleVersion;
  applicationName = !platform_.displayName.empty() ? platform_.displayName : platform_.bundleName;
  appStoreCountry = appStoreCountryFor(platform_.localeCountryCode);
  if (platform_.defaults != nullptr)
    appStoreID_ = static_cast<std::uint64_t>(platform_.defaults->integerForKey(kRatePromptAppStoreIDKey));
  if (platform_.mainQueue != nullptr) platform_.mainQueue->after(0, lifetime_.guard([this] { applicationLaunched(); }));
}

RatePrompt::~RatePrompt() {
  {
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

std::optional<DefaultsDate> RatePrompt::firstUsed() const { return platform_.defaults->dateForKey(kRatePromptFirstUsedKey); }
std::optional<DefaultsDate> RatePrompt::lastReminded() const {
  return platform_.defaults->dateForKey(kRatePromptLastRemindedKey);
}
std::int64_t RatePrompt::usesCount() const { return platform_.defaults->integerForKey(kRatePromptUseCountKey); }
std::int64_t RatePrompt::eventCount() const { return platform_.defaults->integerForKey(kRatePromptEventCountKey); }

bool RatePrompt::declinedThisVersion() const {
  return platform_.defaults->stringForKey(kRatePromptDeclinedVersionKey) == applicationVersion;
}
bool RatePrompt::declinedAnyVersion() const {
  return !platform_.defaults->stringForKey(kRatePromptDeclinedVersionKey).value_or("").empty();
}
bool RatePrompt::ratedThisVersion() const {
  return platform_.defaults->stringForKey(kRatePromptRatedVersionKey) == applicationVersion;
}
bool RatePrompt::ratedAnyVersion() const {
  return !platform_.defaults->stringForKey(kRatePromptRatedVersionKey).value_or("").empty();
}

double RatePrompt::usesPerWeek() const {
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
  incrementUseCount();
  checkForConnectivityInBackground();
  if (promptAtLaunch) promptIfAllCriteriaMet();
}

void RatePrompt::applicationWillEnterForeground() {
  if (!platform_.applicationState || platform_.applicationState() != ApplicationState::Background) return;
  incrementUseCount();
  checkForConnectivityInBackground();
  if (promptAtLaunch) promptIfAllCriteriaMet();
}

void RatePrompt::incrementUseCount() { (void)platform_.defaults->setInteger(kRatePromptUseCountKey, usesCount() + 1); }

void RatePrompt::logEvent(bool deferPrompt) {
  (void)platform_.defaults->setInteger(kRatePromptEventCountKey, eventCount() + 1);
  if (!deferPrompt) promptIfAllCriteriaMet();
}

// --- the rules -------------------------------------------------------------

bool RatePrompt::shouldPromptForRating() const {
  if (previewMode) return true;
  if (ratedThisVersion()) return false;
  if (ratedAnyVersion() && !promptForNewVersionIfUserRated) return false;
  if (declinedAnyVersion()) return false;  // for good, whatever the version
  const double sinceFirstUse = now() - firstUsed().value_or(DefaultsDate{now()}).secondsSince1970;
  if (sinceFirstUse < daysUntilPrompt * kSecondsPerDay) return false;
  if (usesCount() < usesUntilPrompt && eventCount() < eventsUntilPrompt) return false;
  if (usesPerWeek() < usesPerWeekForPrompt) return false;
  const std::optional<DefaultsDate> reminded = lastReminded();
  if (!reminded) return true;
  return now() - reminded->secondsSince1970 >= remindPeriod * kSecondsPerDay;
}

void RatePrompt::promptIfAllCriteriaMet() {
  const bool should = shouldPromptForRating();
  log(verboseLogging, should ? "the rules are met; checking the store first"
                             : "no prompt (" + std::to_string(usesCount()) + " uses so far)");
  if (should) promptIfNetworkAvailable();
}

void RatePrompt::promptIfNetworkAvailable() {
  if (checkingForPrompt_ || checkingForAppStoreID_) return;
  checkingForPrompt_ = true;
  checkForConnectivityInBackground();
}

// --- the store lookup --------------------------------------------------------

std::string RatePrompt::lookupURL() const {
  std::string url = lookupServiceBase(platform_.lookupHost) + "/" + appStoreCountry + "/lookup";
  url += appStoreID_ != 0 ? "?id=" + std::to_string(appStoreID_) : "?bundleId=" + applicationBundleID;
  return url;
}

// What the lookup asks, taken on the main thread for the lookup's own.
struct RatePrompt::LookupQuestion {
  std::string url, bundleID, version;
  bool checkVersion;    // only the newest version may prompt
  bool missingIsError;  // a missing record is error 2
  double timeout;
};

// The store's answer read as the rules say: the record is the last of
// "results"; its bundle identifier must be ours; its version must not be
// newer than ours.
RatePrompt::LookupAnswer RatePrompt::readLookup(const HttpOutcome& outcome, const LookupQuestion& question) {
  LookupAnswer answer;
  if (!outcome.response || outcome.response->status != 200) {
    answer.error = failureOf(outcome);
    return answer;
  }
  const auto read = readLookupAnswer(outcome.response->body);
  if (!read) {
    answer.error = DomainError{"JSONErrorDomain", 3840, read.error().message};
    return answer;
  }
  const std::optional<StoreRecord>& record = *read;
  if (record && record->bundleId == question.bundleID) {
    answer.genreId = record->primaryGenreId;
    answer.trackId = record->trackId;
    if (question.checkVersion && compareNumeric(record->version, question.version) > 0)
      answer.error = DomainError{kRatePromptErrorDomain, RatePromptErrorApplicationIsNotLatestVersion,
                                 "Installed app is not the latest version available"};
  } else if (record && record->bundleId) {
    answer.error = DomainError{kRatePromptErrorDomain, RatePromptErrorBundleIdDoesNotMatchAppStore,
                               replaceAll("Application bundle ID does not match expected value of %@", "%@",
                                          *record->bundleId)};
  } else if (question.missingIsError) {
    answer.error = DomainError{kRatePromptErrorDomain, RatePromptErrorApplicationNotFoundOnAppStore,
                               kApplicationNotFoundText};
  }
  return answer;
}

void RatePrompt::checkForConnectivityInBackground() {
  // One lookup at a time in the process; a request while one runs leaves
  // the running one's result to serve whoever waits.
  bool expected = false;
  if (!lookupRunning_.compare_exchange_strong(expected, true)) return;

  // What the lookup thread reads, taken now on the main thread.
  const LookupQuestion question{lookupURL(),
                                applicationBundleID,
                                applicationVersion,
                                onlyPromptIfLatestVersion && !previewMode,
                                (appStoreID_ != 0 || !ratingsURL()) && !previewMode,
                                lookupTimeout};
  log(verboseLogging, "looking up " + question.url);
  auto request = platform_.request;
  Animator* mainQueue = platform_.mainQueue;
  auto gone = gone_;
  auto reportOnMain = lifetime_.guard([this](const LookupAnswer& answer) { report(answer); });

  std::thread([question, request, mainQueue, gone, reportOnMain] {
    const LookupAnswer answer = readLookup(request(question.url, question.timeout), question);
    // The answer on the main thread, waited for, unless the prompt has gone.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> reported = done->get_future();
    {
      const std::lock_guard lock(gone->mutex);
      if (gone->gone || mainQueue == nullptr) done->set_value();
      else mainQueue->after(0, [reportOnMain, answer, done] {
        reportOnMain(answer);
        done->set_value();
      });
    }
    while (reported.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      const std::lock_guard lock(gone->mutex);
      if (gone->gone) break;
    }
    lookupRunning_.store(false);
  }).detach();
}

void RatePrompt::report(const LookupAnswer& answer) {
  if (answer.genreId && appStoreGenreID_ == 0) appStoreGenreID_ = *answer.genreId;
  if (answer.trackId && appStoreID_ == 0) setAppStoreID(*answer.trackId);
  const bool refusedWhileKnown =
      answer.error && answer.error->domain == kPOSIXErrorDomain && answer.error->code == 1 && appStoreID_ != 0;
  if (answer.error && !refusedWhileKnown) {
    connectionError(*answer.error);
  } else if (appStoreID_ != 0 || previewMode) {
    connectionSucceeded();
  }
}

void RatePrompt::connectionSucceeded() {
  if (checkingForAppStoreID_) {
    checkingForAppStoreID_ = false;
    checkingForPrompt_ = false;
    openRatingsPageInAppStore();
  } else if (checkingForPrompt_) {
    checkingForPrompt_ = false;
    if (delegateOrDefault().RatePromptShouldPromptForRating()) promptForRating();
  }
}

void RatePrompt::connectionError(const DomainError& error) {
  log(verboseLogging, "the lookup failed: " + error.description + " (" + error.domain + " " + std::to_string(error.code) + ")");
  if (!checkingForPrompt_ && !checkingForAppStoreID_) return;
  checkingForPrompt_ = false;
  checkingForAppStoreID_ = false;
  delegateOrDefault().RatePromptCouldNotConnectToAppStore(error);
  post(kRatePromptCouldNotConnectToAppStore, error);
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
    alert.cancelButtonIndex = static_cast<int>(alert.buttons.size());
    alert.buttons.push_back(cancel);
  }
  const int remindIndex = remind.empty() ? -1 : static_cast<int>(alert.buttons.size());
  if (!remind.empty()) alert.buttons.push_back(remind);
  const bool hasCancel = !cancel.empty();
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
  if (!explicitRatingsURL && appStoreID_ == 0) {
    // The identifier first; the page opens when the lookup succeeds.
    checkingForAppStoreID_ = true;
    if (!checkingForPrompt_) checkForConnectivityInBackground();
    return;
  }
  if (platform_.openURL) platform_.openURL(*ratingsURL());
  delegateOrDefault().RatePromptDidOpenAppStore();
  post(kRatePromptDidOpenAppStore);
}

std::optional<std::string> RatePrompt::ratingsURL() const {
  if (explicitRatingsURL) return explicitRatingsURL;
  if (appStoreID_ == 0) return std::nullopt;
  const std::string id = std::to_string(appStoreID_);
  std::string url = "itms-apps://" + platform_.storeHost;
  const double system = std::strtod(platform_.systemVersion.c_str(), nullptr);
  if (system >= 7.0 && system < 7.1) return url + "/app/id" + id;
  return url + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" + id +
         "&pageNumber=0&sortOrdering=2&mt=8";
}

// --- texts -------------------------------------------------------------------

const LocalizedStrings& RatePrompt::componentTable() const {
  if (componentTable_) return *componentTable_;
  std::filesystem::path folder = platform_.componentBundle;
  if (useAllAvailableLanguages && !folder.empty()) {
    const std::string language = platform_.preferredLanguages.empty() ? "en" : platform_.preferredLanguages.front();
    const auto localization = [&](const std::string& name) { return folder / (name + ".lproj"); };
    std::error_code ec;
    if (std::filesystem::is_directory(localization(language), ec)) {
      folder = localization(language);
    } else if (const std::string base = language.substr(0, language.find('-'));
               std::filesystem::is_directory(localization(base), ec)) {
      folder = localization(base);
    }
  }
  LocalizedStrings table(folder / "Localizable.json");
  // No table of our own: the application's serves.
  componentTable_ = table.loaded() ? std::move(table) : platform_.mainTable;
  return *componentTable_;
}

std::string RatePrompt::localizedStringForKey(const std::string& key, const std::string& defaultText) const {
  const std::string ours = componentTable().text(key, defaultText);
  return platform_.mainTable.text(key, ours);
}

std::string RatePrompt::named(const std::string& text) const { return replaceAll(text, "%@", applicationName); }

std::string RatePrompt::messageTitle() const { return named(localizedStringForKey("RatePromptMessageTitle", "Rate %@")); }

std::string RatePrompt::message() const {
  const bool game = appStoreGenreID_ == kGameGenreID;
  std::string text = game ? localizedStringForKey("RatePromptGameMessage", kGameMessage)
                          : localizedStringForKey("RatePromptAppMessage", kAppMessage);
  if (ratedAnyVersion()) text = localizedStringForKey("RatePromptUpdateMessage", text);
  return named(text);
}

std::string RatePrompt::rateButtonLabel() const { return named(localizedStringForKey("RatePromptRateButton", "Rate It Now")); }
std::string RatePrompt::cancelButtonLabel() const { return named(localizedStringForKey("RatePromptCancelButton", "No, Thanks")); }
std::string RatePrompt::remindButtonLabel() const {
  return named(localizedStringForKey("RatePromptRemindButton", "Remind Me Later"));
}

// --- reports -----------------------------------------------------------------

RatePromptDelegate& RatePrompt::delegateOrDefault() const {
  static RatePromptDelegate applicationDelegate;
  return delegate != nullptr ? *delegate : applicationDelegate;
}

void RatePrompt::post(const char* name, std::any object) {
  if (platform_.notifications != nullptr) platform_.notifications->post(name, std::move(object));
}

}  // namespace vortana
