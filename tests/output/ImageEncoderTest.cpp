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
  const auto bytes = dataFromImage(sideways, nullptr, "public.jpeg");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_FALSE(containsExif(*bytes));
  const auto decoded = decodeImage(*bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->image.width(), 8);  // the orientation flag is neither applied nor written
  EXPECT_EQ(decoded->image.orientation(), Orientation::Up);
  EXPECT_LE(test::maxDifference(decoded->image, test::gradient(8, 4)), 40);
}

TEST(DataFromImage, MetadataOrientationGovernsHowThePictureShows) {
  const PropertyDictionary metadata = {{"Orientation", 6},
                                       {"{TIFF}", PropertyDictionary{{"Orientation", 6}}}};
  const auto bytes = dataFromImage(test::gradient(8, 4), &metadata, "public.jpeg");
  ASSERT_TRUE(bytes.has_value());
  const auto decoded = decodeImage(*bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->image.orientation(), Orientation::Right);
  EXPECT_EQ(decoded->image.width(), 8);
}

TEST(DataFromImage, PngIsLosslessAndUnknownTypesOrEmptyImagesGiveNothing) {
  const Image picture = test::gradient(9, 7);
  const auto png = dataFromImage(picture, nullptr, "public.png");
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(test::maxDifference(decodeImage(*png)->image, picture), 0);
  EXPECT_FALSE(dataFromImage(picture, nullptr, "com.compuserve.gif").has_value());
  EXPECT_FALSE(dataFromImage(Image(), nullptr, "public.jpeg").has_value());
}

}  // namespace
}  // namespace vortana
