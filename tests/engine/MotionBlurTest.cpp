#include "engine/MotionBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/LookRecipes.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

// A black 1000 × 500 picture with one white column: the blur of the
// right edge's midpoint shows which samples land near that column.
Image impulse(int column) {
  Image image(1000, 500);
  image.fill(0, 0, 0, 255);
  for (int y = 0; y < 500; ++y) std::memset(image.row(y) + 4 * column, 255, 3);
  return image;
}

TEST(MotionBlur, SamplesOfTheRightEdgeMidpointLieWhereTheKernelPutsThem) {
  // Defaults: start 0, 4 samples, blur 19. At (1000, 250) the strength is 1
  // and the direction (1, 0): red samples 19, 23.75, 28.5 and 33.25 pixels
  // towards the centre, green 28.5 … 42.75, blue 38 … 52.25. A bilinear
  // sample at p takes max(0, 1 − |p − (c + 0.5)|) of column c.
  struct Case {
    int column;
    float red, green, blue;
  };
  const Case cases[] = {
      {980, 255 * 0.5f / 4, 0, 0},               // 981 = 1000 − 19
      {971, 255 / 4.0f, 255 / 4.0f, 0},          // 971.5: red's third, green's first
      {961, 0, 255 * 0.5f / 4, 255 * 0.5f / 4},  // 962: green's third, blue's first
      {947, 0, 0, 255 * 0.75f / 4},              // 947.75: blue's last
      {940, 0, 0, 0},                            // beyond every sample
  };
  VortanaS defaults;
  for (const Case& c : cases) {
    float rgb[3];
    motionBlurPixel(impulse(c.column), 1000, 250, defaults.inputSamples, defaults.inputFalloff, defaults.inputBlur,
                    rgb);
    EXPECT_NEAR(rgb[0], c.red, 1e-3) << "column " << c.column;
    EXPECT_NEAR(rgb[1], c.green, 1e-3) << "column " << c.column;
    EXPECT_NEAR(rgb[2], c.blue, 1e-3) << "column " << c.column;
  }
}

TEST(MotionBlur, FalloffBlurZeroAndFractionalSampleCounts) {
  const Image picture = test::gradient(120, 80);
  float rgb[3];
  // Start 0.5: everything with d ≤ 0.5 comes back unblurred.
  motionBlurPixel(picture, 70.5, 45.5, 4, 0.5, 19, rgb);  // d ≈ 0.2
  const std::uint8_t* original = picture.row(80 - 46) + 4 * 70;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], original[c], 1e-3);
  // Blur 0: the input colour everywhere.
  motionBlurPixel(picture, 110.5, 5.5, 4, 0, 0, rgb);
  const std::uint8_t* corner = picture.row(80 - 6) + 4 * 110;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], corner[c], 1e-3);
  // 4.5 samples: four taps spaced |V| / 4.5, divided by 4.
  const Image line = impulse(972);
  motionBlurPixel(line, 1000, 250, 4.5, 0, 19, rgb);
  // Red samples at 981, 976.78, 972.56, 968.33: only 972.56 is near the
  // column's centre 972.5.
  EXPECT_NEAR(rgb[0], 255 * (1 - (972.5556f - 972.5f)) / 4, 0.05);
}

// A busy picture, so that any misplaced sample shows.
Image busy(int width, int height) {
  Image picture(width, height);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      std::uint8_t* p = picture.row(y) + 4 * x;
      p[0] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
      p[1] = static_cast<std::uint8_t>((x * x + y * 3) % 256);
      p[2] = static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) * 16 % 256);
      p[3] = 200;  // alpha is ignored: the output is opaque
    }
  return picture;
}

TEST(MotionBlur, FastPathMatchesTheKernelEverywhere) {
  // The row method holds while the width exceeds 5.5 × the blur; the
  // narrow cases straddle that bound (97 with the default 19, 200 × 200 at
  // the attribute's maximum 40, 110 at exactly 20), then blurs far beyond
  // any picture, a negative one and the smallest pictures the fast path
  // takes.
  struct Case {
    int width, height;
    double blur;
  };
  const Case cases[] = {
      {301, 203, 19.0}, {301, 203, 1.9}, {301, 203, 0.0}, {97, 64, 19.0},  {200, 200, 40.0},
      {110, 30, 20.0},  {111, 30, 20.0}, {54, 300, 10.0}, {301, 203, 300}, {64, 48, 1e12},
      {64, 48, -19.0},  {2, 2, 19.0},    {3, 41, 19.0},   {41, 2, 19.0},
  };
  for (const Case& c : cases) {
    const Image picture = busy(c.width, c.height);
    VortanaS filter;
    filter.inputImage = &picture;
    filter.inputBlur = c.blur;
    const Image out = filter.outputImage();
    ASSERT_EQ(out.width(), picture.width());
    ASSERT_EQ(out.height(), picture.height());
    int worst = 0;
    for (int row = 0; row < out.height(); ++row)
      for (int col = 0; col < out.width(); ++col) {
        float rgb[3];
        motionBlurPixel(picture, col + 0.5, out.height() - row - 0.5, 4, 0, c.blur, rgb);
        const std::uint8_t* p = out.row(row) + 4 * col;
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(p[k] - static_cast<int>(std::lround(rgb[k]))));
        ASSERT_EQ(p[3], 255);
      }
    EXPECT_LE(worst, 1) << c.width << " x " << c.height << " blur " << c.blur;
    // Nothing read before it is written: a second run gives the same bytes.
    EXPECT_EQ(test::maxDifference(filter.outputImage(), out), 0) << c.width << " x " << c.height << " blur " << c.blur;
  }
}

TEST(MotionBlur, InputsOutsideTheKernelsRangeGiveARepeatablePicture) {
  // A falloff of exactly 1, sample counts below 1, NaN and infinite
  // lengths: the kernel leaves them open, but each must give an opaque
  // picture of the input's size, the same on every run (and nothing the
  // sanitizers object to).
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double blur, falloff, samples;
  };
  const Case cases[] = {{19, 1.0, 4},  {19, 1.0, 5}, {19, 0, 0.5}, {19, 0, nan},  {nan, 0, 4},
                        {nan, 0.3, 3}, {inf, 0, 4},  {-inf, 0, 4}, {1e300, 0, 4}, {19, nan, 4}};
  const Image picture = busy(64, 40);
  for (const Case& c : cases) {
    VortanaS filter;
    filter.inputImage = &picture;
    filter.inputBlur = c.blur;
    filter.inputFalloff = c.falloff;
    filter.inputSamples = c.samples;
    const Image out = filter.outputImage();
    ASSERT_EQ(out.width(), 64);
    ASSERT_EQ(out.height(), 40);
    for (int row = 0; row < 40; ++row)
      for (int col = 0; col < 64; ++col) ASSERT_EQ(out.row(row)[4 * col + 3], 255);
    EXPECT_EQ(test::maxDifference(filter.outputImage(), out), 0) << c.blur << ' ' << c.falloff << ' ' << c.samples;
  }
  // A NaN length counts as no blur at all.
  VortanaS filter;
  filter.inputImage = &picture;
  filter.inputBlur = nan;
  const Image out = filter.outputImage();
  for (int row = 0; row < 40; ++row)
    for (int col = 0; col < 64; ++col)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(out.row(row)[4 * col + k], picture.row(row)[4 * col + k]);
}

TEST(MotionBlur, DefaultsAttributesAndRegionOfInterest) {
  VortanaS filter;
  EXPECT_EQ(filter.inputBlur, 19);
  EXPECT_EQ(filter.inputFalloff, 0.0);
  EXPECT_EQ(filter.inputSamples, 4);
  EXPECT_TRUE(filter.outputImage().empty());
  const FilterAttributes& attributes = VortanaS::customAttributes();
  EXPECT_EQ(attributes.displayName, "vortanaS");
  ASSERT_EQ(attributes.inputs.size(), 4u);
  EXPECT_EQ(attributes.inputs[1].key, "inputBlur");
  EXPECT_EQ(attributes.inputs[1].defaultValue, 10.0);  // announced, not used
  EXPECT_EQ(attributes.inputs[2].sliderMaximum, 0.5);
  EXPECT_EQ(attributes.inputs[3].minimum, 5.0);
  const Rect roi = VortanaS::regionOfInterest({10, 20, 30, 40});
  EXPECT_EQ(roi.x, 9);
  EXPECT_EQ(roi.width, 32);
  EXPECT_EQ(roi.height, 42);
}

TEST(LookRecipes, BlurCapToneAndDustTable) {
  EXPECT_NEAR(blurForWidth(3024), 19.139, 1e-3);
  EXPECT_EQ(blurForWidth(3160), 20.0f);
  EXPECT_EQ(blurForWidth(4032), 20.0f);
  EXPECT_NEAR(blurForWidth(1000), 6.329, 1e-3);

  ASSERT_TRUE(toneForLook(0));
  EXPECT_EQ(toneForLook(0)->contrast, 1.1);
  EXPECT_EQ(toneForLook(0)->brightness, 0.07);
  ASSERT_TRUE(toneForLook(2));
  EXPECT_EQ(toneForLook(2)->contrast, 1.12);
  EXPECT_EQ(toneForLook(2)->brightness, 0.0);
  for (int look : {1, 3, 4}) EXPECT_FALSE(toneForLook(look)) << look;

  struct Row {
    std::uint32_t random;
    int texture;
    double alpha;
  };
  for (const Row r : {Row{0, 0, 0.17}, Row{1, 1, 0.16}, Row{2, 2, 0.2}, Row{3, 0, 0.17}, Row{4, 3, 0.4}, Row{5, 4, 0.7},
                      Row{6, 1, 0.16}, Row{7, 1, 0.16}, Row{0xFFFFFFF5u, 4, 0.7}}) {
    EXPECT_EQ(dustForRandom(r.random).texture, r.texture) << r.random;
    EXPECT_EQ(dustForRandom(r.random).alpha, r.alpha) << r.random;
  }
}

}  // namespace
}  // namespace vortana
