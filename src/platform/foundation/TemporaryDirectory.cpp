#include "platform/foundation/TemporaryDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace vortana {

std::filesystem::path temporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string user;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr) {
    user = pw->pw_name;
  } else {
    user = std::to_string(::getuid());
  }
  const std::filesystem::path folder = base / ("vortana-" + user);
  std::error_code ec;
  if (std::filesystem::create_directories(folder, ec))
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  return folder;
}

void emptyTemporaryDirectory(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> entries;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() != ".LINKS") entries.push_back(it->path());
  for (const auto& entry : entries) std::filesystem::remove_all(entry, ec);
}

}  // namespace vortana
