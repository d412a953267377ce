// Values that belong to a deployment rather than to the program: the
// application's Instagram account and store identifiers, the feedback
// address, and the maker's other three applications. Read from
// resources/deployment.json (documented in docs/deployment.md).
#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace vortana {

struct OtherApplication {
  std::string nameKey;     // the string-table key of its name
  std::string identifier;  // its store identifier (decimal)
};

struct Deployment {
  std::string instagramAccount;
  std::string instagramWeb;  // the account's web profile page
  std::string storeHost;     // e.g. "apps.apple.com"
  std::string lookupHost;    // the store's lookup service, e.g. "itunes.apple.com"
  std::string appStoreIdentifier;
  std::string feedbackAddress;
  std::array<OtherApplication, 3> otherApplications;

  // The file's values; a missing or malformed file, or a missing value,
  // leaves the field empty (its link then does nothing).
  static Deployment load(const std::filesystem::path& file);
};

}  // namespace vortana
