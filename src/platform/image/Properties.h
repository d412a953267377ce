// The image property dictionary: the phone platform's model of a picture's
// metadata. Top-level keys describe the picture ("Orientation",
// "PixelWidth", "PixelHeight", "ColorModel", "Depth", "DPIWidth", …); the
// sub-dictionaries "{TIFF}", "{Exif}", "{GPS}", "{IPTC}" and "{XMP}" hold the
// tags of each metadata block under their common names. Numbers are integers
// or reals (rationals become reals), texts are strings, multi-valued tags are
// arrays and opaque blocks (a maker note) are bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vortana {

class PropertyValue;
using PropertyArray = std::vector<PropertyValue>;
using PropertyData = std::vector<std::uint8_t>;
using PropertyDictionary = std::map<std::string, PropertyValue, std::less<>>;

class PropertyValue {
 public:
  using Storage = std::variant<std::int64_t, double, std::string, PropertyData, PropertyArray, PropertyDictionary>;

  PropertyValue() : storage_(std::int64_t{0}) {}
  PropertyValue(int v) : storage_(std::int64_t{v}) {}                     // NOLINT: values convert implicitly
  PropertyValue(long v) : storage_(std::int64_t{v}) {}                    // NOLINT
  PropertyValue(long long v) : storage_(static_cast<std::int64_t>(v)) {}  // NOLINT
  PropertyValue(double v) : storage_(v) {}                                // NOLINT
  PropertyValue(std::string v) : storage_(std::move(v)) {}                // NOLINT
  PropertyValue(const char* v) : storage_(std::string(v)) {}              // NOLINT
  PropertyValue(PropertyData v) : storage_(std::move(v)) {}               // NOLINT
  PropertyValue(PropertyArray v) : storage_(std::move(v)) {}              // NOLINT
  PropertyValue(PropertyDictionary v) : storage_(std::move(v)) {}         // NOLINT

  bool isInteger() const { return std::holds_alternative<std::int64_t>(storage_); }
  bool isReal() const { return std::holds_alternative<double>(storage_); }
  bool isNumber() const { return isInteger() || isReal(); }
  bool isString() const { return std::holds_alternative<std::string>(storage_); }
  bool isData() const { return std::holds_alternative<PropertyData>(storage_); }
  bool isArray() const { return std::holds_alternative<PropertyArray>(storage_); }
  bool isDictionary() const { return std::holds_alternative<PropertyDictionary>(storage_); }

  // Numbers read as either kind; other kinds read as 0.
  double toReal() const;
  std::int64_t toInteger() const;
  const std::string& string() const { return std::get<std::string>(storage_); }
  const PropertyData& data() const { return std::get<PropertyData>(storage_); }
  const PropertyArray& array() const { return std::get<PropertyArray>(storage_); }
  const PropertyDictionary& dictionary() const { return std::get<PropertyDictionary>(storage_); }
  PropertyDictionary& dictionary() { return std::get<PropertyDictionary>(storage_); }

  const Storage& storage() const { return storage_; }
  friend bool operator==(const PropertyValue& a, const PropertyValue& b) { return a.storage_ == b.storage_; }

 private:
  Storage storage_;
};

// Well-known keys, named as the platform names them.
namespace property {
inline constexpr const char* kOrientation = "Orientation";
inline constexpr const char* kPixelWidth = "PixelWidth";
inline constexpr const char* kPixelHeight = "PixelHeight";
inline constexpr const char* kColorModel = "ColorModel";
inline constexpr const char* kDepth = "Depth";
inline constexpr const char* kDPIWidth = "DPIWidth";
inline constexpr const char* kDPIHeight = "DPIHeight";
inline constexpr const char* kProfileName = "ProfileName";
inline constexpr const char* kTIFF = "{TIFF}";
inline constexpr const char* kExif = "{Exif}";
inline constexpr const char* kGPS = "{GPS}";
inline constexpr const char* kIPTC = "{IPTC}";
inline constexpr const char* kXMP = "{XMP}";
}  // namespace property

// Sets the top-level "Orientation" and, where a "{TIFF}" dictionary is
// present, its "Orientation" too (EXIF numbering, 1 = upright).
void setOrientationProperty(PropertyDictionary& dict, long exifValue);

// Looks a key up in a dictionary; nullptr when it is absent.
const PropertyValue* findProperty(const PropertyDictionary& dict, std::string_view key);
// Looks up sub-dictionary `group` and a key inside it.
const PropertyValue* findProperty(const PropertyDictionary& dict, std::string_view group, std::string_view key);

}  // namespace vortana
