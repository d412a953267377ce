// Conversion between Exiv2's tag model and the property dictionary.
//
// Exiv2 groups map onto the platform's sub-dictionaries: IFD0 ("Image") is
// "{TIFF}", the EXIF IFD ("Photo") is "{Exif}", the GPS IFD is "{GPS}" with
// the "GPS" prefix dropped from tag names and coordinates as decimal
// degrees, IPTC datasets are "{IPTC}" and the XMP packet is kept whole under
// "{XMP}" / "Packet". Structural tags (IFD pointers, strip offsets) and the
// embedded preview are not carried: the preview shows the picture as it was,
// which is wrong once a look has changed it.
#include "platform/image/Metadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/image/CaptureDate.h"

namespace vortana {
namespace {

constexpr std::size_t kMaxExifPayload = 65533 - 6;  // segment payload minus "Exif\0\0"

void initialiseExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
}

const std::set<std::string, std::less<>>& structuralTags() {
  static const std::set<std::string, std::less<>> tags = {
      "ExifTag", "GPSTag", "InteroperabilityTag", "JPEGInterchangeFormat",
      "JPEGInterchangeFormatLength", "StripOffsets", "StripByteCounts", "TileOffsets",
      "TileByteCounts", "XMLPacket", "InterColorProfile", "IPTCNAA", "SubIFDs",
      "ImageWidth", "ImageLength", "BitsPerSample", "Compression",
      "PhotometricInterpretation", "SamplesPerPixel", "PlanarConfiguration", "RowsPerStrip"};
  return tags;
}

// Exiv2 and the platform name a few EXIF tags differently.
struct Rename {
  const char* exiv2;
  const char* platform;
};
constexpr Rename kExifRenames[] = {
    {"FocalLengthIn35mmFilm", "FocalLenIn35mmFilm"},
};

std::string platformExifName(const std::string& exiv2Name) {
  for (const auto& r : kExifRenames)
    if (exiv2Name == r.exiv2) return r.platform;
  return exiv2Name;
}

std::string exiv2ExifName(const std::string& platformName) {
  for (const auto& r : kExifRenames)
    if (platformName == r.platform) return r.exiv2;
  return platformName;
}

bool isCoordinate(const std::string& gpsName) {
  return gpsName == "Latitude" || gpsName == "Longitude" || gpsName == "DestLatitude" ||
         gpsName == "DestLongitude";
}

double rationalToDouble(const Exiv2::Rational& r) {
  return r.second == 0 ? 0.0 : static_cast<double>(r.first) / r.second;
}

std::string trimNul(std::string s) {
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
  return s;
}

PropertyValue toProperty(const Exiv2::Value& value) {
  const long count = value.count();
  const auto many = [&](auto element) -> PropertyValue {
    if (count == 1) return element(0);
    PropertyArray items;
    for (long i = 0; i < count; ++i) items.push_back(element(i));
    return items;
  };
  switch (value.typeId()) {
    case Exiv2::comment:
      return trimNul(static_cast<const Exiv2::CommentValue&>(value).comment());
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::xmpText:
    case Exiv2::date:
    case Exiv2::time:
      return trimNul(value.toString());
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
      return many([&](long i) { return PropertyValue(rationalToDouble(value.toRational(i))); });
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
      return many([&](long i) { return PropertyValue(static_cast<double>(value.toFloat(i))); });
    case Exiv2::undefined:
      if (count <= 16) {
        return many([&](long i) { return PropertyValue(value.toLong(i)); });
      } else {
        PropertyData bytes(static_cast<std::size_t>(value.size()));
        value.copy(bytes.data(), Exiv2::littleEndian);
        return bytes;
      }
    default:
      return many([&](long i) { return PropertyValue(value.toLong(i)); });
  }
}

PropertyValue degreesFromDms(const Exiv2::Value& value) {
  double degrees = 0;
  double unit = 1;
  for (long i = 0; i < value.count() && i < 3; ++i, unit *= 60)
    degrees += rationalToDouble(value.toRational(i)) / unit;
  return degrees;
}

PropertyValue timeFromRationals(const Exiv2::Value& value) {
  if (value.count() < 3) return toProperty(value);
  const double h = rationalToDouble(value.toRational(0));
  const double m = rationalToDouble(value.toRational(1));
  const double s = rationalToDouble(value.toRational(2));
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%05.2f", static_cast<int>(h), static_cast<int>(m), s);
  return std::string(text);
}

void addTo(PropertyDictionary& dict, const char* group, const std::string& key,
           PropertyValue value) {
  auto [it, inserted] = dict.try_emplace(group, PropertyDictionary{});
  (void)inserted;
  it->second.dictionary()[key] = std::move(value);
}

void addExif(PropertyDictionary& dict, const Exiv2::ExifData& exif) {
  for (const auto& datum : exif) {
    const std::string group = datum.groupName();
    const std::string tag = datum.tagName();
    if (structuralTags().count(tag) != 0) continue;
    if (tag.rfind("0x", 0) == 0) continue;  // tags Exiv2 does not know by name
    if (group == "Image") {
      addTo(dict, property::kTIFF, tag, toProperty(datum.value()));
    } else if (group == "Photo") {
      addTo(dict, property::kExif, platformExifName(tag), toProperty(datum.value()));
    } else if (group == "GPSInfo") {
      const std::string name = tag.rfind("GPS", 0) == 0 ? tag.substr(3) : tag;
      PropertyValue value = isCoordinate(name)  ? degreesFromDms(datum.value())
                            : name == "TimeStamp" ? timeFromRationals(datum.value())
                                                  : toProperty(datum.value());
      addTo(dict, property::kGPS, name, std::move(value));
    }
    // Interoperability, thumbnail (IFD1) and decoded maker-note groups are
    // not carried; an undecoded maker note stays in "{Exif}" as bytes.
  }
  if (const auto* orientation = findProperty(dict, property::kTIFF, "Orientation"))
    dict[property::kOrientation] = orientation->toInteger();
  if (const auto* x = findProperty(dict, property::kTIFF, "XResolution"))
    dict[property::kDPIWidth] = x->toReal();
  if (const auto* y = findProperty(dict, property::kTIFF, "YResolution"))
    dict[property::kDPIHeight] = y->toReal();
}

void addIptc(PropertyDictionary& dict, const Exiv2::IptcData& iptc) {
  if (iptc.empty()) return;
  PropertyDictionary out;
  for (const auto& datum : iptc) {
    if (datum.recordName() != "Application2") continue;
    const std::string name = datum.tagName();
    PropertyValue value = trimNul(datum.toString());
    auto it = out.find(name);
    if (it == out.end()) {
      out.emplace(name, std::move(value));
    } else if (it->second.isArray()) {
      PropertyArray items = it->second.array();
      items.push_back(std::move(value));
      it->second = std::move(items);
    } else {
      it->second = PropertyArray{it->second, std::move(value)};
    }
  }
  if (!out.empty()) dict[property::kIPTC] = std::move(out);
}

// ---- writing ---------------------------------------------------------------

// The closest fraction with a denominator up to `maxDen` (continued fractions),
// so 1/120 s stays 1/120 and f/1.8 stays 9/5 after a trip through a real.
template <typename Int>
std::pair<Int, Int> bestRational(double x, Int maxDen) {
  const bool negative = x < 0;
  x = std::fabs(x);
  if (!std::isfinite(x)) return {0, 1};
  long long h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  double rest = x;
  for (int i = 0; i < 40; ++i) {
    const double whole = std::floor(rest);
    if (whole > 4e9) break;
    const auto a = static_cast<long long>(whole);
    const long long h2 = a * h1 + h0;
    const long long k2 = a * k1 + k0;
    if (k2 > static_cast<long long>(maxDen) || h2 > static_cast<long long>(maxDen) * 4096) break;
    h0 = h1; h1 = h2; k0 = k1; k1 = k2;
    const double frac = rest - whole;
    if (frac < 1e-12 || std::fabs(static_cast<double>(h1) / static_cast<double>(k1) - x) < 1e-12)
      break;
    rest = 1.0 / frac;
  }
  if (k1 == 0) return {0, 1};
  return {static_cast<Int>(negative ? -h1 : h1), static_cast<Int>(k1)};
}

std::vector<double> numbersOf(const PropertyValue& p) {
  std::vector<double> out;
  if (p.isNumber()) out.push_back(p.toReal());
  if (p.isArray())
    for (const auto& item : p.array())
      if (item.isNumber()) out.push_back(item.toReal());
  return out;
}

std::unique_ptr<Exiv2::Value> makeValue(Exiv2::TypeId type, const PropertyValue& p) {
  auto value = Exiv2::Value::create(type);
  std::ostringstream text;
  switch (type) {
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::comment:
      if (!p.isString()) return nullptr;
      if (value->read(p.string()) != 0) return nullptr;
      return std::unique_ptr<Exiv2::Value>(value.release());
    case Exiv2::undefined:
      if (p.isData()) {
        value->read(p.data().data(), static_cast<long>(p.data().size()), Exiv2::littleEndian);
      } else if (p.isString()) {
        value->read(reinterpret_cast<const Exiv2::byte*>(p.string().data()),
                    static_cast<long>(p.string().size()), Exiv2::littleEndian);
      } else {
        std::vector<Exiv2::byte> bytes;
        for (double d : numbersOf(p)) bytes.push_back(static_cast<Exiv2::byte>(d));
        value->read(bytes.data(), static_cast<long>(bytes.size()), Exiv2::littleEndian);
      }
      return std::unique_ptr<Exiv2::Value>(value.release());
    case Exiv2::unsignedRational:
      for (double d : numbersOf(p)) {
        const auto [n, den] = bestRational<std::uint32_t>(std::max(d, 0.0), 1000000);
        text << n << '/' << den << ' ';
      }
      break;
    case Exiv2::signedRational:
      for (double d : numbersOf(p)) {
        const auto [n, den] = bestRational<std::int32_t>(d, 1000000);
        text << n << '/' << den << ' ';
      }
      break;
    default:
      if (p.isString()) {
        text << p.string();
      } else {
        for (double d : numbersOf(p)) text << static_cast<long long>(std::llround(d)) << ' ';
      }
      break;
  }
  std::string s = text.str();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.empty() || value->read(s) != 0) return nullptr;
  return std::unique_ptr<Exiv2::Value>(value.release());
}

void putTag(Exiv2::ExifData& exif, const std::string& keyName, const PropertyValue& p) {
  try {
    const Exiv2::ExifKey key(keyName);
    Exiv2::TypeId type = key.defaultTypeId();
    if (type == Exiv2::invalidTypeId || type == Exiv2::unsignedByte) {
      if (p.isString()) type = Exiv2::asciiString;
    }
    if (const auto value = makeValue(type, p)) exif.add(key, value.get());
  } catch (const Exiv2::AnyError&) {
    // A name Exiv2 does not know cannot be written; the others still are.
  }
}

std::string dmsText(double degrees) {
  degrees = std::fabs(degrees);
  const double d = std::floor(degrees);
  const double m = std::floor((degrees - d) * 60);
  const double s = (degrees - d - m / 60) * 3600;
  std::ostringstream text;
  text << static_cast<long>(d) << "/1 " << static_cast<long>(m) << "/1 "
       << std::llround(s * 10000) << "/10000";
  return text.str();
}

void putGps(Exiv2::ExifData& exif, const std::string& name, const PropertyValue& p) {
  const std::string keyName = "Exif.GPSInfo.GPS" + name;
  try {
    if (isCoordinate(name) && p.isNumber()) {
      auto value = Exiv2::Value::create(Exiv2::unsignedRational);
      value->read(dmsText(p.toReal()));
      exif.add(Exiv2::ExifKey(keyName), value.get());
      return;
    }
    if (name == "TimeStamp" && p.isString()) {
      int h = 0, m = 0;
      double s = 0;
      if (std::sscanf(p.string().c_str(), "%d:%d:%lf", &h, &m, &s) == 3) {
        auto value = Exiv2::Value::create(Exiv2::unsignedRational);
        std::ostringstream text;
        text << h << "/1 " << m << "/1 " << std::llround(s * 100) << "/100";
        value->read(text.str());
        exif.add(Exiv2::ExifKey(keyName), value.get());
      }
      return;
    }
  } catch (const Exiv2::AnyError&) {
    return;
  }
  putTag(exif, keyName, p);
}

Exiv2::ExifData exifFromProperties(const PropertyDictionary& dict) {
  Exiv2::ExifData exif;
  if (const auto* tiff = findProperty(dict, property::kTIFF); tiff && tiff->isDictionary())
    for (const auto& [name, value] : tiff->dictionary())
      if (structuralTags().count(name) == 0) putTag(exif, "Exif.Image." + name, value);
  if (const auto* e = findProperty(dict, property::kExif); e && e->isDictionary())
    for (const auto& [name, value] : e->dictionary())
      if (structuralTags().count(name) == 0)
        putTag(exif, "Exif.Photo." + exiv2ExifName(name), value);
  if (const auto* gps = findProperty(dict, property::kGPS); gps && gps->isDictionary())
    for (const auto& [name, value] : gps->dictionary()) putGps(exif, name, value);
  // The top-level orientation is the one the platform writes.
  if (const auto* orientation = findProperty(dict, property::kOrientation)) {
    exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(orientation->toInteger());
  }
  return exif;
}

Exiv2::IptcData iptcFromProperties(const PropertyDictionary& dict) {
  Exiv2::IptcData iptc;
  const auto* group = findProperty(dict, property::kIPTC);
  if (group == nullptr || !group->isDictionary()) return iptc;
  for (const auto& [name, value] : group->dictionary()) {
    try {
      const Exiv2::IptcKey key("Iptc.Application2." + name);
      const auto addOne = [&](const PropertyValue& item) {
        if (!item.isString()) return;
        auto v = Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(key.tag(), key.record()));
        if (v->read(item.string()) == 0) iptc.add(key, v.get());
      };
      if (value.isArray()) {
        for (const auto& item : value.array()) addOne(item);
      } else {
        addOne(value);
      }
    } catch (const Exiv2::AnyError&) {
    }
  }
  return iptc;
}

std::size_t encodedExifSize(const Exiv2::ExifData& exif) {
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
  return blob.size();
}

// Groups of the TIFF/EXIF standard; every other group is a decoded maker note.
bool isStandardGroup(const std::string& group) {
  return group == "Image" || group == "Photo" || group == "GPSInfo" || group == "Iop" ||
         group == "Thumbnail" || group.rfind("Image", 0) == 0 || group.rfind("SubImage", 0) == 0;
}

bool isKeptWhenShrinking(const Exiv2::Exifdatum& datum) {
  const std::string group = datum.groupName();
  const std::string tag = datum.tagName();
  return group == "GPSInfo" || tag == "Orientation" || tag == "DateTimeOriginal" ||
         tag == "DateTimeDigitized" || tag == "DateTime" || tag == "OffsetTimeOriginal" ||
         tag == "OffsetTimeDigitized" || tag == "OffsetTime" || tag == "SubSecTimeOriginal";
}

// Sheds what matters least until the EXIF block fits one JPEG segment.
void fitExifIntoSegment(Exiv2::ExifData& exif) {
  if (encodedExifSize(exif) <= kMaxExifPayload) return;
  Exiv2::ExifThumb(exif).erase();
  if (encodedExifSize(exif) <= kMaxExifPayload) return;
  for (auto it = exif.begin(); it != exif.end();) {
    const bool makerNote = it->tagName() == "MakerNote" || !isStandardGroup(it->groupName());
    it = makerNote ? exif.erase(it) : std::next(it);
  }
  if (encodedExifSize(exif) <= kMaxExifPayload) return;
  for (auto it = exif.begin(); it != exif.end();)
    it = isKeptWhenShrinking(*it) ? std::next(it) : exif.erase(it);
}

// A JPEG as our encoder writes it: SOI, then a JFIF APP0 segment and no
// APP1 yet.
bool isFreshJpeg(std::span<const std::uint8_t> jpeg) {
  return jpeg.size() > 20 && jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg[2] == 0xFF &&
         jpeg[3] == 0xE0 && std::memcmp(jpeg.data() + 6, "JFIF", 5) == 0;
}

// Inserts "Exif\0\0" + TIFF block as APP1 right after the JFIF segment.
Result<std::vector<std::uint8_t>> spliceExif(std::span<const std::uint8_t> jpeg,
                                             const Exiv2::Blob& tiff) {
  if (tiff.empty()) return std::vector<std::uint8_t>(jpeg.begin(), jpeg.end());
  const std::size_t payload = 6 + tiff.size();
  if (payload > 65533) return Error{"the metadata does not fit one JPEG segment"};
  const std::size_t app0End = 4 + ((std::size_t{jpeg[4]} << 8) | jpeg[5]);
  if (app0End > jpeg.size()) return Error{"cannot write the metadata: damaged JPEG"};
  std::vector<std::uint8_t> out;
  out.reserve(jpeg.size() + payload + 4);
  out.insert(out.end(), jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(app0End));
  const std::size_t length = payload + 2;
  const std::uint8_t header[10] = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length & 0xFF), 'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), header, header + 10);
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(app0End), jpeg.end());
  return out;
}

}  // namespace

PropertyDictionary propertiesFromExif(std::span<const std::uint8_t> tiffBytes) {
  initialiseExiv2();
  PropertyDictionary dict;
  try {
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, tiffBytes.data(), static_cast<std::uint32_t>(tiffBytes.size()));
    addExif(dict, exif);
  } catch (const std::exception&) {
    return {};
  }
  return dict;
}

ReadMetadata readMetadata(std::span<const std::uint8_t> fileBytes) {
  initialiseExiv2();
  ReadMetadata out;
  try {
    auto image = Exiv2::ImageFactory::open(fileBytes.data(), static_cast<long>(fileBytes.size()));
    if (image.get() == nullptr) return out;
    image->readMetadata();
    addExif(out.properties, image->exifData());
    addIptc(out.properties, image->iptcData());
    if (!image->xmpPacket().empty())
      out.properties[property::kXMP] = PropertyDictionary{{"Packet", image->xmpPacket()}};
    if (image->iccProfileDefined()) {
      const Exiv2::DataBuf* icc = image->iccProfile();
      out.iccProfile.assign(icc->pData_, icc->pData_ + icc->size_);
    }
  } catch (const std::exception&) {
    // Unreadable metadata is dropped; the caller keeps the pixels.
    return ReadMetadata{};
  }
  return out;
}

std::optional<Date> captureDateFromProperties(const PropertyDictionary& properties) {
  const auto* original = findProperty(properties, property::kExif, "DateTimeOriginal");
  if (original == nullptr || !original->isString()) return std::nullopt;
  const auto* offset = findProperty(properties, property::kExif, "OffsetTimeOriginal");
  return parseExifDateTime(original->string(), offset && offset->isString() ? offset->string() : std::string());
}

long exifOrientation(const PropertyDictionary& properties) {
  if (const auto* p = findProperty(properties, property::kOrientation)) return p->toInteger();
  if (const auto* p = findProperty(properties, property::kTIFF, "Orientation"))
    return p->toInteger();
  return 1;
}

Result<std::vector<std::uint8_t>> embedMetadata(std::span<const std::uint8_t> encoded,
                                                const PropertyDictionary& properties) {
  initialiseExiv2();
  try {
    const bool onlyExif = findProperty(properties, property::kIPTC) == nullptr &&
                          findProperty(properties, property::kXMP) == nullptr;
    if (onlyExif && isFreshJpeg(encoded)) {
      // The common case, a JPEG from our encoder with EXIF only: splice the
      // APP1 segment in ourselves instead of having Exiv2 parse and copy the
      // whole file (7 ms of a 12-megapixel save).
      Exiv2::ExifData exif = exifFromProperties(properties);
      fitExifIntoSegment(exif);
      Exiv2::Blob blob;
      Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
      return spliceExif(encoded, blob);
    }
    auto image = Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
    if (image.get() == nullptr) return Error{"cannot open the encoded picture for metadata"};
    Exiv2::ExifData exif = exifFromProperties(properties);
    fitExifIntoSegment(exif);
    image->setExifData(exif);
    image->setIptcData(iptcFromProperties(properties));
    if (const auto* xmp = findProperty(properties, property::kXMP, "Packet"); xmp && xmp->isString()) {
      image->setXmpPacket(xmp->string());
      image->writeXmpFromPacket(true);
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    return std::vector<std::uint8_t>(buffer.pData_, buffer.pData_ + buffer.size_);
  } catch (const std::exception& e) {
    return Error{std::string("cannot write the metadata: ") + e.what()};
  }
}

}  // namespace vortana
