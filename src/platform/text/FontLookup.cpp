/*
 * Finds a font file for a family name with fontconfig. Each candidate is matched at regular weight
 * and roman slant, the requested family first and then Helvetica-like ones. The first match whose
 * family equals the candidate, ignoring case and spaces, wins; otherwise fontconfig's sans-serif
 * pick is returned. One mutex serialises all lookups.
 */
#include "platform/text/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace vortana {
namespace {

// Makes "Helvetica Neue" and "HelveticaNeue" compare equal.
std::string lowerNoSpaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The file fontconfig picks for a family, and the family it really is.
std::pair<std::string, std::string> match(const std::string& family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (pattern == nullptr) return {};
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Config rules and then defaults fill in the pattern; FcFontMatch then answers with its closest
  // font, even for an uninstalled family.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (found == nullptr) return {};
  FcChar8* file = nullptr;
  FcChar8* foundFamily = nullptr;
  std::pair<std::string, std::string> out;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) out.first = reinterpret_cast<const char*>(file);
  if (FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch)
    out.second = reinterpret_cast<const char*>(foundFamily);
  FcPatternDestroy(found);
  return out;
}

}  // namespace

std::string findFontFile(const std::string& family) {
  static std::mutex lock;  // fontconfig's default configuration is shared
  const std::lock_guard guard(lock);
  if (FcInit() == FcFalse) return {};
  const std::vector<std::string> candidates = {family, "Helvetica Neue", "Nimbus Sans", "TeX Gyre Heros", "Helvetica"};
  for (const std::string& candidate : candidates) {
    const auto [file, found] = match(candidate);
    // A file alone does not prove the candidate is installed, since fontconfig substitutes
    // silently; the family name must match too.
    if (!file.empty() && lowerNoSpaces(found) == lowerNoSpaces(candidate)) return file;
  }
  return match("sans-serif").first;
}

}  // namespace vortana
