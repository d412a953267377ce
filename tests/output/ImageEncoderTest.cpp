/*
 * Tests the picture encoder in two ways. dataFromImage turns an in-memory Image, with optional
 * metadata, into JPEG or PNG bytes, or into an error that gives the reason. withMetadata splices
 * metadata into an already encoded JPEG, and the result must match byte for byte what
 * embedMetadata makes of the whole file. Each test encodes a picture, then reads the bytes back
 * with decodeImage or readMetadata to see what actually landed in the file.
 */
#include "output/ImageEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "platform/image/Decode.h"
#include "platform/image/Encode.h"
#include "platform/image/Metadata.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

bool containsExif(const std::vector<std::uint8_t>& bytes) {
  // The string_view covers the raw bytes so find can scan binary data, NULs included.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The length 6 is explicit because a plain literal would stop at its first NUL and drop the two
  // trailing zero bytes of the Exif identifier.
  return text.find(std::string_view("Exif\0\0", 6)) != std::string_view::npos;
}

TEST(DataFromImage, WithoutMetadataWritesAPlainJpegOfTheStoredPixels) {
  Image sideways = test::gradient(8, 4);
  // Orientation::Right would swap width and height if it were applied, so the decoded width below
  // shows whether the flag was acted on.
  sideways.setOrientation(Orientation::Right);
  const auto encoded = dataFromImage(sideways, nullptr, "public.jpeg");
  ASSERT_TRUE(encoded);
  EXPECT_FALSE(containsExif(encoded->bytes));
  const auto decoded = decodeImage(encoded->bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->image.width(), 8);  // the orientation flag is neither applied nor written
  EXPECT_EQ(decoded->image.orientation(), Orientation::Up);
  // JPEG is lossy, so the decoded pixels are compared with a fresh gradient of the same size
  // within 40 levels rather than exactly.
  EXPECT_LE(test::maxDifference(decoded->image, test::gradient(8, 4)), 40);
}

TEST(DataFromImage, MetadataOrientationGovernsHowThePictureShows) {
  // Orientation 6 is given both at the top level and inside the TIFF sub-dictionary. The test
  // expects it to read back as Orientation::Right with the stored width 8 unchanged, so the turn
  // travels as a tag and not as rotated pixels.
  const PropertyDictionary metadata = {{"Orientation", 6}, {"{TIFF}", PropertyDictionary{{"Orientation", 6}}}};
  const auto encoded = dataFromImage(test::gradient(8, 4), &metadata, "public.jpeg");
  ASSERT_TRUE(encoded);
  // Nothing may be reported as left out for this small dictionary.
  EXPECT_EQ(encoded->metadataLeftOut, "");
  const auto decoded = decodeImage(encoded->bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->image.orientation(), Orientation::Right);
  EXPECT_EQ(decoded->image.width(), 8);
}

TEST(DataFromImage, PngIsLosslessAndUnknownTypesOrEmptyImagesGiveTheReason) {
  const Image picture = test::gradient(9, 7);
  const auto png = dataFromImage(picture, nullptr, "public.png");
  ASSERT_TRUE(png);
  // PNG must round-trip exactly, with a maximum difference of 0.
  EXPECT_EQ(test::maxDifference(decodeImage(png->bytes)->image, picture), 0);
  const auto gif = dataFromImage(picture, nullptr, "com.compuserve.gif");
  ASSERT_FALSE(gif);
  // An unsupported type identifier fails, and the message must quote the identifier it was given.
  EXPECT_NE(gif.error().message.find("com.compuserve.gif"), std::string::npos);
  // A default-constructed Image is empty and must fail with a message that contains the word
  // empty.
  const auto empty = dataFromImage(Image(), nullptr, "public.jpeg");
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().message.find("empty"), std::string::npos);
}

}  // namespace
}  // namespace vortana

namespace vortana {
namespace {

// The metadata goes into a JPEG without its coded data passing through the
// metadata writer; the file is byte for byte the one the writer makes of
// the whole JPEG, and the same is said left out: camera metadata with a
// maker note, XMP and IPTC; a maker note too large for one segment; an XMP
// packet too large for one; an upright turn only.
TEST(WithMetadata, AJpegIsTheOneTheMetadataWriterMakesOfTheWholeFile) {
  // The camera set mixes Exif tags, a 41,000-byte maker note, an IPTC keyword and a 7,000-byte XMP
  // packet. Each fits inside one JPEG segment, whose limit is 65,535 bytes.
  test::FileMetadata camera = {{{"Exif.Image.Make", "Acme"},
                                {"Exif.Image.Model", "Field 7"},
                                {"Exif.Photo.DateTimeOriginal", "2024:05:01 09:41:07"},
                                {"Exif.Photo.PixelXDimension", "300"},
                                {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                {"Exif.GPSInfo.GPSLatitude", "40/1 44/1 5412/100"}},
                               std::vector<std::uint8_t>(41'000, 0x4D),
                               {{"Iptc.Application2.Keywords", "harbour"}},
                               test::xmpPacket(7'000)};
  // Each oversized copy starts from camera and changes one item. The XMP case also clears the
  // maker note, so only the XMP packet is over the segment limit.
  test::FileMetadata hugeNote = camera;
  hugeNote.makerNote.assign(70'000, 0x4D);
  test::FileMetadata hugeXmp = camera;
  hugeXmp.makerNote.clear();
  hugeXmp.xmpPacket = test::xmpPacket(200'000);
  const auto source = test::jpegBytes(test::gradient(40, 30));
  const auto png = test::pngBytes(test::gradient(40, 30));  // holds what one JPEG segment cannot
  struct Case {
    const char* name;
    PropertyDictionary properties;
  };
  const Case cases[] = {
      {"camera", readMetadata(test::withMetadata(source, camera)).properties},
      {"maker note over a segment", readMetadata(test::withMetadata(png, hugeNote)).properties},
      {"XMP over a segment", readMetadata(test::withMetadata(png, hugeXmp)).properties},
      {"orientation only", PropertyDictionary{{"Orientation", 1}}},
  };
  const Image picture = test::gradient(300, 217);
  // One JPEG at quality 90 serves every case, so any difference between spliced and whole comes
  // from the metadata path alone.
  const auto encoded = encodeJpeg(picture, 90);
  ASSERT_TRUE(encoded);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropertyDictionary properties = c.properties;
    // Applied once to the shared copy, so embedMetadata and withMetadata below both receive the
    // same dictionary.
    describeUprightPicture(properties, picture);
    const EmbeddedMetadata whole = embedMetadata(*encoded, properties);
    const EncodedPicture spliced = withMetadata(*encoded, &properties);
    EXPECT_EQ(spliced.metadataLeftOut, whole.leftOut);
    // The orientation-only case has a single property and may add little, so the size check
    // applies only to the richer cases.
    if (c.properties.size() > 1) {
      EXPECT_GT(spliced.bytes.size(), encoded->size() + 100) << "metadata written";
    }
    // Sizes are asserted first, so a mismatch stops the case before the byte comparison, which
    // would only report true or false.
    ASSERT_EQ(spliced.bytes.size(), whole.bytes.size());
    EXPECT_TRUE(spliced.bytes == whole.bytes);
  }
}

}  // namespace
}  // namespace vortana
