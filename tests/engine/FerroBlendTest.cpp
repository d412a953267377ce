#include "engine/FerroBlend.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/Fixtures.h"

namespace vortana {
namespace {

// Grey 128 everywhere; "vi.png" a grey 100 (multiply at 0.6 gives
// 128·0.4 + 0.6·128·100/255 = 81.3); the stamp pure white.
struct Fixture {
  Image bottom = test::solid(40, 30, 128, 128, 128);
  Image vi = test::solid(7, 9, 100, 100, 100);
  Image stamp = test::solid(5, 4, 255, 255, 255);
  FinishingLayers layers(int cuFilter, bool stampOff) {
    FinishingLayers l;
    l.cuFilter = cuFilter;
    l.viTexture = &vi;
    l.lastD = &stamp;
    l.dateStampOff = stampOff;
    return l;
  }
};

int centre(const Image& image) { return image.row(10)[4 * 20]; }
// The stamp of a landscape picture: x = w − 2·lw = 30, bottom rows.
int stampPixel(const Image& image) { return image.row(29)[4 * 31]; }

TEST(FerroBlend, FinishingLayersFollowViLookAndPreference) {
  Fixture f;
  struct Case {
    bool vi;
    int cuFilter;
    bool stampOff;
    int centre;
    int stamp;
  };
  const Case cases[] = {
      {true, 0, false, 81, 255},    // texture and stamp
      {true, 2, false, 128, 255},   // look 2: no texture, stamp still on
      {true, 0, true, 81, 81},      // stamp switched off
      {false, 0, false, 128, 128},  // vi NO: neither
      {false, 2, true, 128, 128},
  };
  for (const Case& c : cases) {
    const Image out = ferroBlend(f.bottom.copy(), nullptr, BlendMode::Screen, 0.5, c.vi,
                                 f.layers(c.cuFilter, c.stampOff));
    EXPECT_NEAR(centre(out), c.centre, 1) << c.vi << " " << c.cuFilter << " " << c.stampOff;
    EXPECT_NEAR(stampPixel(out), c.stamp, 1) << c.vi << " " << c.cuFilter << " " << c.stampOff;
    EXPECT_EQ(out.row(0)[3], 255);
  }
}

TEST(FerroBlend, LayersStackTopThenTextureThenStamp) {
  Fixture f;
  // Screen a black top at any alpha: nothing changes; screen white at 0.5:
  // 128 + 0.5·(255 − 128)·… = 191.5; then multiply by the texture.
  const Image white = test::solid(3, 3, 255, 255, 255);
  const Image out = ferroBlend(f.bottom.copy(), &white, BlendMode::Screen, 0.5, true, f.layers(0, false));
  const double screened = 128 + 0.5 * (255 - 128);
  EXPECT_NEAR(centre(out), screened * 0.4 + 0.6 * screened * 100 / 255, 1);
  EXPECT_NEAR(stampPixel(out), 255, 1);  // the stamp sits on top of everything
}

TEST(FerroBlend, TopIsStretchedOverTheWholePicture) {
  // A 3024 × 4032 grain layer over a 3000 × 2000 picture is squeezed, not
  // cropped: a top whose left half is white and right half black keeps
  // that split at the picture's middle.
  Image top(4, 2);
  top.fill(0, 0, 0, 255);
  for (int y = 0; y < 2; ++y) std::memset(top.row(y), 255, 8);
  const Image out = ferroBlend(test::solid(300, 200, 0, 0, 0), &top, BlendMode::Normal, 1.0, false, {});
  EXPECT_EQ(out.row(100)[4 * 100], 255);
  EXPECT_EQ(out.row(100)[4 * 200], 0);
  EXPECT_TRUE(ferroBlend(Image(), &top, BlendMode::Normal, 1.0, false, {}).empty());
}

TEST(FerroBlend, OverlayOfTheGrainTakesPixelsWhoseColourExceedsAlpha) {
  // Grain bytes are independent: colour 60 over alpha 20 occurs. Overlay
  // on a dark backdrop (Cb ≤ 0.5): co = cb·(1 − αs) + 2·cb·cs.
  Image grain(1, 1);
  const std::uint8_t px[4] = {60, 60, 60, 20};
  std::memcpy(grain.data(), px, 4);
  const Image out = ferroBlend(test::solid(2, 2, 100, 100, 100), &grain, BlendMode::Overlay, 1.0, false, {});
  const double cb = 100 / 255.0, cs = 60 / 255.0, as = 20 / 255.0;
  EXPECT_NEAR(out.data()[0], (cb * (1 - as) + 2 * cb * cs) * 255, 1);
}

}  // namespace
}  // namespace vortana
