/*
 * Maps a look's digit or name to its index in kLookNames.
 */
#include "looks/LookNames.h"

#include <cctype>

namespace vortana {

std::optional<int> lookIndex(std::string_view text) {
  // With five names, "0"…"4" are taken as indices directly. "5" goes on to the names and matches
  // none.
  if (text.size() == 1 && text[0] >= '0' && text[0] < '0' + static_cast<int>(kLookNames.size())) return text[0] - '0';
  for (std::size_t k = 0; k < kLookNames.size(); ++k) {
    const std::string_view name = kLookNames[k];
    if (name.size() != text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(text[i])) == name[i];
    if (same) return static_cast<int>(k);
  }
  return std::nullopt;
}

}  // namespace vortana
