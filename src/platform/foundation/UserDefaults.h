// A small user-defaults store: named values kept in a file under the XDG
// config folder ($XDG_CONFIG_HOME/vortana/defaults, else
// ~/.config/vortana/defaults), one line each, written atomically on every
// change (so every setter also synchronises, as the preferences need).
//
// Booleans are "key=YES" or "key=NO"; the other kinds carry their type:
// "key=int:5", "key=string:1.2" (backslash, CR and LF escaped) and
// "key=date:1765573092.25" (seconds since 1970). An absent key reads NO,
// 0, or nothing, as on the phone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/Result.h"

namespace vortana {

// A point in time, as seconds since 1970-01-01 00:00 UTC.
struct DefaultsDate {
  double secondsSince1970 = 0;
  bool operator==(const DefaultsDate&) const = default;
};

class UserDefaults {
 public:
  using Value = std::variant<bool, std::int64_t, std::string, DefaultsDate>;

  // The store at the standard place.
  static std::filesystem::path standardPath();
  explicit UserDefaults(std::filesystem::path file);

  // A boolean, or a non-zero integer; anything else reads NO.
  bool boolForKey(const std::string& key) const;
  // An integer, or a boolean as 0/1; anything else reads 0.
  std::int64_t integerForKey(const std::string& key) const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  std::optional<DefaultsDate> dateForKey(const std::string& key) const;
  bool hasKey(const std::string& key) const { return values_.count(key) != 0; }

  // Each stores the value and writes the file at once.
  Status setBool(const std::string& key, bool value) { return set(key, value); }
  Status setInteger(const std::string& key, std::int64_t value) { return set(key, value); }
  Status setString(const std::string& key, std::string value) { return set(key, std::move(value)); }
  Status setDate(const std::string& key, DefaultsDate value) { return set(key, value); }
  Status removeObjectForKey(const std::string& key);

  // Reads the file again (another process may have changed it).
  void reload();

 private:
  Status set(const std::string& key, Value value);
  Status write() const;

  std::filesystem::path file_;
  std::map<std::string, Value> values_;
};

}  // namespace vortana
