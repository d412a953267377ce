/*
 * Builds test inputs and checks for them. It makes synthetic images and encodes them to JPEG or
 * PNG bytes. It inserts metadata into JPEG files: an APP1 EXIF orientation segment, an ICC
 * profile, or arbitrary Exif, IPTC and XMP through Exiv2. It also generates a Display P3 profile
 * with LittleCMS, provides temporary folders removed on destruction, and has maxDifference for
 * comparing pixels. Encoding and write failures throw std::runtime_error, so a test stops at the
 * fixture.
 */
#include "support/Fixtures.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/image/Encode.h"

namespace vortana::test {

Image gradient(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.row(y) + 4 * x;
      // The casts wrap each channel modulo 256, and the channels change with position, so moved,
      // flipped or scaled pixels show up. For x=40, y=3: r=283→27, g=55, b=40^3=43.
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 5 + x);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = 255;
    }
  return image;
}

Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image(width, height);
  image.fill(r, g, b, 255);
  return image;
}

std::vector<std::uint8_t> jpegBytes(const Image& image, int quality) {
  auto bytes = encodeJpeg(image, quality);
  if (!bytes) throw std::runtime_error(bytes.error().message);
  return std::move(bytes).value();
}

std::vector<std::uint8_t> pngBytes(const Image& image) {
  auto bytes = encodePng(image);
  if (!bytes) throw std::runtime_error(bytes.error().message);
  return std::move(bytes).value();
}

std::vector<std::uint8_t> withApp1(std::vector<std::uint8_t> jpeg, const std::vector<std::uint8_t>& payload) {
  // The APP1 length field counts its own two bytes plus the payload, but not the marker. A
  // 100-byte payload gives 102, stored as 0x00 0x66.
  const std::size_t length = payload.size() + 2;
  std::vector<std::uint8_t> segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length & 0xFF)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  // Offset 2 is just past the start-of-image marker, so the new segment becomes the first one in
  // the file.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

std::vector<std::uint8_t> jpegWithOrientation(const Image& image, int exifOrientation) {
  return withOrientation(jpegBytes(image), exifOrientation);
}

std::vector<std::uint8_t> withOrientation(std::vector<std::uint8_t> jpeg, int exifOrientation) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(exifOrientation);
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
  // An EXIF APP1 payload begins with "Exif" and two zero bytes, followed by the TIFF structure
  // Exiv2 encoded.
  std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), blob.begin(), blob.end());
  return withApp1(std::move(jpeg), payload);
}

// Display P3: P3 primaries, D65 white, the sRGB tone curve.
std::vector<std::uint8_t> displayP3Profile() {
  cmsCIExyY white{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  // LittleCMS type 4 curve parameters: gamma, a, b, c and d. The curve is (aX+b)^gamma at or above
  // d, and cX below it.
  const double parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p3 = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Display P3");
  cmsWriteTag(p3, cmsSigProfileDescriptionTag, description);
  cmsUInt32Number size = 0;
  // The first call with no buffer only reports the size. The second call writes into the vector
  // sized from it.
  cmsSaveProfileToMem(p3, nullptr, &size);
  std::vector<std::uint8_t> icc(size);
  cmsSaveProfileToMem(p3, icc.data(), &size);
  cmsMLUfree(description);
  cmsFreeToneCurve(curve);
  cmsCloseProfile(p3);
  return icc;
}

std::vector<std::uint8_t> jpegWithIcc(const Image& image, const std::vector<std::uint8_t>& icc) {
  const auto jpeg = jpegBytes(image);
  auto file = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
  Exiv2::DataBuf profile(icc.data(), static_cast<long>(icc.size()));
  file->setIccProfile(profile, false);
  // Writes into the in-memory file. The whole rewritten file is then read back from its start.
  file->writeMetadata();
  Exiv2::BasicIo& io = file->io();
  io.seek(0, Exiv2::BasicIo::beg);
  const Exiv2::DataBuf out = io.read(static_cast<long>(io.size()));
  return {out.pData_, out.pData_ + out.size_};
}

std::vector<std::uint8_t> withMetadata(const std::vector<std::uint8_t>& file, const FileMetadata& metadata) {
  auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  // Exif values are assigned by key, replacing any existing ones. The maker note is added as raw
  // undefined bytes.
  for (const auto& [key, value] : metadata.exif) image->exifData()[key] = value;
  if (!metadata.makerNote.empty()) {
    Exiv2::DataValue note(Exiv2::undefined);
    note.read(metadata.makerNote.data(), static_cast<long>(metadata.makerNote.size()));
    image->exifData().add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &note);
  }
  for (const auto& [key, value] : metadata.iptc) {
    Exiv2::StringValue text(value);
    image->iptcData().add(Exiv2::IptcKey(key), &text);
  }
  if (!metadata.xmpPacket.empty()) {
    image->setXmpPacket(metadata.xmpPacket);
    // With true, the packet is written as given rather than regenerated from the parsed XMP.
    image->writeXmpFromPacket(true);
  }
  image->writeMetadata();
  Exiv2::BasicIo& io = image->io();
  io.seek(0, Exiv2::BasicIo::beg);
  const Exiv2::DataBuf out = io.read(static_cast<long>(io.size()));
  return {out.pData_, out.pData_ + out.size_};
}

std::string xmpPacket(std::size_t historyBytes) {
  std::string history;
  // The history grows one entry at a time until it holds at least historyBytes. It can overshoot
  // by less than one entry, and a request of 0 gives an empty history. Each entry gets a distinct
  // instance ID from 100000 + event.
  for (int event = 0; history.size() < historyBytes; ++event) {
    history += "<rdf:li stEvt:action=\"saved\" stEvt:instanceID=\"xmp.iid:" + std::to_string(100000 + event) +
               "\" stEvt:when=\"2024-05-01T10:00:00+02:00\" stEvt:softwareAgent=\"An Editor 2.10\" "
               "stEvt:changed=\"/\"/>\n";
  }
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
         "xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\" xmp:Rating=\"4\">\n"
         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour at dawn</rdf:li></rdf:Alt></dc:title>\n"
         "<xmpMM:History><rdf:Seq>\n" +
         history +
         "</rdf:Seq></xmpMM:History>\n"
         "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vortana-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so afterwards the pattern holds the folder it created.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, which also catches a file that failed to open.
  // Unlike writeFile, writeBytes creates no parent folders.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> listFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted because directory_iterator gives no defined order.
  std::sort(names.begin(), names.end());
  return names;
}

int maxDifference(const Image& a, const Image& b) {
  // 256 is above any possible channel difference, so images of different sizes never pass a
  // tolerance check.
  if (a.width() != b.width() || a.height() != b.height()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.byteCount(); ++i) {
    // Every fourth byte is alpha and is skipped. Only the colour channels are compared.
    if (i % 4 == 3) continue;
    worst = std::max(worst, std::abs(int(a.data()[i]) - int(b.data()[i])));
  }
  return worst;
}

}  // namespace vortana::test
