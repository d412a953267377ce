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
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/image/CaptureDate.h"

namespace vortana {
namespace {

// A JPEG segment holds 65533 bytes after its length field; EXIF spends 6 of
// them on "Exif\0\0", XMP 29 on its namespace name.
constexpr std::size_t kJpegSegmentPayload = 65533;
constexpr std::size_t kMaxExifPayload = kJpegSegmentPayload - 6;
constexpr std::size_t kMaxXmpPacket = kJpegSegmentPayload - 29;

// Exiv2 reports some failures (an XMP packet that does not parse) only
// through its log; a LogCapture collects them on this thread while it lives.
thread_local std::string* capturedLog = nullptr;

void collectLog(int /*level*/, const char* message) {
  if (capturedLog == nullptr || message == nullptr) return;
  std::string text = message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) return;
  if (!capturedLog->empty()) *capturedLog += "; ";
  *capturedLog += text;
}

class LogCapture {
 public:
  explicit LogCapture(std::string& into) : previous_(capturedLog) { capturedLog = &into; }
  ~LogCapture() { capturedLog = previous_; }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

 private:
  std::string* previous_;
};

// The XMP toolkit underneath Exiv2 is not safe to use from several threads
// at once; Exiv2 takes this lock around every use.
void lockXmpToolkit(void* mutex, bool lock) {
  auto* m = static_cast<std::recursive_mutex*>(mutex);
  if (lock) {
    m->lock();
  } else {
    m->unlock();
  }
}

void initialiseExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
    Exiv2::LogMsg::setHandler(collectLog);
    static std::recursive_mutex xmpToolkit;
    Exiv2::XmpParser::initialize(lockXmpToolkit, &xmpToolkit);
  });
}

std::string joinNotes(const std::vector<std::string>& notes) {
  std::string out;
  for (const auto& note : notes) out += (out.empty() ? "" : "; ") + note;
  return out;
}

const std::set<std::string, std::less<>>& structuralTags() {
  static const std::set<std::string, std::less<>> tags = {"ExifTag",
                                                          "GPSTag",
                                                          "InteroperabilityTag",
                                                          "JPEGInterchangeFormat",
                                                          "JPEGInterchangeFormatLength",
                                                          "StripOffsets",
                                                          "StripByteCounts",
                                                          "TileOffsets",
                                                          "TileByteCounts",
                                                          "XMLPacket",
                                                          "InterColorProfile",
                                                          "IPTCNAA",
                                                          "SubIFDs",
                                                          "ImageWidth",
                                                          "ImageLength",
                                                          "BitsPerSample",
                                                          "Compression",
                                                          "PhotometricInterpretation",
                                                          "SamplesPerPixel",
                                                          "PlanarConfiguration",
                                                          "RowsPerStrip"};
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
  return gpsName == "Latitude" || gpsName == "Longitude" || gpsName == "DestLatitude" || gpsName == "DestLongitude";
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
  // A user comment reads as TIFF type "undefined"; its text is what is kept.
  if (const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&value)) return trimNul(comment->comment());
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
  for (long i = 0; i < value.count() && i < 3; ++i, unit *= 60) degrees += rationalToDouble(value.toRational(i)) / unit;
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

void addTo(PropertyDictionary& dict, const char* group, const std::string& key, PropertyValue value) {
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
      PropertyValue value = isCoordinate(name)    ? degreesFromDms(datum.value())
                            : name == "TimeStamp" ? timeFromRationals(datum.value())
                                                  : toProperty(datum.value());
      addTo(dict, property::kGPS, name, std::move(value));
    }
    // Interoperability, thumbnail (IFD1) and decoded maker-note groups are
    // not carried; an undecoded maker note stays in "{Exif}" as bytes.
  }
  if (const auto* orientation = findProperty(dict, property::kTIFF, "Orientation"))
    dict[property::kOrientation] = orientation->toInteger();
  if (const auto* x = findProperty(dict, property::kTIFF, "XResolution")) dict[property::kDPIWidth] = x->toReal();
  if (const auto* y = findProperty(dict, property::kTIFF, "YResolution")) dict[property::kDPIHeight] = y->toReal();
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
    h0 = h1;
    h1 = h2;
    k0 = k1;
    k1 = k2;
    const double frac = rest - whole;
    if (frac < 1e-12 || std::fabs(static_cast<double>(h1) / static_cast<double>(k1) - x) < 1e-12) break;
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
    case Exiv2::comment: {
      // Written with the character set it needs: ASCII, else Unicode (Exiv2
      // turns the UTF-8 text into the UCS-2 the standard asks for).
      if (!p.isString()) return nullptr;
      const std::string& textValue = p.string();
      const bool ascii = std::all_of(textValue.begin(), textValue.end(), [](char c) { return (c & 0x80) == 0; });
      if (value->read((ascii ? "charset=Ascii " : "charset=Unicode ") + textValue) != 0) return nullptr;
      return std::unique_ptr<Exiv2::Value>(value.release());
    }
    case Exiv2::asciiString:
    case Exiv2::string:
      if (!p.isString()) return nullptr;
      if (value->read(p.string()) != 0) return nullptr;
      return std::unique_ptr<Exiv2::Value>(value.release());
    case Exiv2::undefined:
      if (p.isData()) {
        value->read(p.data().data(), static_cast<long>(p.data().size()), Exiv2::littleEndian);
      } else if (p.isString()) {
        value->read(reinterpret_cast<const Exiv2::byte*>(p.string().data()), static_cast<long>(p.string().size()),
                    Exiv2::littleEndian);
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
  text << static_cast<long>(d) << "/1 " << static_cast<long>(m) << "/1 " << std::llround(s * 10000) << "/10000";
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
      if (structuralTags().count(name) == 0) putTag(exif, "Exif.Photo." + exiv2ExifName(name), value);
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

std::string kilobytes(std::size_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KB"; }

// Groups of the TIFF/EXIF standard; every other group is a decoded maker note.
bool isStandardGroup(const std::string& group) {
  return group == "Image" || group == "Photo" || group == "GPSInfo" || group == "Iop" || group == "Thumbnail" ||
         group.rfind("Image", 0) == 0 || group.rfind("SubImage", 0) == 0;
}

// Exiv2's encoder leaves out, by itself, every tag larger than 4 KB (and
// the preview's IFD) when the block would not fit a JPEG segment, and says
// so only in its log. Those tags are removed here too, so that the block
// written is the one measured; their names are returned.
std::vector<std::string> tagsTheEncoderLeavesOut(Exiv2::ExifData& exif) {
  std::string log;
  {
    const LogCapture capture(log);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
  }
  std::vector<std::string> names;
  const std::string prefix = "Exif tag ", suffix = " not encoded";
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("; ", start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 2;
    if (line.rfind(prefix, 0) != 0 || line.size() <= prefix.size() + suffix.size() ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string key = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    try {
      if (auto it = exif.findKey(Exiv2::ExifKey(key)); it != exif.end()) exif.erase(it);
    } catch (const Exiv2::AnyError&) {
    }
    names.push_back(key.rfind("Exif.", 0) == 0 ? key.substr(5) : key);
  }
  return names;
}

// Removes the embedded preview and the maker note; true when there was one.
bool removeMakerNoteAndPreview(Exiv2::ExifData& exif) {
  const long before = exif.count();
  Exiv2::ExifThumb(exif).erase();
  for (auto it = exif.begin(); it != exif.end();) {
    const bool makerNote = it->tagName() == "MakerNote" || !isStandardGroup(it->groupName());
    it = makerNote ? exif.erase(it) : std::next(it);
  }
  return exif.count() != before;
}

// What a picture's record cannot do without: when and where it was taken
// (with the clock's offset), by which camera and lens, at which exposure,
// and which way up it shows.
bool isCoreExif(const Exiv2::Exifdatum& datum) {
  static const std::set<std::string, std::less<>> image = {"Make", "Model", "Orientation"};
  static const std::set<std::string, std::less<>> photo = {
      "DateTimeOriginal", "OffsetTimeOriginal", "SubSecTimeOriginal", "ExposureTime", "FNumber",
      "ISOSpeedRatings",  "ExposureBiasValue",  "ExposureProgram",    "FocalLength",  "FocalLengthIn35mmFilm",
      "LensMake",         "LensModel",          "LensSpecification"};
  const std::string group = datum.groupName();
  if (group == "GPSInfo") return true;
  if (group == "Image") return image.count(datum.tagName()) != 0;
  if (group == "Photo") return photo.count(datum.tagName()) != 0;
  return false;
}

// Keeps only the core tags; true when anything else was there.
bool keepCoreExifOnly(Exiv2::ExifData& exif) {
  const long before = exif.count();
  for (auto it = exif.begin(); it != exif.end();) it = isCoreExif(*it) ? std::next(it) : exif.erase(it);
  return exif.count() != before;
}

// A JPEG as our encoder writes it: SOI, then a JFIF APP0 segment and no
// APP1 yet.
bool isFreshJpeg(std::span<const std::uint8_t> jpeg) {
  return jpeg.size() > 20 && jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg[2] == 0xFF && jpeg[3] == 0xE0 &&
         std::memcmp(jpeg.data() + 6, "JFIF", 5) == 0;
}

bool isJpeg(std::span<const std::uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

// Inserts "Exif\0\0" + TIFF block as APP1 right after the JFIF segment.
Result<std::vector<std::uint8_t>> spliceExif(std::span<const std::uint8_t> jpeg, const Exiv2::Blob& tiff) {
  if (tiff.empty()) return std::vector<std::uint8_t>(jpeg.begin(), jpeg.end());
  const std::size_t payload = 6 + tiff.size();
  if (payload > kJpegSegmentPayload) return Error{"the EXIF block does not fit one JPEG segment"};
  const std::size_t app0End = 4 + ((std::size_t{jpeg[4]} << 8) | jpeg[5]);
  if (app0End > jpeg.size()) return Error{"the encoded JPEG has no room for metadata"};
  std::vector<std::uint8_t> out;
  out.reserve(jpeg.size() + payload + 4);
  out.insert(out.end(), jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(app0End));
  const std::size_t length = payload + 2;
  const std::uint8_t header[10] = {
      0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF), 'E', 'x', 'i', 'f',
      0,    0};
  out.insert(out.end(), header, header + 10);
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(app0End), jpeg.end());
  return out;
}

// The top-level property an XMP key belongs to: "Xmp.xmpMM.History[3]/stEvt:when"
// belongs to "Xmp.xmpMM.History".
std::string topLevelXmpProperty(const std::string& key) {
  const std::size_t dot = key.find('.', 4);
  if (dot == std::string::npos) return key;
  return key.substr(0, key.find_first_of("[/", dot));
}

std::string xmpDisplayName(const std::string& topLevel) {
  std::string name = topLevel.rfind("Xmp.", 0) == 0 ? topLevel.substr(4) : topLevel;
  if (const std::size_t dot = name.find('.'); dot != std::string::npos) name[dot] = ':';
  return name;
}

// The XMP packet as it can be written: a packet that does not parse is left
// out (no reader could use it, and the writer refuses it); in a JPEG, where
// the packet must fit one segment, a packet that is too large is first
// written compactly and then sheds its largest properties (edit histories,
// document ancestors) until it fits. Notes say what was left out and why.
std::string prepareXmp(const std::string& packet, bool jpeg, std::vector<std::string>& notes) {
  Exiv2::XmpData data;
  std::string log;
  {
    const LogCapture capture(log);
    int rc = 1;
    try {
      rc = Exiv2::XmpParser::decode(data, packet);
    } catch (const std::exception& e) {
      log = e.what();
    }
    if (rc != 0) {
      notes.push_back("XMP left out: the packet does not parse" + (log.empty() ? "" : " (" + log + ")"));
      return {};
    }
  }
  if (!jpeg || packet.size() <= kMaxXmpPacket) return packet;

  const auto encode = [&](const Exiv2::XmpData& xmp) {
    std::string out;
    const LogCapture capture(log);
    try {
      if (Exiv2::XmpParser::encode(out, xmp,
                                   Exiv2::XmpParser::useCompactFormat | Exiv2::XmpParser::omitAllFormatting) != 0)
        out.clear();
    } catch (const std::exception&) {
      out.clear();
    }
    return out;
  };
  std::string compact = encode(data);
  if (!compact.empty() && compact.size() <= kMaxXmpPacket) return compact;

  // Sizes of the top-level properties, largest first.
  std::map<std::string, std::size_t> sizes;
  for (const auto& datum : data) sizes[topLevelXmpProperty(datum.key())] += datum.key().size() + datum.size();
  std::vector<std::pair<std::string, std::size_t>> largest(sizes.begin(), sizes.end());
  std::sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

  std::string dropped;
  for (const auto& [property, size] : largest) {
    // Copied over rather than erased in place: erasing from the middle
    // deep-copies every datum after it, which is quadratic on long histories.
    Exiv2::XmpData kept;
    for (const auto& datum : data)
      if (topLevelXmpProperty(datum.key()) != property) kept.add(datum);
    data = kept;
    dropped += (dropped.empty() ? "" : ", ") + xmpDisplayName(property);
    compact = encode(data);
    if (data.empty() || compact.empty()) break;
    if (compact.size() <= kMaxXmpPacket) {
      notes.push_back("XMP properties left out (" + dropped + "): the " + kilobytes(packet.size()) +
                      " packet is larger than one JPEG segment (64 KB)");
      return compact;
    }
  }
  notes.push_back("XMP left out: the " + kilobytes(packet.size()) + " packet is larger than one JPEG segment (64 KB)");
  return {};
}

struct MetadataToWrite {
  Exiv2::ExifData exif;
  Exiv2::IptcData iptc;
  std::string xmp;  // empty: none
};

// One attempt at writing; the error is the library's own reason.
Result<std::vector<std::uint8_t>> writeMetadata(std::span<const std::uint8_t> encoded, const MetadataToWrite& metadata,
                                                bool jpeg) {
  std::string log;
  const LogCapture capture(log);
  try {
    if (jpeg && !metadata.exif.empty()) {
      const std::size_t size = encodedExifSize(metadata.exif);
      if (size > kMaxExifPayload)
        return Error{"the " + kilobytes(size) + " EXIF block is larger than one JPEG segment (64 KB)"};
    }
    if (metadata.iptc.empty() && metadata.xmp.empty() && isFreshJpeg(encoded)) {
      // The common case, a JPEG from our encoder with EXIF only: splice the
      // APP1 segment in ourselves instead of having Exiv2 parse and copy the
      // whole file (7 ms of a 12-megapixel save).
      Exiv2::Blob blob;
      Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, metadata.exif);
      return spliceExif(encoded, blob);
    }
    auto image = Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
    if (image.get() == nullptr) return Error{"the encoded picture cannot be opened for metadata"};
    image->setExifData(metadata.exif);
    image->setIptcData(metadata.iptc);
    if (!metadata.xmp.empty()) {
      image->setXmpPacket(metadata.xmp);
      image->writeXmpFromPacket(true);
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    return std::vector<std::uint8_t>(buffer.pData_, buffer.pData_ + buffer.size_);
  } catch (const std::exception& e) {
    std::string reason = e.what();
    if (reason.empty()) reason = log;
    if (reason.empty()) reason = "the metadata library gave no reason";
    return Error{reason};
  }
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
  if (const auto* p = findProperty(properties, property::kTIFF, "Orientation")) return p->toInteger();
  return 1;
}

EmbeddedMetadata embedMetadata(std::span<const std::uint8_t> encoded, const PropertyDictionary& properties) {
  initialiseExiv2();
  const bool jpeg = isJpeg(encoded);
  std::vector<std::string> notes;
  MetadataToWrite metadata;
  std::string reason;
  try {
    metadata.exif = exifFromProperties(properties);
    metadata.iptc = iptcFromProperties(properties);
    if (const auto* xmp = findProperty(properties, property::kXMP, "Packet");
        xmp && xmp->isString() && !xmp->string().empty())
      metadata.xmp = prepareXmp(xmp->string(), jpeg, notes);
  } catch (const std::exception& e) {
    reason = e.what();
  }

  // The EXIF block must fit one JPEG segment (Exiv2 holds PNG's to the same
  // size): an oversized one sheds its tags larger than 4 KB, then its maker
  // note and preview, then all but the core tags, and keeps the XMP and
  // IPTC, which have segments of their own.
  if (reason.empty()) {
    try {
      const std::vector<std::string> shed = tagsTheEncoderLeavesOut(metadata.exif);
      std::string names;
      for (const auto& name : shed) names += (names.empty() ? "" : ", ") + name;
      if (!shed.empty())
        notes.push_back("EXIF tags left out (" + names + "): the EXIF block is larger than one JPEG segment (64 KB)");
    } catch (const std::exception&) {
      // The write below says what is wrong with the block.
    }
  }
  if (jpeg && reason.empty()) {
    const auto exifSize = [&]() -> std::size_t {
      try {
        return metadata.exif.empty() ? 0 : encodedExifSize(metadata.exif);
      } catch (const std::exception&) {
        return 0;  // the write below says what is wrong with it
      }
    };
    const std::size_t size = exifSize();
    const std::string tooLarge = "the " + kilobytes(size) + " EXIF block is larger than one JPEG segment (64 KB)";
    if (size > kMaxExifPayload && removeMakerNoteAndPreview(metadata.exif))
      notes.push_back("maker note and embedded preview left out: " + tooLarge);
    if (exifSize() > kMaxExifPayload && keepCoreExifOnly(metadata.exif))
      notes.push_back("only the core EXIF kept: " + tooLarge);
    if (exifSize() > kMaxExifPayload) {
      metadata.exif.clear();
      notes.push_back("EXIF left out: " + tooLarge);
    }
  }

  // Each step leaves out more, until what remains can be written; a step
  // that would leave out nothing new is skipped.
  enum class Step { All, WithoutXmpAndIptc, WithoutMakerNote, CoreExif };
  for (const Step step : {Step::All, Step::WithoutXmpAndIptc, Step::WithoutMakerNote, Step::CoreExif}) {
    if (!reason.empty()) {
      if (step == Step::WithoutXmpAndIptc) {
        if (metadata.iptc.empty() && metadata.xmp.empty()) continue;
        metadata.iptc.clear();
        metadata.xmp.clear();
        notes.push_back("XMP and IPTC left out: " + reason);
      } else if (step == Step::WithoutMakerNote) {
        if (!removeMakerNoteAndPreview(metadata.exif)) continue;
        notes.push_back("maker note and embedded preview left out: " + reason);
      } else if (step == Step::CoreExif) {
        if (!keepCoreExifOnly(metadata.exif)) continue;
        notes.push_back("only the core EXIF kept: " + reason);
      }
    }
    auto written = writeMetadata(encoded, metadata, jpeg);
    if (written) return {std::move(written).value(), joinNotes(notes)};
    reason = written.error().message;
  }
  notes.push_back("no metadata written: " + reason);
  return {std::vector<std::uint8_t>(encoded.begin(), encoded.end()), joinNotes(notes)};
}

}  // namespace vortana
