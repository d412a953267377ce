#include "engine/LivePreview.h"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/DateStamp.h"
#include "platform/image/Downscale.h"
#include "platform/graphics/Canvas.h"
#include "platform/image/Decode.h"

namespace vortana {
namespace {

const LookResources& resources() {
  static const LookResources r = loadLookResources(resourceFolder());
  return r;
}

// The test photograph blown up to a camera's size: real content, with the
// detail a full render sees at that size.
Image photoAt(int width, int height) {
  auto decoded = decodeImageFile(VORTANA_TEST_DATA "/rocket.jpg");
  if (!decoded) return {};
  Canvas canvas(width, height, Canvas::Kind::Opaque);
  canvas.drawImage(decoded->image, {0, 0, static_cast<double>(width), static_cast<double>(height)});
  return canvas.takeImage();
}

// Mean absolute difference per colour byte over a rectangle (top-left origin).
double meanDifference(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
  double sum = 0;
  long count = 0;
  for (int y = std::max(0, y0); y < std::min(a.height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(a.width(), x1); ++x)
      for (int c = 0; c < 3; ++c, ++count) sum += std::abs(a.row(y)[4 * x + c] - b.row(y)[4 * x + c]);
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

TEST(LivePreview, SizesFitTheBoundKeepProportionsAndNeverEnlarge) {
  struct Case {
    int width, height, maxWidth, maxHeight;
    PixelSize expected;
  };
  const Case cases[] = {
      {3024, 4032, 1080, 1440, {1080, 1440}}, {4032, 3024, 1080, 1440, {1080, 810}},
      {3000, 1000, 1080, 1440, {1080, 360}},  {800, 600, 1080, 1440, {800, 600}},
      {5000, 2, 1000, 1000, {1000, 1}},       {10, 10, 0, 100, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(previewSize(c.width, c.height, c.maxWidth, c.maxHeight), c.expected)
        << c.width << " × " << c.height << " within " << c.maxWidth << " × " << c.maxHeight;
}

// The preview against the full render shrunk to the same size, per look, for
// a landscape picture wide enough for the blur's cap and a portrait one
// whose grain is the stretched 3024 × 4032 layer. Measured (mean absolute
// difference per colour byte): the whole picture 0.45 to 0.81 levels, the
// stamp's corner 2.1 to 2.6. A preview drawn with the blur or the stamp's
// bleed at their full-size lengths shows 2.0 to 2.5 over the whole
// landscape picture and 8 to 11 at the stamp.
TEST(LivePreview, LooksLikeTheFullRenderShrunk) {
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{4032, 2688}, Case{2016, 3024}}) {
    EditSetupInput in;
    in.editOriImage = photoAt(c.width, c.height);
    ASSERT_FALSE(in.editOriImage.empty());
    in.imageDate = "Sat, Dec 12, 26";
    in.keepUpright = false;
    const EditSetup setup = prepareEditScreen(std::move(in), resources().filterArray);
    // The stamp drawn with the test face, so that the figures hold on any machine.
    const Image lastD = imageWithView(setup.oriSize, "Sat, Dec 12, 26", 2.0, VORTANA_TEST_FONT);
    ASSERT_FALSE(lastD.empty());
    const PreviewSource preview = makePreviewSource(setup.editOriImageFix, lastD, &resources(), 1080, 1440);
    const int w = preview.editOriImageFix.width(), h = preview.editOriImageFix.height();
    ASSERT_TRUE(w == 1080 || h == 1440);

    // Where the stamp lies on the preview, with a margin around it.
    const double lw = preview.lastD.size().width, lh = preview.lastD.size().height;
    int sx0, sy0, sx1, sy1;
    if (w >= h) {
      sx0 = static_cast<int>(w - 2.2 * lw), sx1 = static_cast<int>(w - 0.8 * lw);
      sy0 = static_cast<int>(h - 1.3 * lh), sy1 = h;
    } else {
      sx0 = 0, sx1 = static_cast<int>(1.3 * lh);
      sy0 = static_cast<int>(h - 2.2 * lw), sy1 = static_cast<int>(h - 0.8 * lw);
    }

    for (int look = 0; look < kLookCount; ++look) {
      LookInput full;
      full.editOriImageFix = &setup.editOriImageFix;
      full.filterArray = &resources().filterArray;
      full.cuFilter = look;
      full.dustRandom = static_cast<std::uint32_t>(look + 3);  // a different texture per look
      full.dustTextures = &resources().dustTextures;
      full.viTexture = &resources().viTexture;
      full.lastD = &lastD;
      const Image shrunk = downscaleArea(renderLook(full), w, h);
      const Image fast = renderLook(previewInput(full, preview));
      ASSERT_EQ(fast.width(), w);
      ASSERT_EQ(fast.height(), h);

      const double whole = meanDifference(shrunk, fast, 0, 0, w, h);
      const double stamp = meanDifference(shrunk, fast, sx0, sy0, sx1, sy1);
      EXPECT_LT(whole, 1.5) << c.width << " × " << c.height << ", look " << look;
      EXPECT_LT(stamp, 4.0) << c.width << " × " << c.height << ", look " << look;
    }
  }
}

}  // namespace
}  // namespace vortana
