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
  // The key's entry, or `fallback` when the table has none.
  std::string text(const std::string& key, const std::string& fallback) const;
  bool loaded() const { return loaded_; }

 private:
  std::map<std::string, std::string> texts_;
  bool loaded_ = false;
};

}  // namespace vortana
