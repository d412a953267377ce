/*
 * Sets how the rating prompt counts days, uses and reminders, and at launch removes earlier runs'
 * leftover temporary folders before emptying this run's own.
 */
#include "ui/app/AppDelegate.h"

#include "platform/foundation/TemporaryDirectory.h"
#include "settings/RatePrompt.h"

namespace vortana {

void AppDelegate::initialize(RatePrompt& prompt) {
  prompt.applicationBundleID = "com.pelbrook.vortana";
  prompt.onlyPromptIfLatestVersion = true;
  prompt.promptForNewVersionIfUserRated = true;
  prompt.daysUntilPrompt = 3;
  prompt.remindPeriod = 3;
  prompt.usesUntilPrompt = 5;
  prompt.verboseLogging = false;
}

bool AppDelegate::didFinishLaunching() {
  removeStaleTemporaryDirectories(temporaryBase());
  emptyTemporaryDirectory(temporaryDirectory_);
  return true;
}

}  // namespace vortana
