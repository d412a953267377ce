// The rating prompt's texts: the component's own table (language, then its
// base), the application's table winning, the application's name for "%@".
#include "settings/RatePromptParts.h"

namespace vortana {
namespace {

const std::string kAppMessage =
    "If you enjoy using %@, would you mind taking a moment to rate it? It won\u2019t take more than a minute. "
    "Thanks for your support!";
const std::string kGameMessage =
    "If you enjoy playing %@, would you mind taking a moment to rate it? It won\u2019t take more than a minute. "
    "Thanks for your support!";

}  // namespace

// The table is loaded once and kept in componentTable_. When useAllAvailableLanguages is set, the
// first preferred language ("en" when there is none) picks a ".lproj" folder, or failing that its
// part before the first '-'. For example, "pt-BR" tries "pt-BR.lproj" and then "pt.lproj". If
// neither folder exists, the bundle's own folder is read.
const LocalizedStrings& RatePrompt::componentTable() const {
  if (componentTable_) return *componentTable_;
  std::filesystem::path folder = platform_.componentBundle;
  if (useAllAvailableLanguages && !folder.empty()) {
    const std::string language = platform_.preferredLanguages.empty() ? "en" : platform_.preferredLanguages.front();
    const auto localization = [&](const std::string& name) { return folder / (name + ".lproj"); };
    std::error_code ec;
    // The error_code overload makes a missing or unreadable folder count as not a directory
    // instead of throwing.
    if (std::filesystem::is_directory(localization(language), ec)) {
      folder = localization(language);
    } else if (const std::string base = language.substr(0, language.find('-'));
               std::filesystem::is_directory(localization(base), ec)) {
      folder = localization(base);
    }
  }
  LocalizedStrings table(folder / "Localizable.json");
  // No table of our own: the application's serves.
  componentTable_ = table.loaded() ? std::move(table) : platform_.mainTable;
  return *componentTable_;
}

// The lookup happens in two layers: the component table's text (or defaultText) becomes the
// fallback for the main table. The application's text wins, then the component's, then the
// default.
std::string RatePrompt::localizedStringForKey(const std::string& key, const std::string& defaultText) const {
  const std::string ours = componentTable().text(key, defaultText);
  return platform_.mainTable.text(key, ours);
}

// Every "%@" becomes applicationName, so "Rate %@" with the name "Pix" reads "Rate Pix".
std::string RatePrompt::named(const std::string& text) const { return replaceAll(text, "%@", applicationName); }

std::string RatePrompt::messageTitle() const {
  return named(localizedStringForKey("RatePromptMessageTitle", "Rate %@"));
}

std::string RatePrompt::message() const {
  // appStoreGenreID_ stays 0 until a lookup reports a genre; report fills it only while it is 0.
  const bool game = appStoreGenreID_ == kGameGenreID;
  std::string text = game ? localizedStringForKey("RatePromptGameMessage", kGameMessage)
                          : localizedStringForKey("RatePromptAppMessage", kAppMessage);
  // Once any version has been rated, the update message replaces the other messages, which only
  // serve as its default.
  if (ratedAnyVersion()) text = localizedStringForKey("RatePromptUpdateMessage", text);
  return named(text);
}

std::string RatePrompt::rateButtonLabel() const {
  return named(localizedStringForKey("RatePromptRateButton", "Rate It Now"));
}
std::string RatePrompt::cancelButtonLabel() const {
  return named(localizedStringForKey("RatePromptCancelButton", "No, Thanks"));
}
std::string RatePrompt::remindButtonLabel() const {
  return named(localizedStringForKey("RatePromptRemindButton", "Remind Me Later"));
}

}  // namespace vortana
