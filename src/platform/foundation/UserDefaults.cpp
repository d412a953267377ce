#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/AtomicFile.h"

namespace vortana {

std::filesystem::path UserDefaults::standardPath() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
    return std::filesystem::path(config) / "vortana" / "defaults";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".config" / "vortana" / "defaults";
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) { reload(); }

void UserDefaults::reload() {
  values_.clear();
  std::ifstream in(file_);
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;  // not ours: skip, keep the rest
    values_[line.substr(0, equals)] = line.substr(equals + 1) == "YES";
  }
}

bool UserDefaults::boolForKey(const std::string& key) const {
  const auto it = values_.find(key);
  return it != values_.end() && it->second;
}

Status UserDefaults::setBool(const std::string& key, bool value) {
  values_[key] = value;
  std::ostringstream text;
  for (const auto& [name, on] : values_) text << name << '=' << (on ? "YES" : "NO") << '\n';
  const std::string bytes = text.str();
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  return writeFileAtomically(file_, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace vortana
