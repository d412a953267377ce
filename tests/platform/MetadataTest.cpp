#include "platform/image/Metadata.h"

#include <gtest/gtest.h>

#include "output/ImageEncoder.h"
#include "platform/image/Decode.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

PropertyDictionary phoneMetadata() {
  return {
      {"Orientation", 6},
      {"{TIFF}", PropertyDictionary{{"Make", "Apple"}, {"Model", "iPhone 15 Pro"},
                                    {"Orientation", 6}, {"Software", "17.0"}}},
      {"{Exif}", PropertyDictionary{{"DateTimeOriginal", "2026:12:12 09:41:07"},
                                    {"OffsetTimeOriginal", "-05:00"},
                                    {"ExposureTime", 1.0 / 120},
                                    {"FNumber", 1.78},
                                    {"ISOSpeedRatings", PropertyArray{PropertyValue(125)}},
                                    {"FocalLength", 6.86},
                                    {"LensMake", "Apple"},
                                    {"LensModel", "iPhone 15 Pro back camera 6.86mm f/1.78"},
                                    {"ExposureBiasValue", -0.7}}},
      {"{GPS}", PropertyDictionary{{"Latitude", 40.748433}, {"LatitudeRef", "N"},
                                   {"Longitude", 73.985656}, {"LongitudeRef", "W"},
                                   {"Altitude", 12.5}, {"TimeStamp", "14:41:07.00"},
                                   {"DateStamp", "2026:12:12"}}},
  };
}

PropertyDictionary roundTrip(const PropertyDictionary& metadata, const Image& image) {
  const auto bytes = dataFromImage(image, &metadata, "public.jpeg");
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return {};
  auto decoded = decodeImage(*bytes);
  EXPECT_TRUE(decoded);
  return decoded ? decoded->properties : PropertyDictionary{};
}

TEST(Metadata, CaptureDateCameraLensExposureAndGpsSurviveAWriteAndRead) {
  const PropertyDictionary in = phoneMetadata();
  const PropertyDictionary out = roundTrip(in, test::gradient(32, 24));

  struct Expect { const char* group; const char* key; };
  for (const Expect e : {Expect{"{TIFF}", "Make"}, Expect{"{TIFF}", "Model"}, Expect{"{TIFF}", "Software"},
                         Expect{"{Exif}", "DateTimeOriginal"}, Expect{"{Exif}", "OffsetTimeOriginal"},
                         Expect{"{Exif}", "LensMake"}, Expect{"{Exif}", "LensModel"},
                         Expect{"{GPS}", "LatitudeRef"}, Expect{"{GPS}", "LongitudeRef"},
                         Expect{"{GPS}", "DateStamp"}, Expect{"{GPS}", "TimeStamp"}}) {
    const auto* got = findProperty(out, e.group, e.key);
    ASSERT_NE(got, nullptr) << e.group << " " << e.key;
    EXPECT_EQ(got->string(), findProperty(in, e.group, e.key)->string()) << e.key;
  }
  for (const Expect e : {Expect{"{Exif}", "ExposureTime"}, Expect{"{Exif}", "FNumber"},
                         Expect{"{Exif}", "FocalLength"}, Expect{"{Exif}", "ExposureBiasValue"},
                         Expect{"{GPS}", "Latitude"}, Expect{"{GPS}", "Longitude"},
                         Expect{"{GPS}", "Altitude"}}) {
    const auto* got = findProperty(out, e.group, e.key);
    ASSERT_NE(got, nullptr) << e.key;
    EXPECT_NEAR(got->toReal(), findProperty(in, e.group, e.key)->toReal(), 1e-6) << e.key;
  }
  EXPECT_EQ(findProperty(out, "{Exif}", "ISOSpeedRatings")->toInteger(), 125);
  EXPECT_EQ(findProperty(out, "Orientation")->toInteger(), 6);
  EXPECT_EQ(findProperty(out, "{TIFF}", "Orientation")->toInteger(), 6);
}

TEST(Metadata, OversizedBlockShedsTheMakerNoteButKeepsDateGpsAndOrientation) {
  PropertyDictionary in = phoneMetadata();
  in["{Exif}"].dictionary()["MakerNote"] = PropertyData(70'000, 0x5A);
  const PropertyDictionary out = roundTrip(in, test::gradient(16, 16));
  EXPECT_EQ(findProperty(out, "{Exif}", "MakerNote"), nullptr);
  ASSERT_NE(findProperty(out, "{Exif}", "DateTimeOriginal"), nullptr);
  EXPECT_NEAR(findProperty(out, "{GPS}", "Latitude")->toReal(), 40.748433, 1e-6);
  EXPECT_EQ(findProperty(out, "Orientation")->toInteger(), 6);
  EXPECT_NE(findProperty(out, "{Exif}", "LensModel"), nullptr);  // small tags stay

  // A maker note that fits is carried as it is.
  in["{Exif}"].dictionary()["MakerNote"] = PropertyData(1'000, 0x5A);
  const PropertyDictionary small = roundTrip(in, test::gradient(16, 16));
  ASSERT_NE(findProperty(small, "{Exif}", "MakerNote"), nullptr);
  EXPECT_EQ(findProperty(small, "{Exif}", "MakerNote")->data().size(), 1'000u);
}

TEST(Metadata, WhenEvenTheEssentialsCrowdTheSegmentOnlyTheyRemain) {
  PropertyDictionary in = phoneMetadata();
  in["{TIFF}"].dictionary()["ImageDescription"] = std::string(70'000, 'x');
  const PropertyDictionary out = roundTrip(in, test::gradient(16, 16));
  EXPECT_EQ(findProperty(out, "{TIFF}", "ImageDescription"), nullptr);
  EXPECT_EQ(findProperty(out, "{Exif}", "DateTimeOriginal")->string(), "2026:12:12 09:41:07");
  EXPECT_EQ(findProperty(out, "{GPS}", "LatitudeRef")->string(), "N");
  EXPECT_EQ(findProperty(out, "Orientation")->toInteger(), 6);
}

TEST(Metadata, IptcAndXmpTravelToo) {
  PropertyDictionary in;
  in["{IPTC}"] = PropertyDictionary{{"Keywords", PropertyArray{PropertyValue("film"), PropertyValue("sea")}},
                                    {"ObjectName", "Harbour"}};
  in["{XMP}"] = PropertyDictionary{
      {"Packet", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                 "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/>"
                 "</rdf:RDF></x:xmpmeta>"}};
  const PropertyDictionary out = roundTrip(in, test::gradient(8, 8));
  ASSERT_NE(findProperty(out, "{IPTC}", "Keywords"), nullptr);
  EXPECT_EQ(findProperty(out, "{IPTC}", "Keywords")->array().size(), 2u);
  EXPECT_EQ(findProperty(out, "{IPTC}", "ObjectName")->string(), "Harbour");
  ASSERT_NE(findProperty(out, "{XMP}", "Packet"), nullptr);
  EXPECT_NE(findProperty(out, "{XMP}", "Packet")->string().find("xmp:Rating=\"4\""), std::string::npos);
}

}  // namespace
}  // namespace vortana
