/*
 * Reads the messages locale from the environment and turns POSIX locale names into language tags
 * and country codes. preferredLanguages gathers LANGUAGE's colon-separated list, then the locale
 * itself, dropping duplicates and names that give no language.
 */
#include "platform/foundation/LocaleInfo.h"

#include <cstdlib>
#include <sstream>

namespace vortana {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The locale the messages are shown in: the first of these that is set.
std::string messagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (std::string value = environment(name); !value.empty()) return value;
  return "";
}

}  // namespace

LocaleName parseLocaleName(const std::string& name) {
  // "de_AT.UTF-8" becomes base "de_AT" and then {"de-AT", "AT"}; "en" has no underscore and gives
  // {"en", ""}.
  const std::string base = name.substr(0, name.find_first_of(".@"));
  if (base.empty() || base == "C" || base == "POSIX") return {};
  const auto underscore = base.find('_');
  if (underscore == std::string::npos) return {base, ""};
  return {base.substr(0, underscore) + "-" + base.substr(underscore + 1), base.substr(underscore + 1)};
}

std::string currentCountryCode() { return parseLocaleName(messagesLocale()).country; }

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> languages;
  const auto add = [&](const std::string& name) {
    const std::string tag = parseLocaleName(name).language;
    if (tag.empty()) return;
    for (const std::string& known : languages)
      if (known == tag) return;
    languages.push_back(tag);
  };
  // LANGUAGE only counts with a real locale (as gettext has it).
  const std::string locale = messagesLocale();
  // With LANGUAGE="fr:de" and LANG=en_US.UTF-8 the result is fr, de, en-US; with LANG=C the
  // LANGUAGE list is ignored and the result is empty.
  if (!parseLocaleName(locale).language.empty()) {
    std::istringstream list(environment("LANGUAGE"));
    std::string name;
    while (std::getline(list, name, ':')) add(name);
  }
  add(locale);
  return languages;
}

}  // namespace vortana
