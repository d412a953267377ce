/*
 * Holds the fixed table of device screens and the ways to pick one: the default by position, one
 * by name with an optional landscape suffix, or a resizable desktop window built fresh. Lookups
 * hand back copies, so setting the landscape flag never changes the shared table.
 */
#include "ui/platform/DeviceProfile.h"

#include "platform/foundation/VersionCompare.h"

namespace vortana {

// True only when the comparison ranks systemVersion strictly above "11", so a version of exactly
// "11" gives false.
bool DeviceProfile::systemAfter11() const { return compareNumeric(systemVersion, "11") > 0; }

const std::vector<DeviceProfile>& deviceProfiles() {
  // Built once, on the first call, by function-local static initialisation.
  static const std::vector<DeviceProfile> profiles = {
      {"iphone-se", "iPhone8,4", 320, 568, InterfaceIdiom::Phone, 2},
      {"iphone-8", "iPhone10,1", 375, 667, InterfaceIdiom::Phone, 2},
      {"iphone-8-plus", "iPhone10,2", 414, 736, InterfaceIdiom::Phone, 3},
      {"iphone-x", "iPhone10,3", 375, 812, InterfaceIdiom::Phone, 3},
      {"ipad", "iPad7,5", 768, 1024, InterfaceIdiom::Pad, 2},
      {"ipad-pro-10.5", "iPad7,3", 834, 1112, InterfaceIdiom::Pad, 2},
      {"ipad-pro-12.9", "iPad7,1", 1024, 1366, InterfaceIdiom::Pad, 2},
  };
  return profiles;
}

// Index 2 is the 414 × 736 phone, so reordering the table changes the default.
const DeviceProfile& defaultDeviceProfile() { return deviceProfiles()[2]; }

DeviceProfile desktopProfile(double width, double height) {
  DeviceProfile profile{"desktop", "", width, height, InterfaceIdiom::Pad, 2};
  profile.resizable = true;
  return profile;
}

std::optional<DeviceProfile> deviceProfileNamed(const std::string& name) {
  const std::string suffix = "-landscape";
  // The length check stops a bare "-landscape" from matching an empty base name;
  // "iphone-x-landscape" gives base "iphone-x" with landscape true.
  const bool landscape = name.size() > suffix.size() && name.ends_with(suffix);
  const std::string base = landscape ? name.substr(0, name.size() - suffix.size()) : name;
  // Taken by value, so the landscape flag is set on the returned copy only.
  for (DeviceProfile profile : deviceProfiles()) {
    if (profile.name == base) {
      profile.landscape = landscape;
      return profile;
    }
  }
  return std::nullopt;
}

}  // namespace vortana
