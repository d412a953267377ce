/*
 * Tests that picture metadata (TIFF, EXIF, GPS, IPTC and XMP groups in a PropertyDictionary)
 * survives dataFromImage followed by decodeImage, and what the encoder drops and reports in
 * metadataLeftOut when a group is too large for one JPEG segment. phoneMetadata supplies a shared
 * input and roundTrip does the encode and decode, after which each test looks keys up with
 * findProperty. Later tests read files carrying metadata through decodeImage, as saved pictures
 * are read, and save them again. The damage test flips bytes in a built file and requires only
 * that every picture that decodes also saves and decodes again. The last test checks how a real is
 * read as an integer.
 */
#include "platform/image/Metadata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "output/ImageEncoder.h"
#include "platform/image/Decode.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

// Orientation is given both at the top level and inside {TIFF}, and the tests expect it back in
// both places. ISOSpeedRatings is a one-element array, read back as 125. The GPS coordinates are
// positive magnitudes whose direction is carried by the LatitudeRef and LongitudeRef strings.
PropertyDictionary phoneMetadata() {
  return {
      {"Orientation", 6},
      {"{TIFF}",
       PropertyDictionary{{"Make", "Apple"}, {"Model", "iPhone 15 Pro"}, {"Orientation", 6}, {"Software", "17.0"}}},
      {"{Exif}", PropertyDictionary{{"DateTimeOriginal", "2026:12:12 09:41:07"},
                                    {"OffsetTimeOriginal", "-05:00"},
                                    {"ExposureTime", 1.0 / 120},
                                    {"FNumber", 1.78},
                                    {"ISOSpeedRatings", PropertyArray{PropertyValue(125)}},
                                    {"FocalLength", 6.86},
                                    {"LensMake", "Apple"},
                                    {"LensModel", "iPhone 15 Pro back camera 6.86mm f/1.78"},
                                    {"ExposureBiasValue", -0.7}}},
      {"{GPS}", PropertyDictionary{{"Latitude", 40.748433},
                                   {"LatitudeRef", "N"},
                                   {"Longitude", 73.985656},
                                   {"LongitudeRef", "W"},
                                   {"Altitude", 12.5},
                                   {"TimeStamp", "14:41:07.00"},
                                   {"DateStamp", "2026:12:12"}}},
  };
}

// EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void. On
// either failure an empty dictionary is returned, so the caller's lookups find nothing.
PropertyDictionary roundTrip(const PropertyDictionary& metadata, const Image& image) {
  const auto encoded = dataFromImage(image, &metadata, "public.jpeg");
  EXPECT_TRUE(encoded);
  if (!encoded) return {};
  auto decoded = decodeImage(encoded->bytes);
  EXPECT_TRUE(decoded);
  return decoded ? decoded->properties : PropertyDictionary{};
}

TEST(Metadata, CaptureDateCameraLensExposureAndGpsSurviveAWriteAndRead) {
  const PropertyDictionary in = phoneMetadata();
  const PropertyDictionary out = roundTrip(in, test::gradient(32, 24));

  struct Expect {
    const char* group;
    const char* key;
  };
  // Text tags must come back byte for byte, so they are compared as strings.
  for (const Expect e : {Expect{"{TIFF}", "Make"}, Expect{"{TIFF}", "Model"}, Expect{"{TIFF}", "Software"},
                         Expect{"{Exif}", "DateTimeOriginal"}, Expect{"{Exif}", "OffsetTimeOriginal"},
                         Expect{"{Exif}", "LensMake"}, Expect{"{Exif}", "LensModel"}, Expect{"{GPS}", "LatitudeRef"},
                         Expect{"{GPS}", "LongitudeRef"}, Expect{"{GPS}", "DateStamp"}, Expect{"{GPS}", "TimeStamp"}}) {
    const auto* got = findProperty(out, e.group, e.key);
    ASSERT_NE(got, nullptr) << e.group << " " << e.key;
    EXPECT_EQ(got->string(), findProperty(in, e.group, e.key)->string()) << e.key;
  }
  // Numeric tags are stored as EXIF rationals, so a value such as 1/120 may not come back as the
  // exact same double and is compared within 1e-6.
  for (const Expect e : {Expect{"{Exif}", "ExposureTime"}, Expect{"{Exif}", "FNumber"}, Expect{"{Exif}", "FocalLength"},
                         Expect{"{Exif}", "ExposureBiasValue"}, Expect{"{GPS}", "Latitude"},
                         Expect{"{GPS}", "Longitude"}, Expect{"{GPS}", "Altitude"}}) {
    const auto* got = findProperty(out, e.group, e.key);
    ASSERT_NE(got, nullptr) << e.key;
    EXPECT_NEAR(got->toReal(), findProperty(in, e.group, e.key)->toReal(), 1e-6) << e.key;
  }
  EXPECT_EQ(findProperty(out, "{Exif}", "ISOSpeedRatings")->toInteger(), 125);
  EXPECT_EQ(findProperty(out, "Orientation")->toInteger(), 6);
  EXPECT_EQ(findProperty(out, "{TIFF}", "Orientation")->toInteger(), 6);
}

// A 70,000-byte maker note alone overflows the 64 KB segment. The encoder drops just that tag,
// names it as Photo.MakerNote, and keeps every smaller tag.
TEST(Metadata, OversizedBlockShedsTheMakerNoteButKeepsDateGpsAndOrientation) {
  PropertyDictionary in = phoneMetadata();
  in["{Exif}"].dictionary()["MakerNote"] = PropertyData(70'000, 0x5A);
  in["{IPTC}"] = PropertyDictionary{{"ObjectName", "Harbour"}};
  in["{XMP}"] = PropertyDictionary{{"Packet", test::xmpPacket(300)}};
  const auto encoded = dataFromImage(test::gradient(16, 16), &in, "public.jpeg");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->metadataLeftOut,
            "EXIF tags left out (Photo.MakerNote): the EXIF block is larger than one JPEG segment (64 KB)");
  const PropertyDictionary out = decodeImage(encoded->bytes)->properties;
  EXPECT_EQ(findProperty(out, "{Exif}", "MakerNote"), nullptr);
  // The XMP and IPTC have segments of their own and stay.
  EXPECT_EQ(findProperty(out, "{IPTC}", "ObjectName")->string(), "Harbour");
  // The packet made by test::xmpPacket holds the word History, which marks that the packet
  // survived whole.
  EXPECT_NE(findProperty(out, "{XMP}", "Packet")->string().find("History"), std::string::npos);
  ASSERT_NE(findProperty(out, "{Exif}", "DateTimeOriginal"), nullptr);
  EXPECT_NEAR(findProperty(out, "{GPS}", "Latitude")->toReal(), 40.748433, 1e-6);
  EXPECT_EQ(findProperty(out, "Orientation")->toInteger(), 6);
  EXPECT_NE(findProperty(out, "{Exif}", "LensModel"), nullptr);  // small tags stay

  // A maker note that fits is carried as it is.
  in["{Exif}"].dictionary()["MakerNote"] = PropertyData(1'000, 0x5A);
  // At 1,000 bytes the EXIF block fits, so the note is written and read back at its full size.
  const PropertyDictionary small = roundTrip(in, test::gradient(16, 16));
  ASSERT_NE(findProperty(small, "{Exif}", "MakerNote"), nullptr);
  EXPECT_EQ(findProperty(small, "{Exif}", "MakerNote")->data().size(), 1'000u);
}

TEST(Metadata, WhenEvenTheEssentialsCrowdTheSegmentOnlyTheyRemain) {
  PropertyDictionary in = phoneMetadata();
  // Seventeen texts of 4000 bytes: each small enough to be written on its
  // own, together too large for one segment.
  const std::string text(4'000, 'x');
  // Eleven TIFF tags here and six EXIF tags below make 17 × 4,000 = 68,000 bytes, the 68 KB in the
  // expected message. Software is among them, so it loses its short value.
  for (const char* tag : {"ImageDescription", "Software", "Artist", "HostComputer", "Copyright", "DocumentName",
                          "PageName", "TargetPrinter", "ImageID", "UniqueCameraModel", "CameraSerialNumber"})
    in["{TIFF}"].dictionary()[tag] = text;
  for (const char* tag : {"ImageUniqueID", "CameraOwnerName", "BodySerialNumber", "LensSerialNumber",
                          "SpectralSensitivity", "RelatedSoundFile"})
    in["{Exif}"].dictionary()[tag] = text;
  // No single tag can be named and dropped, so the encoder falls back to the core set, and the
  // note says so instead of listing tags.
  const auto encoded = dataFromImage(test::gradient(16, 16), &in, "public.jpeg");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->metadataLeftOut,
            "only the core EXIF kept: the 68 KB EXIF block is larger than one JPEG segment (64 KB)");
  const PropertyDictionary out = decodeImage(encoded->bytes)->properties;
  EXPECT_EQ(findProperty(out, "{TIFF}", "ImageDescription"), nullptr);
  EXPECT_EQ(findProperty(out, "{Exif}", "BodySerialNumber"), nullptr);
  EXPECT_EQ(findProperty(out, "{Exif}", "DateTimeOriginal")->string(), "2026:12:12 09:41:07");
  EXPECT_EQ(findProperty(out, "{GPS}", "LatitudeRef")->string(), "N");
  EXPECT_EQ(findProperty(out, "Orientation")->toInteger(), 6);
  // The core: capture date with its offset, camera, lens, exposure.
  EXPECT_EQ(findProperty(out, "{Exif}", "OffsetTimeOriginal")->string(), "-05:00");
  EXPECT_EQ(findProperty(out, "{TIFF}", "Model")->string(), "iPhone 15 Pro");
  EXPECT_NE(findProperty(out, "{Exif}", "LensModel"), nullptr);
  EXPECT_NEAR(findProperty(out, "{Exif}", "ExposureTime")->toReal(), 1.0 / 120, 1e-9);
  // Software is not part of the core, so it goes with the long texts even though it is a TIFF tag.
  EXPECT_EQ(findProperty(out, "{TIFF}", "Software"), nullptr);
}

// Keywords is a two-element array and must come back as an array of two, not flattened into one
// string.
TEST(Metadata, IptcAndXmpTravelToo) {
  PropertyDictionary in;
  in["{IPTC}"] = PropertyDictionary{{"Keywords", PropertyArray{PropertyValue("film"), PropertyValue("sea")}},
                                    {"ObjectName", "Harbour"}};
  in["{XMP}"] = PropertyDictionary{
      {"Packet",
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
       "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/>"
       "</rdf:RDF></x:xmpmeta>"}};
  const PropertyDictionary out = roundTrip(in, test::gradient(8, 8));
  ASSERT_NE(findProperty(out, "{IPTC}", "Keywords"), nullptr);
  EXPECT_EQ(findProperty(out, "{IPTC}", "Keywords")->array().size(), 2u);
  EXPECT_EQ(findProperty(out, "{IPTC}", "ObjectName")->string(), "Harbour");
  ASSERT_NE(findProperty(out, "{XMP}", "Packet"), nullptr);
  EXPECT_NE(findProperty(out, "{XMP}", "Packet")->string().find("xmp:Rating=\"4\""), std::string::npos);
}

// Pictures whose metadata cannot all be written back, read and saved as the
// command line and the app do: each saves, with as much of it as fits.
TEST(Metadata, EveryPictureSavesWithAsMuchOfItsMetadataAsCanBeWritten) {
  // The four parts are the EXIF tags, the maker note, the IPTC tags and the XMP packet; `with`
  // below fills in the second and fourth. The latitude 40/1 44/1 5412/100 is 40 + 44/60 +
  // 54.12/3600 ≈ 40.7484, the value checked below.
  const test::FileMetadata camera = {
      {{"Exif.Image.Make", "Acme"},
       {"Exif.Image.Model", "Field 7"},
       {"Exif.Image.Software", "An Editor 2.10"},
       {"Exif.Photo.DateTimeOriginal", "2024:05:01 09:41:07"},
       {"Exif.Photo.OffsetTimeOriginal", "+02:00"},
       {"Exif.Photo.LensModel", "24-70mm f/2.8"},
       {"Exif.Photo.ExposureTime", "1/250"},
       {"Exif.Photo.UserComment", "charset=Unicode Hafen im Morgengrauen, Zürich"},
       {"Exif.GPSInfo.GPSLatitudeRef", "N"},
       {"Exif.GPSInfo.GPSLatitude", "40/1 44/1 5412/100"}},
      {},
      {{"Iptc.Application2.Keywords", "harbour"}, {"Iptc.Application2.ObjectName", "Dawn"}},
      {}};
  const auto jpeg = test::jpegBytes(test::gradient(32, 24));
  const auto png = test::pngBytes(test::gradient(32, 24));
  // Each case uses the same camera tags and differs only in maker note size and XMP packet.
  const auto with = [&](const std::vector<std::uint8_t>& file, std::size_t makerNote, std::string xmp) {
    test::FileMetadata m = camera;
    m.makerNote.assign(makerNote, 0x4D);
    m.xmpPacket = std::move(xmp);
    return test::withMetadata(file, m);
  };
  std::string brokenXmp = test::xmpPacket(300);
  // A 0x01 control byte in front of the title stops the packet from parsing, which gives the "does
  // not parse" case.
  brokenXmp.insert(brokenXmp.find("<dc:title>"), 1, '\x01');
  // The explicit length of 29 keeps the namespace's trailing NUL, which the constructor taking a C
  // string would stop at.
  const std::string ns("http://ns.adobe.com/xap/1.0/\0", 29);
  // The APP1 payload is the namespace followed by the packet exactly as given. It is added to a
  // JPEG that has the camera tags but no maker note and no XMP of its own.
  const auto withRawXmp = [&](const std::string& packet) {
    std::vector<std::uint8_t> payload(ns.begin(), ns.end());
    payload.insert(payload.end(), packet.begin(), packet.end());
    return test::withApp1(with(jpeg, 0, ""), payload);
  };

  struct Case {
    const char* name;
    std::vector<std::uint8_t> source;
    const char* type;
    std::size_t makerNote;  // bytes expected back; 0: left out
    // These flags say whether Keywords comes back, whether the packet keeps its Rating and its
    // title text (both checked by `rating`), and whether it keeps History.
    bool iptc, rating, history;
    const char* leftOut;  // in the note; "" when all was written
  };
  // The PNG cases turn a 200 KB packet into a JPEG, which must shed xmpMM:History to fit, and into
  // a PNG, where everything stays.
  const Case cases[] = {
      {"editor-saved camera photo (41 KB maker note, 7.5 KB XMP)", with(jpeg, 41'000, test::xmpPacket(7'000)),
       "public.jpeg", 41'000, true, true, true, ""},
      {"XMP packet with a stray byte", withRawXmp(brokenXmp), "public.jpeg", 0, true, false, false,
       "XMP left out: the packet does not parse"},
      {"XMP packet just under one segment", withRawXmp(test::xmpPacket(62'000)), "public.jpeg", 0, true, true, true,
       ""},
      {"PNG with a 200 KB XMP, to JPEG", with(png, 0, test::xmpPacket(200'000)), "public.jpeg", 0, true, true, false,
       "XMP properties left out (xmpMM:History): the 198 KB packet is larger than one JPEG segment"},
      {"PNG with a 70 KB XMP, to JPEG", with(png, 0, test::xmpPacket(70'000)), "public.jpeg", 0, true, true, false,
       "XMP properties left out (xmpMM:History)"},
      {"PNG with a 200 KB XMP, to PNG", with(png, 0, test::xmpPacket(200'000)), "public.png", 0, true, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = decodeImage(c.source);
    ASSERT_TRUE(source);
    const auto encoded = dataFromImage(source->image, &source->properties, c.type);
    ASSERT_TRUE(encoded);
    // An empty expectation must match an empty note exactly; any other is a substring, so a case
    // may give only the start of the message.
    if (std::string(c.leftOut).empty()) {
      EXPECT_EQ(encoded->metadataLeftOut, "");
    } else {
      EXPECT_NE(encoded->metadataLeftOut.find(c.leftOut), std::string::npos) << encoded->metadataLeftOut;
    }
    const auto saved = decodeImage(encoded->bytes);
    ASSERT_TRUE(saved);
    const PropertyDictionary& out = saved->properties;
    // Saving goes through JPEG, which is lossy, so the pixels only have to come within 40 of the
    // source.
    EXPECT_EQ(test::maxDifference(saved->image, source->image) < 40, true);

    // The core always stays.
    ASSERT_NE(findProperty(out, "{TIFF}", "Make"), nullptr);
    EXPECT_EQ(findProperty(out, "{TIFF}", "Make")->string(), "Acme");
    ASSERT_NE(findProperty(out, "{Exif}", "DateTimeOriginal"), nullptr);
    EXPECT_EQ(findProperty(out, "{Exif}", "OffsetTimeOriginal")->string(), "+02:00");
    EXPECT_EQ(findProperty(out, "{Exif}", "LensModel")->string(), "24-70mm f/2.8");
    ASSERT_NE(findProperty(out, "{GPS}", "Latitude"), nullptr);
    EXPECT_NEAR(findProperty(out, "{GPS}", "Latitude")->toReal(), 40.7484, 1e-3);
    // Small tags beyond the core stay when only the maker note had to go.
    EXPECT_NE(findProperty(out, "{TIFF}", "Software"), nullptr);
    ASSERT_NE(findProperty(out, "{Exif}", "UserComment"), nullptr);
    // The "charset=Unicode " prefix of the written comment is not part of the value read back.
    EXPECT_EQ(findProperty(out, "{Exif}", "UserComment")->string(), "Hafen im Morgengrauen, Zürich");

    const auto* note = findProperty(out, "{Exif}", "MakerNote");
    // A missing maker note counts as size 0, which is how the cases mark it as left out.
    EXPECT_EQ(note == nullptr ? 0 : note->data().size(), c.makerNote);
    EXPECT_EQ(findProperty(out, "{IPTC}", "Keywords") != nullptr, c.iptc);
    const auto* xmp = findProperty(out, "{XMP}", "Packet");
    const std::string packet = xmp == nullptr ? "" : xmp->string();
    EXPECT_EQ(packet.find("Rating") != std::string::npos, c.rating);
    EXPECT_EQ(packet.find("Harbour at dawn") != std::string::npos, c.rating);
    EXPECT_EQ(packet.find("History") != std::string::npos, c.history);
  }
}

// Metadata damaged byte by byte, as mutation tools damage it: every
// picture that decodes saves, and the saved file decodes.
TEST(Metadata, PicturesWithDamagedMetadataStillSave) {
  // The 600-byte maker note and the IPTC and XMP parts make the metadata area large enough for the
  // check on `end` below.
  const test::FileMetadata camera = {{{"Exif.Image.Make", "Acme"},
                                      {"Exif.Image.Model", "Field 7"},
                                      {"Exif.Photo.DateTimeOriginal", "2024:05:01 09:41:07"},
                                      {"Exif.Photo.OffsetTimeOriginal", "+02:00"},
                                      {"Exif.Photo.UserComment", "charset=Ascii harbour"},
                                      {"Exif.Photo.ExposureTime", "1/250"},
                                      {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                      {"Exif.GPSInfo.GPSLatitude", "40/1 44/1 5412/100"}},
                                     std::vector<std::uint8_t>(600, 0x4D),
                                     {{"Iptc.Application2.Keywords", "harbour"}},
                                     test::xmpPacket(100)};
  const auto original = test::withMetadata(test::jpegBytes(test::gradient(16, 16)), camera);
  // The metadata segments run from after SOI to the first quantisation table.
  std::size_t end = 2;
  while (end + 1 < original.size() && !(original[end] == 0xFF && original[end + 1] == 0xDB)) ++end;
  // More than 1,500 bytes confirms that the metadata segments were actually written.
  ASSERT_GT(end, 1'500u);

  // The EXIF segment, where half of the rounds do their damage.
  std::size_t exifStart = 0, exifEnd = 0;
  for (std::size_t i = 2; i + 10 < end; ++i)
    if (original[i] == 0xFF && original[i + 1] == 0xE1 && std::memcmp(&original[i + 4], "Exif", 4) == 0) {
      exifStart = i + 18;  // past the marker, length, "Exif\0\0" and the TIFF header
      // The big-endian segment length counts its own two bytes but not the marker, so the segment
      // ends at i + 2 + length. Offset 18 skips 2 marker bytes, 2 length bytes, the 6 bytes of
      // "Exif\0\0" and the 8-byte TIFF header.
      exifEnd = i + 2 + ((std::size_t{original[i + 2]} << 8) | original[i + 3]);
      break;
    }
  ASSERT_GT(exifEnd, exifStart + 500);

  std::uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed makes every round's damage the same on each
  // run, so a failing round number can be replayed.
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  int decoded = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bytes = original;
    for (int flips = 1 + static_cast<int>(next() % 8); flips > 0; --flips) {
      // Past each segment's marker and length, so that the segments stay.
      const std::size_t at = round % 2 == 0 ? exifStart + next() % (exifEnd - exifStart) : 6 + next() % (end - 6);
      // The top byte of the next value is written, since the high bits of this generator vary more
      // than the low ones.
      bytes[at] = static_cast<std::uint8_t>(next() >> 24);
    }
    const auto source = decodeImage(bytes);
    // Damage that the decoder refuses is allowed; only a picture that decodes must also save.
    if (!source) continue;
    ++decoded;
    const auto saved = dataFromImage(source->image, &source->properties, "public.jpeg");
    ASSERT_TRUE(saved) << "round " << round << ": " << saved.error().message;
    ASSERT_TRUE(decodeImage(saved->bytes)) << "round " << round;
  }
  // Requiring over 100 of the 300 rounds to decode keeps the test from passing with nearly every
  // round skipped.
  EXPECT_GT(decoded, 100);
}

// A real from a file as an integer: any value, none undefined. A fuzzed PNG
// whose metadata holds a real of 2·10²¹ where an integer is read decodes.
TEST(Metadata, RealsBeyondTheIntegersRangeReadAsItsEnds) {
  struct Case {
    double real;
    std::int64_t integer;
  };
  // Reals truncate toward zero (2.7 gives 2, -2.7 gives -2). Values beyond the int64 range, about
  // ±9.22·10¹⁸, and infinity saturate to its ends, and NaN gives 0.
  for (const Case c : {Case{2.7, 2}, Case{-2.7, -2}, Case{2.02813e21, std::numeric_limits<std::int64_t>::max()},
                       Case{-1e300, std::numeric_limits<std::int64_t>::min()},
                       Case{std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
                       Case{std::numeric_limits<double>::quiet_NaN(), 0}})
    EXPECT_EQ(PropertyValue(c.real).toInteger(), c.integer) << c.real;
  // The saved file lies in the directory named by VORTANA_FUZZ_CRASHES; it must now decode.
  const auto decoded = decodeImageFile(std::filesystem::path(VORTANA_FUZZ_CRASHES) / "png-metadata-real-beyond-integer.png");
  EXPECT_TRUE(decoded) << decoded.error().message;
}

}  // namespace
}  // namespace vortana
