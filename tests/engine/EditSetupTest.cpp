#include "engine/EditSetup.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "engine/Grain.h"
#include "engine/FerroBlend.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

TEST(EditSetup, PreparesStampGrainAndFiveLutOnlyThumbnails) {
  const LookResources resources = loadLookResources(resourceFolder());
  ASSERT_EQ(resources.filterArray.size(), 5u);
  for (const Image& lut : resources.filterArray) {
    EXPECT_EQ(lut.width(), 512);
    EXPECT_EQ(lut.height(), 512);
  }
  for (const Image& dust : resources.dustTextures) EXPECT_FALSE(dust.empty());
  EXPECT_FALSE(resources.viTexture.empty());

  Image picture = test::gradient(300, 200);
  picture.setOrientation(Orientation::Right);  // stored sideways
  EditSetupInput input;
  input.editOriImage = std::move(picture);
  input.imageDate = "Sat, Dec 12, 26";
  input.thumbnailSize = {60, 60};
  input.screenScale = 2.0;
  const EditSetup setup = prepareEditScreen(std::move(input), resources.filterArray);

  EXPECT_EQ(setup.oriSize.width, 200);  // upright
  EXPECT_EQ(setup.oriSize.height, 300);
  EXPECT_FALSE(setup.lastD.empty());
  EXPECT_EQ(setup.thumbnailSource.width(), 120);  // button size × screen scale, aspect-filled
  EXPECT_EQ(setup.thumbnailSource.height(), 120);
  // Narrower than 3024: the 3024 × 4032 layer stretched over the picture,
  // byte for byte as drawing the whole layer does.
  const Image layer = createNoiseImage(3024, 4032, 0.3);
  const Image expected = ferroBlend(setup.upright.copy(), &layer, BlendMode::Overlay, 1.0, false, {});
  EXPECT_EQ(test::maxDifference(setup.editOriImageFix, expected), 0);
  // Thumbnails show the table alone: look 2's is grey, the others are not.
  for (int k = 0; k < 5; ++k) {
    ASSERT_FALSE(setup.thumbnails[k].empty()) << k;
    const std::uint8_t* p = setup.thumbnails[k].row(60) + 4 * 60;
    if (k == 2) {
      EXPECT_LE(std::abs(p[0] - p[2]), 3);
    }
  }
  EXPECT_GT(test::maxDifference(setup.thumbnails[0], setup.thumbnails[3]), 10);
}

TEST(EditSetup, AspectFillCoversTheTargetAndCutsEquallyFromBothSides) {
  // A 4 × 2 picture, left half black and right half white, into 2 × 2:
  // scale 1, one column cut on each side.
  Image picture(4, 2);
  picture.fill(0, 0, 0, 255);
  for (int y = 0; y < 2; ++y) std::memset(picture.row(y) + 8, 255, 8);
  const Image filled = aspectFill(picture, 2, 2);
  EXPECT_EQ(filled.row(0)[0], 0);
  EXPECT_EQ(filled.row(0)[4], 255);
  EXPECT_TRUE(prepareEditScreen(EditSetupInput{}, {}).editOriImageFix.empty());
}

}  // namespace
}  // namespace vortana
