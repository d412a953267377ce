// What the rating prompt's parts share: its log line, the name filled into
// texts, the store's genre of games, and the answer its lookup thread hands
// to the main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "settings/RatePrompt.h"

namespace vortana {

inline constexpr long kGameGenreID = 6014;

// `text` with every `from` replaced by `to` (the name for "%@").
inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What the prompt decides, on standard error, when told to say it.
inline void logRatePrompt(bool verbose, const std::string& line) {
  if (verbose) std::fprintf(stderr, "RatePrompt: %s\n", line.c_str());
}

// What the lookup thread found, handed to the main thread.
struct RatePrompt::LookupAnswer {
  std::optional<DomainError> error;
  std::optional<std::uint64_t> trackId;
  std::optional<std::uint64_t> genreId;
};

}  // namespace vortana
