/*
 * Reads and writes values of the property dictionary: numeric reads convert between integer and
 * real and turn every other kind into 0. Orientation writes keep the top-level key and the
 * "{TIFF}" copy in step. Lookups return a pointer, or nullptr, and never insert.
 */
#include "platform/image/Properties.h"

#include <cmath>
#include <limits>

namespace vortana {

double PropertyValue::toReal() const {
  if (isInteger()) return static_cast<double>(std::get<std::int64_t>(storage_));
  if (isReal()) return std::get<double>(storage_);
  // Strings, bytes, arrays and dictionaries read as 0.0.
  return 0.0;
}

std::int64_t PropertyValue::toInteger() const {
  if (isInteger()) return std::get<std::int64_t>(storage_);
  if (isReal()) {
    // A real read from a file can be anything: NaN is 0, and values beyond
    // the integers' range are their nearest end (converting them is undefined).
    const double v = std::get<double>(storage_);
    if (std::isnan(v)) return 0;
    // The literal is 2^63, one past the largest integer, so 1e19 gives INT64_MAX. Below the bounds
    // the cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
  }
  return 0;
}

void setOrientationProperty(PropertyDictionary& dict, long exifValue) {
  dict[property::kOrientation] = exifValue;
  // The "{TIFF}" copy is only updated, never created. Without that dictionary, or when the key
  // holds another kind, only the top-level key changes.
  if (auto it = dict.find(property::kTIFF); it != dict.end() && it->second.isDictionary())
    it->second.dictionary()["Orientation"] = exifValue;
}

const PropertyValue* findProperty(const PropertyDictionary& dict, std::string_view key) {
  const auto it = dict.find(key);
  return it == dict.end() ? nullptr : &it->second;
}

// Returns nullptr both when the group is absent and when it is not a dictionary, so callers cannot
// tell these cases apart.
const PropertyValue* findProperty(const PropertyDictionary& dict, std::string_view group, std::string_view key) {
  const PropertyValue* sub = findProperty(dict, group);
  if (sub == nullptr || !sub->isDictionary()) return nullptr;
  return findProperty(sub->dictionary(), key);
}

}  // namespace vortana
