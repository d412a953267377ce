#include "engine/Grain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vortana {
namespace {

TEST(Grain, SameSizeSameLayerWithEveryByteInRange) {
  const Image a = createNoiseImage(301, 97, 0.3);
  const Image b = createNoiseImage(301, 97, 0.3);
  ASSERT_EQ(a.width(), 301);
  ASSERT_EQ(a.height(), 97);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.byteCount()), 0);
  int histogram[256] = {};
  for (std::size_t i = 0; i < a.byteCount(); ++i) histogram[a.data()[i]]++;
  for (int v = 77; v < 256; ++v) EXPECT_EQ(histogram[v], 0) << v;
  // Uniform u gives ⌊u·0.3⌋: every value 0 … 76 occurs, about equally often
  // (3 or 4 values of u each), alpha included.
  for (int v = 0; v <= 76; ++v) EXPECT_GT(histogram[v], 200) << v;
  int alphaZero = 0;
  for (std::size_t i = 3; i < a.byteCount(); i += 4) alphaZero += a.data()[i] == 0;
  EXPECT_GT(alphaZero, 0);
  EXPECT_LT(alphaZero, static_cast<int>(a.byteCount() / 4 / 20));
}

TEST(Grain, LayerIsAFunctionOfItsSizeOnly) {
  const Image narrow = createNoiseImage(300, 2, 0.3);
  const Image wide = createNoiseImage(301, 2, 0.3);
  // Rows are laid out in one buffer: the first row's bytes agree, the
  // second row starts elsewhere in the sequence.
  EXPECT_EQ(std::memcmp(narrow.row(0), wide.row(0), narrow.stride()), 0);
  EXPECT_NE(std::memcmp(narrow.row(1), wide.row(1), narrow.stride()), 0);
  // A fractional width: ⌊W⌋ pixels, rows of ⌊4W⌋ bytes in the sequence.
  const Image fractional = createNoiseImage(300.5, 2, 0.3);
  EXPECT_EQ(fractional.width(), 300);
  EXPECT_EQ(std::memcmp(fractional.row(0), narrow.row(0), narrow.stride()), 0);
  EXPECT_NE(std::memcmp(fractional.row(1), narrow.row(1), narrow.stride()), 0);
  EXPECT_TRUE(createNoiseImage(0.5, 10, 0.3).empty());

  // A row made alone is the layer's row, whatever the layer's height.
  std::vector<std::uint8_t> row(4 * 300);
  noiseLayerRow(row.data(), 300.5, 1, 0.3);
  EXPECT_EQ(std::memcmp(row.data(), fractional.row(1), row.size()), 0);
  const Image tall = createNoiseImage(3024, 40, 0.3);
  row.resize(4 * 3024);
  noiseLayerRow(row.data(), 3024, 37, 0.3);
  EXPECT_EQ(std::memcmp(row.data(), tall.row(37), row.size()), 0);
}

// The grain against the overlay formula worked in floating point on the
// noise layer's own bytes, byte for byte: on an odd width (rows start at
// either half of the generator's words), with every level in every
// channel meeting many noise values, and on a run of rows cut from the
// middle of the picture.
TEST(Grain, OverlayIsTheFormulaOnTheLayerExactly) {
  const int w = 1021, h = 600;
  Image picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) picture.row(y)[4 * x + c] = static_cast<std::uint8_t>(x + 3 * y + 85 * c);
  for (std::size_t i = 3; i < picture.byteCount(); i += 4) picture.data()[i] = 255;
  const Image layer = createNoiseImage(w, h, 0.3);
  Image fused = picture.copy();
  overlayNoiseInPlace(fused, 0.3);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* noise = layer.row(y) + 4 * x;
      const double as = noise[3] / 255.0;
      for (int c = 0; c < 3; ++c) {
        const double cb = picture.row(y)[4 * x + c], cs = noise[c];
        const double term = cb <= 127.5 ? 2 * cb * cs / 255 : 255 * as - 2 * (255 - cb) * (255 * as - cs) / 255;
        wrong += fused.row(y)[4 * x + c] != static_cast<int>(std::lround(cb * (1 - as) + term));
      }
      wrong += fused.row(y)[4 * x + 3] != 255;
    }
  EXPECT_EQ(wrong, 0);

  Image middle(w, 45);
  std::memcpy(middle.data(), picture.row(301), middle.byteCount());
  overlayNoiseRows(middle.data(), w, 301, 45, 0.3);
  EXPECT_EQ(std::memcmp(middle.data(), fused.row(301), middle.byteCount()), 0);
}

}  // namespace
}  // namespace vortana

#include "engine/FerroBlend.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

TEST(Grain, OverlayInOnePassEqualsDrawingTheLayer) {
  const Image picture = test::gradient(257, 131);
  Image fused = picture.copy();
  overlayNoiseInPlace(fused, 0.3);
  const Image layer = createNoiseImage(257, 131, 0.3);
  const Image drawn = ferroBlend(picture.copy(), &layer, BlendMode::Overlay, 1.0, false, {});
  EXPECT_LE(test::maxDifference(fused, drawn), 1);
  EXPECT_GT(test::maxDifference(fused, picture), 10);  // the grain is there
}

}  // namespace
}  // namespace vortana
