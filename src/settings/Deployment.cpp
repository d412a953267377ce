/*
 * Reads a deployment's settings from a JSON file into a Deployment, leaving each field empty when
 * its value is absent or not of the expected kind.
 */
#include "settings/Deployment.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace vortana {

Deployment Deployment::load(const std::filesystem::path& file) {
  Deployment d;
  std::ifstream in(file);
  if (!in) return d;
  // With exceptions off, malformed input yields a discarded value rather than throwing. That value
  // is not an object, so the next line returns the empty Deployment.
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (!json.is_object()) return d;
  // A key that is present but not a string, for example a number, reads as empty.
  const auto text = [&json](const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  d.instagramAccount = text("instagramAccount");
  d.instagramWeb = text("instagramWeb");
  d.storeHost = text("storeHost");
  d.lookupHost = text("lookupHost");
  d.appStoreIdentifier = text("appStoreIdentifier");
  d.feedbackAddress = text("feedbackAddress");
  if (const auto apps = json.find("otherApplications"); apps != json.end() && apps->is_array()) {
    // Bounded by both sizes: entries past the third are ignored, and a shorter array leaves the
    // remaining slots empty.
    for (std::size_t i = 0; i < d.otherApplications.size() && i < apps->size(); ++i) {
      const auto& app = (*apps)[i];
      // A non-object entry leaves its slot empty but keeps its position, so later entries still
      // land at their own index.
      if (!app.is_object()) continue;
      d.otherApplications[i].nameKey = app.value("nameKey", std::string());
      d.otherApplications[i].identifier = app.value("identifier", std::string());
    }
  }
  return d;
}

}  // namespace vortana
