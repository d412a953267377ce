// The person's locale as the environment gives it (LC_ALL, LC_MESSAGES,
// LANG; LANGUAGE for the order of preferred languages).
#pragma once

#include <string>
#include <vector>

namespace vortana {

// The current locale's country or region code as written there ("DE",
// "150"), or empty when it names none ("C", "en").
std::string currentCountryCode();

// The preferred languages, first choice first, as language tags ("de-AT",
// "en"); empty when the environment names none.
std::vector<std::string> preferredLanguages();

// Reads one locale name ("es_150.UTF-8@euro"): its language tag and its
// country part.
struct LocaleName {
  std::string language;  // "es-150"; empty for "C" and "POSIX"
  std::string country;   // "150"
};
LocaleName parseLocaleName(const std::string& name);

}  // namespace vortana
