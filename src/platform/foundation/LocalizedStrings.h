// The screens' texts by key, from a JSON table ({"key": "text", ...}) in the
// resources' strings folder ("en.json" for now). A key missing from the
// table shows as the key itself.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace vortana {

class LocalizedStrings {
 public:
  LocalizedStrings() = default;
  // An unreadable or malformed table leaves every key showing as itself.
  explicit LocalizedStrings(const std::filesystem::path& table);
  std::string text(const std::string& key) const;

 private:
  std::map<std::string, std::string> texts_;
};

}  // namespace vortana
