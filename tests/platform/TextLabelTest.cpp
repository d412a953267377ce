#include "platform/text/TextLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/text/FontLookup.h"

namespace vortana {
namespace {

TextLabelStyle blackOnWhite(const std::string& text, double fontSize) {
  TextLabelStyle style;
  style.text = text;
  style.fontFile = VORTANA_TEST_FONT;
  style.fontSize = fontSize;
  style.width = 200;
  style.height = 40;
  style.backgroundColour = {1, 1, 1, 1};
  style.textColour = {0, 0, 0, 1};
  return style;
}

// Columns and rows that hold ink (dark pixels).
struct Ink {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
Ink inkOf(const Image& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.row(y)[4 * x] < 128) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

TEST(TextLabel, CentresTheLineInTheBounds) {
  const auto label = renderTextLabel(blackOnWhite("HOHOH", 20), 1.0);
  ASSERT_TRUE(label) << label.error().message;
  ASSERT_EQ(label->image.width(), 200);
  const Ink ink = inkOf(label->image);
  ASSERT_GE(ink.right, 0);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 2.0);
  EXPECT_DOUBLE_EQ(label->fontSize, 20);
}

TEST(TextLabel, ShrinksTextThatIsWiderThanTheLabelUntilItFits) {
  TextLabelStyle style = blackOnWhite("A LINE FAR TOO LONG FOR THIS LABEL", 30);
  style.shrinkToFit = true;
  const auto label = renderTextLabel(style, 2.0);
  ASSERT_TRUE(label);
  EXPECT_LT(label->fontSize, 30);
  EXPECT_GT(label->fontSize, 5);
  const Ink ink = inkOf(label->image);
  EXPECT_GE(ink.left, 0);
  EXPECT_LE(ink.right, 399);
  EXPECT_GT(ink.right - ink.left, 360);  // it fills the width, not a sliver of it
}

TEST(TextLabel, BorderIsDrawnInsideTheBoundsAndTheShadowDarkensOnlyAlpha) {
  TextLabelStyle style = blackOnWhite("", 10);
  style.backgroundColour = {1, 0, 0, 0.2};
  style.borderColour = {0, 0, 1, 1};
  style.borderWidth = 2;
  style.shadowRadius = 2;
  style.shadowOpacity = 0.8;
  const auto label = renderTextLabel(style, 1.0);
  ASSERT_TRUE(label);
  const std::uint8_t* edge = label->image.row(20) + 4 * 1;
  EXPECT_EQ(edge[2], 255);
  EXPECT_EQ(edge[3], 255);
  const std::uint8_t* middle = label->image.row(20) + 4 * 100;
  EXPECT_NEAR(middle[0], 51, 1);  // premultiplied background red: the shadow adds no colour
  EXPECT_GT(middle[3], 51);       // but it does add alpha under the see-through background
}

// The shadow is the label's own alpha blurred with a Gaussian (nothing
// outside the label) and laid under it: worked out here plainly in double
// from the label drawn without a shadow, it agrees with the drawn one
// within a level everywhere, at the edges and inside alike.
TEST(TextLabel, ShadowIsTheGaussianOfTheLabelsAlpha) {
  TextLabelStyle style = blackOnWhite("12 3", 22);
  style.width = 90;
  style.height = 33;
  style.backgroundColour = {1, 1, 1, 0.2};
  style.borderColour = {0, 0, 1, 1};
  style.borderWidth = 1.5;
  const auto plain = renderTextLabel(style, 1.0);
  style.shadowRadius = 3;
  style.shadowOpacity = 0.8;
  const auto shadowed = renderTextLabel(style, 1.0);
  ASSERT_TRUE(plain && shadowed);
  const Image& a = plain->image;
  const int w = a.width(), h = a.height(), radius = 9;
  std::vector<double> kernel;
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) sum += kernel.emplace_back(std::exp(-k * k / 18.0));
  const auto alpha = [&](int x, int y) {
    return x < 0 || y < 0 || x >= w || y >= h ? 0.0 : a.row(y)[4 * x + 3] / 255.0;
  };
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double shadow = 0;
      for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j) shadow += kernel[i + radius] * kernel[j + radius] * alpha(x + j, y + i);
      shadow /= sum * sum;
      const double own = alpha(x, y);
      const double expected = 255 * (own + 0.8 * shadow * (1 - own));
      worst = std::max(worst, static_cast<int>(std::ceil(std::abs(shadowed->image.row(y)[4 * x + 3] - expected))));
    }
  EXPECT_LE(worst, 1);
}

TEST(FontLookup, FallsBackToAnInstalledHelveticaLikeFace) {
  const std::string file = findFontFile("HelveticaNeue");
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(std::filesystem::exists(file));
  const std::string name = std::filesystem::path(file).filename().string();
  EXPECT_TRUE(name.find("NimbusSans") != std::string::npos || name.find("heros") != std::string::npos ||
              name.find("Helvetica") != std::string::npos)
      << name;
}

}  // namespace
}  // namespace vortana
