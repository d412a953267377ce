// A small user-defaults store: named booleans kept in a file under the XDG
// config folder ($XDG_CONFIG_HOME/vortana/defaults, else
// ~/.config/vortana/defaults), one "key=YES" or "key=NO" line each, written
// atomically on every change. An absent key reads NO, as on the phone.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/foundation/Result.h"

namespace vortana {

class UserDefaults {
 public:
  // The store at the standard place.
  static std::filesystem::path standardPath();
  explicit UserDefaults(std::filesystem::path file);

  bool boolForKey(const std::string& key) const;
  // Stores the value and writes the file at once.
  Status setBool(const std::string& key, bool value);
  bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
  // Reads the file again (another process may have changed it).
  void reload();

 private:
  std::filesystem::path file_;
  std::map<std::string, bool> values_;
};

}  // namespace vortana
