/*
 * Checks that imageFromFrame turns a described frame buffer into an RGBA Image carrying the
 * colours that were put into it, for 4:2:0 YUV in planar and interleaved-chroma layouts, packed
 * 4:2:2 YUV, and packed 32-bit pixels in any byte order. Each test paints the same 4 × 4 picture
 * from kBlocks through colourAt, writes it into padded rows (through encode for YUV), fills a
 * FramePixels with planes, strides, layout, matrix, range and orientation, and compares the result
 * with expectColours. The last test checks that a description whose sizes, planes or order do not
 * fit together yields an empty image.
 */
#include "platform/image/FramePixels.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace vortana {
namespace {

struct Rgb {
  int r, g, b;
};

// Four 2 × 2 blocks of one colour each (so that half-size chroma is exact):
// a saturated red, a green, a blue-ish grey and near white.
constexpr Rgb kBlocks[2][2] = {{{220, 30, 40}, {20, 200, 60}}, {{90, 100, 180}, {240, 235, 230}}};
// Integer division sends each 2 × 2 square of the 4 × 4 picture to one block; pixel (3, 1), for
// instance, reads kBlocks[0][1], the green.
Rgb colourAt(int x, int y) { return kBlocks[y / 2][x / 2]; }

// The frame's YCbCr by the textbook formula, in the given range.
void encode(const Rgb& c, YuvMatrix matrix, bool fullRange, int& y, int& u, int& v) {
  // kr and kb weight red and blue, and green takes the remainder, so the three weights sum to one
  // and a grey input gives its own value as luma.
  const double kr = matrix == YuvMatrix::BT709 ? 0.2126 : 0.299;
  const double kb = matrix == YuvMatrix::BT709 ? 0.0722 : 0.114;
  const double luma = kr * c.r + (1 - kr - kb) * c.g + kb * c.b;
  // Dividing by twice (1 − kb) or (1 − kr) keeps each chroma value within ±127.5; pure red under
  // BT601 gives cr = (255 − 76.245) / 1.402 = 127.5, which lands on 255 after the offset.
  const double cb = (c.b - luma) / (2 * (1 - kb));
  const double cr = (c.r - luma) / (2 * (1 - kr));
  // Video range squeezes luma into 16…235 (219 steps) and chroma into 219 steps' neighbour, 224
  // steps around 128; luma 255 becomes 255 × 219 / 255 + 16 = 235, while full range keeps every
  // value as it is.
  const double ys = fullRange ? 1.0 : 219.0 / 255.0, cs = fullRange ? 1.0 : 224.0 / 255.0;
  y = static_cast<int>(std::lround(luma * ys + (fullRange ? 0 : 16)));
  u = static_cast<int>(std::lround(cb * cs + 128));
  v = static_cast<int>(std::lround(cr * cs + 128));
}

// Tolerance is 2 for YUV, to absorb rounding on both the encode and the decode side, and 0 for
// packed RGB, which must come back exactly; alpha must be 255 in every case.
void expectColours(const Image& image, int tolerance, const std::string& what) {
  ASSERT_EQ(image.width(), 4) << what;
  ASSERT_EQ(image.height(), 4) << what;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* px = image.row(y) + 4 * x;
      const Rgb c = colourAt(x, y);
      EXPECT_NEAR(px[0], c.r, tolerance) << what << " at " << x << "," << y;
      EXPECT_NEAR(px[1], c.g, tolerance) << what << " at " << x << "," << y;
      EXPECT_NEAR(px[2], c.b, tolerance) << what << " at " << x << "," << y;
      EXPECT_EQ(px[3], 255) << what;
    }
}

TEST(FramePixels, YuvLayoutsMatricesAndRangesDecodeToTheirColours) {
  struct Case {
    FrameLayout layout;
    YuvMatrix matrix;
    bool fullRange;
    bool bottomUp;
    const char* name;
  };
  const Case cases[] = {
      {FrameLayout::I420, YuvMatrix::BT601, false, false, "I420 601 video"},
      {FrameLayout::I420, YuvMatrix::BT709, false, false, "I420 709 video"},
      {FrameLayout::I420, YuvMatrix::BT601, true, false, "I420 601 full"},
      {FrameLayout::YV12, YuvMatrix::BT709, false, false, "YV12 709 video"},
      {FrameLayout::NV12, YuvMatrix::BT601, false, false, "NV12 601 video"},
      {FrameLayout::NV21, YuvMatrix::BT709, true, false, "NV21 709 full"},
      {FrameLayout::NV12, YuvMatrix::BT601, false, true, "NV12 bottom up"},
      {FrameLayout::I420, YuvMatrix::BT709, false, true, "I420 bottom up"},
  };
  for (const Case& c : cases) {
    // Rows padded beyond the width, as decoders align them.
    constexpr int lumaStride = 8, chromaStride = 6;
    std::vector<std::uint8_t> luma(lumaStride * 4, 0), first(chromaStride * 2, 0), second(chromaStride * 2, 0);
    // NV12 and NV21 carry both chroma channels in one interleaved plane, while I420 and YV12 use
    // two planes; YV12 and NV21 put V ahead of U.
    const bool interleaved = c.layout == FrameLayout::NV12 || c.layout == FrameLayout::NV21;
    const bool vFirst = c.layout == FrameLayout::YV12 || c.layout == FrameLayout::NV21;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        int yy, u, v;
        encode(colourAt(x, y), c.matrix, c.fullRange, yy, u, v);
        // For bottom-up frames, picture row y is stored in memory row 3 − y, so the decoder has to
        // flip the rows back.
        const int row = c.bottomUp ? 3 - y : y;
        luma[static_cast<std::size_t>(row * lumaStride + x)] = static_cast<std::uint8_t>(yy);
        // Chroma has half the rows and half the columns, so each 2 × 2 block shares one sample;
        // because each block is one colour, the four writes to that sample always agree.
        const int crow = row / 2;
        if (interleaved) {
          // Each pair of columns owns two adjacent bytes in the interleaved plane, at 2 × (x / 2),
          // with the first byte V for NV21 and U for NV12.
          first[static_cast<std::size_t>(crow * chromaStride + 2 * (x / 2))] = static_cast<std::uint8_t>(vFirst ? v
                                                                                                                : u);
          first[static_cast<std::size_t>(crow * chromaStride + 2 * (x / 2) + 1)] = static_cast<std::uint8_t>(
              vFirst ? u : v);
        } else {
          first[static_cast<std::size_t>(crow * chromaStride + x / 2)] = static_cast<std::uint8_t>(vFirst ? v : u);
          second[static_cast<std::size_t>(crow * chromaStride + x / 2)] = static_cast<std::uint8_t>(vFirst ? u : v);
        }
      }
    FramePixels frame;
    frame.width = 4;
    frame.height = 4;
    frame.layout = c.layout;
    // Interleaved layouts pass a null third plane with stride 0, and the decoder has to accept
    // that.
    frame.planes = {luma.data(), first.data(), interleaved ? nullptr : second.data()};
    frame.strides = {lumaStride, chromaStride, interleaved ? 0 : chromaStride};
    frame.matrix = c.matrix;
    frame.fullRange = c.fullRange;
    frame.bottomUp = c.bottomUp;
    expectColours(imageFromFrame(frame), 2, c.name);
  }
}

// Packed 4:2:2 as webcams give it: two pixels share U and V.
TEST(FramePixels, PackedYuv422DecodesToItsColours) {
  struct Case {
    FrameLayout layout;
    YuvMatrix matrix;
    bool fullRange;
    const char* name;
  };
  const Case cases[] = {{FrameLayout::YUYV, YuvMatrix::BT601, false, "YUYV 601 video"},
                        {FrameLayout::UYVY, YuvMatrix::BT709, false, "UYVY 709 video"},
                        {FrameLayout::YUYV, YuvMatrix::BT709, true, "YUYV 709 full"}};
  for (const Case& c : cases) {
    // Each pair of pixels takes four bytes, so four pixels need 8, and 4 more are padding.
    constexpr int stride = 4 * 2 + 4;  // two pairs a row, padded
    std::vector<std::uint8_t> bytes(stride * 4, 0);
    const bool yuyv = c.layout == FrameLayout::YUYV;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        int yy, u, v;
        encode(colourAt(x, y), c.matrix, c.fullRange, yy, u, v);
        std::uint8_t* pair = bytes.data() + y * stride + 4 * (x / 2);
        // YUYV stores the two lumas at bytes 0 and 2 with U and V at 1 and 3; UYVY shifts the
        // lumas to 1 and 3 and puts U and V at 0 and 2.
        pair[yuyv ? (x % 2) * 2 : 1 + (x % 2) * 2] = static_cast<std::uint8_t>(yy);
        pair[yuyv ? 1 : 0] = static_cast<std::uint8_t>(u);
        pair[yuyv ? 3 : 2] = static_cast<std::uint8_t>(v);
      }
    FramePixels frame;
    frame.width = 4;
    frame.height = 4;
    frame.layout = c.layout;
    frame.planes = {bytes.data(), nullptr, nullptr};
    frame.strides = {stride, 0, 0};
    frame.matrix = c.matrix;
    frame.fullRange = c.fullRange;
    expectColours(imageFromFrame(frame), 2, c.name);
  }
  // An odd width still needs its last pair whole.
  std::vector<std::uint8_t> row(16, 128);
  FramePixels odd;
  odd.width = 3;
  odd.height = 1;
  odd.layout = FrameLayout::YUYV;
  odd.planes = {row.data(), nullptr, nullptr};
  odd.strides = {7, 0, 0};
  EXPECT_TRUE(imageFromFrame(odd).empty());
  odd.strides = {8, 0, 0};
  EXPECT_EQ(imageFromFrame(odd).width(), 3);
}

TEST(FramePixels, PackedByteOrdersAndBottomUpRows) {
  struct Case {
    // order gives the byte index of red, green and blue within each 4-byte pixel; the fourth byte
    // keeps the filler 7, yet expectColours wants alpha 255, so that byte is not taken as alpha.
    std::array<int, 3> order;
    bool bottomUp;
    const char* name;
  };
  const Case cases[] = {{{0, 1, 2}, false, "RGBA"},
                        {{2, 1, 0}, false, "BGRA"},
                        {{1, 2, 3}, false, "ARGB"},
                        {{3, 2, 1}, false, "ABGR"},
                        {{2, 1, 0}, true, "BGRA bottom up"}};
  for (const Case& c : cases) {
    constexpr int stride = 4 * 4 + 8;
    std::vector<std::uint8_t> bytes(stride * 4, 7);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        std::uint8_t* px = bytes.data() + (c.bottomUp ? 3 - y : y) * stride + 4 * x;
        const Rgb colour = colourAt(x, y);
        px[c.order[0]] = static_cast<std::uint8_t>(colour.r);
        px[c.order[1]] = static_cast<std::uint8_t>(colour.g);
        px[c.order[2]] = static_cast<std::uint8_t>(colour.b);
      }
    FramePixels frame;
    frame.width = 4;
    frame.height = 4;
    frame.planes = {bytes.data(), nullptr, nullptr};
    frame.strides = {stride, 0, 0};
    frame.order = c.order;
    frame.bottomUp = c.bottomUp;
    expectColours(imageFromFrame(frame), 0, c.name);
  }
}

// One 4096-byte buffer backs every plane, so each variant below fails only through the single
// field it changes.
TEST(FramePixels, DescriptionsThatDoNotHoldTogetherGiveNothing) {
  std::vector<std::uint8_t> bytes(64 * 64, 0);
  const auto frame = [&](FrameLayout layout) {
    FramePixels f;
    f.width = 8;
    f.height = 8;
    f.layout = layout;
    f.planes = {bytes.data(), bytes.data(), bytes.data()};
    f.strides = {32, 32, 32};
    return f;
  };
  FramePixels noSize = frame(FrameLayout::Packed32);
  noSize.height = 0;
  FramePixels shortRows = frame(FrameLayout::Packed32);
  shortRows.strides[0] = 31;  // 8 pixels need 32 bytes
  FramePixels missingPlane = frame(FrameLayout::I420);
  missingPlane.planes[2] = nullptr;
  FramePixels shortChroma = frame(FrameLayout::NV12);
  shortChroma.strides[1] = 7;  // 4 pairs need 8 bytes
  FramePixels badOrder = frame(FrameLayout::Packed32);
  // Index 4 lies outside a 4-byte pixel.
  badOrder.order = {0, 1, 4};
  for (const FramePixels& f : {noSize, shortRows, missingPlane, shortChroma, badOrder})
    EXPECT_TRUE(imageFromFrame(f).empty());
  // The unchanged NV12 description decodes, which shows each failure above comes from its own
  // change and not from the shared setup.
  EXPECT_FALSE(imageFromFrame(frame(FrameLayout::NV12)).empty());
}

}  // namespace
}  // namespace vortana
