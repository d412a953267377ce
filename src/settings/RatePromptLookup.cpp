// The rating prompt's store lookup: asked on a thread of its own (one at a
// time per process), its answer read by the rules and handed to the main
// thread.
#include <future>
#include <mutex>

#include "platform/foundation/VersionCompare.h"
#include "settings/RatePromptParts.h"
#include "settings/StoreLookup.h"

namespace vortana {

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
    answer.error = DomainError{
        kRatePromptErrorDomain, RatePromptErrorBundleIdDoesNotMatchAppStore,
        replaceAll("Application bundle ID does not match expected value of %@", "%@", *record->bundleId)};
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
  logRatePrompt(verboseLogging, "looking up " + question.url);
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
      else
        mainQueue->after(0, [reportOnMain, answer, done] {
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
  const bool refusedWhileKnown = answer.error && answer.error->domain == kPOSIXErrorDomain && answer.error->code == 1 &&
                                 appStoreID_ != 0;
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
  logRatePrompt(verboseLogging, "the lookup failed: " + error.description + " (" + error.domain + " " +
                                    std::to_string(error.code) + ")");
  if (!checkingForPrompt_ && !checkingForAppStoreID_) return;
  checkingForPrompt_ = false;
  checkingForAppStoreID_ = false;
  delegateOrDefault().RatePromptCouldNotConnectToAppStore(error);
  post(kRatePromptCouldNotConnectToAppStore, error);
}

}  // namespace vortana
