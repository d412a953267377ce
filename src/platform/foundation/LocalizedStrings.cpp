/*
 * Loads a flat JSON object of texts once, at construction, and answers lookups by key from the
 * resulting map.
 */
#include "platform/foundation/LocalizedStrings.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace vortana {

LocalizedStrings::LocalizedStrings(const std::filesystem::path& table) {
  std::ifstream in(table);
  if (!in) return;
  // Parsing without exceptions turns malformed input into a non-object, so loaded stays false;
  // values that are not strings are skipped.
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (!json.is_object()) return;
  loaded_ = true;
  for (const auto& [key, value] : json.items())
    if (value.is_string()) texts_[key] = value.get<std::string>();
}

std::string LocalizedStrings::text(const std::string& key) const { return text(key, key); }

std::string LocalizedStrings::text(const std::string& key, const std::string& fallback) const {
  const auto it = texts_.find(key);
  return it != texts_.end() ? it->second : fallback;
}

}  // namespace vortana
