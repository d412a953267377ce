#include "output/ImageEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "platform/image/Decode.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

bool containsExif(const std::vector<std::uint8_t>& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.find(std::string_view("Exif\0\0", 6)) != std::string_view::npos;
}

TEST(DataFromImage, WithoutMetadataWritesAPlainJpegOfTheStoredPixels) {
  Image sideways = test::gradient(8, 4);
  sideways.setOrientation(Orientation::Right);
  const auto encoded = dataFromImage(sideways, nullptr, "public.jpeg");
  ASSERT_TRUE(encoded);
  EXPECT_FALSE(containsExif(encoded->bytes));
  const auto decoded = decodeImage(encoded->bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->image.width(), 8);  // the orientation flag is neither applied nor written
  EXPECT_EQ(decoded->image.orientation(), Orientation::Up);
  EXPECT_LE(test::maxDifference(decoded->image, test::gradient(8, 4)), 40);
}

TEST(DataFromImage, MetadataOrientationGovernsHowThePictureShows) {
  const PropertyDictionary metadata = {{"Orientation", 6}, {"{TIFF}", PropertyDictionary{{"Orientation", 6}}}};
  const auto encoded = dataFromImage(test::gradient(8, 4), &metadata, "public.jpeg");
  ASSERT_TRUE(encoded);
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
  EXPECT_EQ(test::maxDifference(decodeImage(png->bytes)->image, picture), 0);
  const auto gif = dataFromImage(picture, nullptr, "com.compuserve.gif");
  ASSERT_FALSE(gif);
  EXPECT_NE(gif.error().message.find("com.compuserve.gif"), std::string::npos);
  const auto empty = dataFromImage(Image(), nullptr, "public.jpeg");
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().message.find("empty"), std::string::npos);
}

}  // namespace
}  // namespace vortana
