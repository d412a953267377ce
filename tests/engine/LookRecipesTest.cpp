#include "engine/LookRecipes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/EditSetup.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

const LookResources& resources() {
  static const LookResources r = loadLookResources(resourceFolder());
  return r;
}

// An opaque pure red stamp: wherever it covers the picture whole, the
// render's pixel must be exactly red, whatever the mix below it.
Image redStamp() {
  Image stamp(20, 6);
  stamp.fill(255, 0, 0, 255);
  return stamp;
}

LookInput inputFor(const Image& prepared, int look) {
  LookInput input;
  input.editOriImageFix = &prepared;
  input.filterArray = &resources().filterArray;
  input.cuFilter = look;
  input.dustRandom = 5;  // the heaviest dust: a mix that forgot it would show
  input.dustTextures = &resources().dustTextures;
  input.viTexture = &resources().viTexture;
  return input;
}

// Intensity mixes the finished look with the prepared picture: 0 gives the
// prepared picture itself, ½ the mean of it and the look, 1 the look; both
// overloads of the chain agree.
TEST(LookRecipes, IntensityMixesTheLookWithThePreparedPicture) {
  const Image prepared = test::gradient(120, 90);
  for (int look = 0; look < kLookCount; ++look) {
    LookInput input = inputFor(prepared, look);
    input.dateStampOff = true;
    const Image full = renderLook(input);
    ASSERT_EQ(full.width(), 120);

    input.intensity = 0.0;
    const Image none = renderLook(input);
    ASSERT_EQ(none.byteCount(), prepared.byteCount());
    EXPECT_EQ(0, std::memcmp(none.data(), prepared.data(), prepared.byteCount())) << "look " << look;

    input.intensity = 0.5;
    const Image half = renderLook(input);
    const Image halfInPlace = renderLook(input, prepared.copy());
    ASSERT_EQ(halfInPlace.byteCount(), half.byteCount());
    EXPECT_EQ(0, std::memcmp(half.data(), halfInPlace.data(), half.byteCount())) << "look " << look;
    int worst = 0;
    long differs = 0;
    for (std::size_t i = 0; i < half.byteCount(); ++i) {
      const int mean = (prepared.data()[i] + full.data()[i] + 1) / 2;
      worst = std::max(worst, std::abs(half.data()[i] - mean));
      differs += full.data()[i] != prepared.data()[i];
    }
    EXPECT_LE(worst, 1) << "look " << look;
    EXPECT_GT(differs, static_cast<long>(half.byteCount() / 2)) << "the look must change the picture";

    // Out of range: held to 0 … 1.
    input.intensity = 3.0;
    const Image over = renderLook(input);
    EXPECT_EQ(0, std::memcmp(over.data(), full.data(), full.byteCount())) << "look " << look;
  }
}

// The stamp lies on top at full strength whatever the intensity, and only
// when it is on.
TEST(LookRecipes, StampStaysFullStrengthAtEveryIntensity) {
  const Image prepared = test::gradient(120, 90);
  const Image stamp = redStamp();
  for (const double intensity : {0.0, 0.5, 1.0}) {
    for (const bool off : {false, true}) {
      LookInput input = inputFor(prepared, 1);
      input.lastD = &stamp;
      input.dateStampOff = off;
      input.intensity = intensity;
      // Landscape: the stamp's rectangle spans x 80 … 100 and the bottom
      // four rows (two run off the edge).
      for (const Image& out : {renderLook(input), renderLook(input, prepared.copy())}) {
        const std::uint8_t* px = out.row(88) + 4 * 90;
        const bool red = px[0] == 255 && px[1] == 0 && px[2] == 0;
        EXPECT_EQ(red, !off) << "intensity " << intensity << (off ? ", stamp off" : ", stamp on");
        const std::uint8_t* above = out.row(80) + 4 * 90;
        EXPECT_FALSE(above[0] == 255 && above[1] == 0 && above[2] == 0) << "intensity " << intensity;
      }
    }
  }
}

}  // namespace
}  // namespace vortana
