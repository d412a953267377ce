/*
 * Launch hook that empties the temporary directory given at construction, then returns true.
 */
#include "app/AppDelegate.h"

#include "platform/foundation/TemporaryDirectory.h"

namespace vortana {

bool AppDelegate::didFinishLaunching() {
  emptyTemporaryDirectory(temporaryDirectory_);
  return true;
}

}  // namespace vortana
