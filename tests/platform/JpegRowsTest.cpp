// Decoding and encoding JPEGs row by row, for renders in bands: the same
// pixels, properties and bytes as the whole-picture codecs.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/image/Decode.h"
#include "platform/image/Encode.h"
#include "platform/image/Orientation.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

// A JPEG from libjpeg-turbo's compressor with the given chroma subsampling
// (TJSAMP_*, TJSAMP_GRAY for grey), from RGB or, with `ink`, from the
// picture's bytes taken as CMYK (an Adobe YCCK file).
std::vector<std::uint8_t> turboJpeg(const Image& image, int subsampling, int flags = 0, bool ink = false) {
  tjhandle tj = tjInitCompress();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(0, tjCompress2(tj, image.data(), image.width(), static_cast<int>(image.stride()), image.height(),
                           ink ? TJPF_CMYK : TJPF_RGBX, &buffer, &size, subsampling, 90, flags));
  std::vector<std::uint8_t> out(buffer, buffer + size);
  tjFree(buffer);
  tjDestroy(tj);
  return out;
}

// Read in bands of `band` rows: the upright picture, row after row.
std::vector<std::uint8_t> readInBands(JpegRows& rows, int band) {
  std::vector<std::uint8_t> out(4 * static_cast<std::size_t>(rows.width()) * rows.height());
  for (int y = 0; y < rows.height(); y += band) {
    const int n = std::min(band, rows.height() - y);
    const Status read = rows.read(out.data() + 4 * static_cast<std::size_t>(rows.width()) * y, n);
    EXPECT_TRUE(read) << read.error().message;
  }
  return out;
}

// How a turned picture is read in the tests: in one strip (a picture this
// small), a row a strip (each strip narrower than the reach of its chroma
// smoothing), and three strips by the limit on passes.
struct StripCase {
  const char* name;
  TurnedStrips strips;
};
const StripCase kStripCases[] = {
    {"one strip", {}},
    {"three passes at most", {1, 3}},
    {"a row a strip", {1, 100'000}},
};

// The file read in bands, in each way of strips (all but a row a strip with
// `fewer`, for larger pictures), is the whole decoder's picture turned
// upright.
void expectTheWholeDecodersPicture(const std::vector<std::uint8_t>& bytes, int band, bool fewer = false) {
  auto whole = decodeImage(bytes);
  ASSERT_TRUE(whole) << whole.error().message;
  const Image upright = drawUpright(whole->image);
  for (const StripCase& s : kStripCases) {
    if (fewer && s.strips.mostPasses > 3) continue;
    SCOPED_TRACE(s.name);
    auto rows = JpegRows::open(bytes, {}, s.strips);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ((*rows)->width(), upright.width());
    ASSERT_EQ((*rows)->height(), upright.height());
    const std::vector<std::uint8_t> banded = readInBands(**rows, band);
    EXPECT_EQ(0, std::memcmp(banded.data(), upright.data(), upright.byteCount()));
    std::vector<std::uint8_t> spare(upright.stride());
    EXPECT_FALSE((*rows)->read(spare.data(), 1)) << "no rows after the last";
  }
}

// Plain, grey, a Display P3 profile (converted per band), every
// orientation: the rows are the whole decoder's upright picture, and the
// properties its.
TEST(JpegRows, GiveTheWholeDecodersUprightPixelsAndProperties) {
  const Image picture = test::gradient(300, 217);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool streams;
  };
  const Case cases[] = {
      {"plain", test::jpegBytes(picture), true},
      {"grey", turboJpeg(picture, TJSAMP_GRAY), true},
      {"Display P3", test::jpegWithIcc(picture, test::displayP3Profile()), true},
      {"orientation 1", test::jpegWithOrientation(picture, 1), true},
      {"mirrored (2)", test::jpegWithOrientation(picture, 2), true},
      {"turned (3)", test::jpegWithOrientation(picture, 3), false},
      {"turned mirrored (4)", test::jpegWithOrientation(picture, 4), false},
      {"sideways mirrored (5)", test::jpegWithOrientation(picture, 5), false},
      {"sideways (6)", test::jpegWithOrientation(picture, 6), false},
      {"sideways mirrored (7)", test::jpegWithOrientation(picture, 7), false},
      {"sideways (8)", test::jpegWithOrientation(picture, 8), false},
      {"sideways, Display P3", test::withOrientation(test::jpegWithIcc(picture, test::displayP3Profile()), 6), false},
      {"odd tag (9)", test::jpegWithOrientation(picture, 9), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole = decodeImage(c.bytes);
    ASSERT_TRUE(whole) << whole.error().message;
    auto rows = JpegRows::open(c.bytes);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ((*rows)->streams(), c.streams);
    EXPECT_EQ((*rows)->properties(), whole->properties);
    expectTheWholeDecodersPicture(c.bytes, 37, true);
  }
}

// Pictures stored turned are decoded a region at a time, and the chroma
// smoothing at a region's edge is where a region could differ from the
// whole: every subsampling (each reaching its own distance), grey, CMYK
// ink and a progressive file, in the four sideways turns and upside down,
// sides that are no whole blocks; and pictures one pixel wide or tall.
TEST(JpegRows, TurnedPicturesReadInStripsAreTheWholeDecodersInEveryLayout) {
  const Image picture = test::gradient(61, 45);
  struct Layout {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Layout layouts[] = {
      {"4:2:0", turboJpeg(picture, TJSAMP_420)},
      {"4:2:2", turboJpeg(picture, TJSAMP_422)},
      {"4:4:0", turboJpeg(picture, TJSAMP_440)},
      {"4:1:1", turboJpeg(picture, TJSAMP_411)},
      {"4:4:4", turboJpeg(picture, TJSAMP_444)},
      {"grey", turboJpeg(picture, TJSAMP_GRAY)},
      {"CMYK", turboJpeg(picture, TJSAMP_420, 0, true)},
      {"progressive", turboJpeg(picture, TJSAMP_420, TJFLAG_PROGRESSIVE)},
      {"one pixel wide", turboJpeg(test::gradient(1, 40), TJSAMP_420)},
      {"one pixel tall", turboJpeg(test::gradient(40, 1), TJSAMP_420)},
  };
  for (const Layout& layout : layouts) {
    for (const int orientation : {3, 4, 5, 6, 7, 8}) {
      SCOPED_TRACE(std::string(layout.name) + ", orientation " + std::to_string(orientation));
      expectTheWholeDecodersPicture(test::withOrientation(layout.bytes, orientation), 5);
    }
  }
}

// Damaged data is refused as the whole decoder refuses it: a size above
// the limit when opening, data that ends early when its rows are read.
TEST(JpegRows, DamageIsRefusedNeverShown) {
  const auto jpeg = test::jpegBytes(test::gradient(200, 150));
  DecodeOptions small;
  small.maxPixels = 20'000;
  const auto tooLarge = JpegRows::open(jpeg, small);
  ASSERT_FALSE(tooLarge);
  EXPECT_NE(tooLarge.error().message.find("limit"), std::string::npos) << tooLarge.error().message;
  EXPECT_FALSE(JpegRows::open(std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20)));

  const std::vector<std::uint8_t> truncated(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
  auto rows = JpegRows::open(truncated);
  ASSERT_TRUE(rows) << "the header is whole";
  std::vector<std::uint8_t> pixels(4 * 200 * 150);
  Status read = success();
  for (int y = 0; y < 150 && read; y += 50) read = (*rows)->read(pixels.data() + 4 * 200 * y, 50);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().message.find("damaged JPEG"), std::string::npos) << read.error().message;
  EXPECT_FALSE((*rows)->read(pixels.data(), 1)) << "once damaged, every read says so";

  // Stored turned, the first read's pass reads all of the data: the damage
  // shows there, read in one strip or in several, from the bottom rows
  // (upside down) or from the first columns (sideways).
  for (const int orientation : {3, 6}) {
    const auto turned = test::jpegWithOrientation(test::gradient(200, 150), orientation);
    const std::vector<std::uint8_t> cut(turned.begin(), turned.begin() + static_cast<long>(turned.size() / 2));
    for (const StripCase& s : kStripCases) {
      SCOPED_TRACE(std::string(s.name) + ", orientation " + std::to_string(orientation));
      auto stored = JpegRows::open(cut, {}, s.strips);
      ASSERT_TRUE(stored);
      const Status first = (*stored)->read(pixels.data(), 10);
      ASSERT_FALSE(first);
      EXPECT_NE(first.error().message.find("damaged JPEG"), std::string::npos) << first.error().message;
      EXPECT_FALSE((*stored)->read(pixels.data(), 1)) << "once damaged, every read says so";
    }
  }
}

// Rows written in bands make the bytes the one-call encoder makes, at the
// qualities on either side of its change of DCT, for sizes that are and
// are not whole blocks of the chroma subsampling.
TEST(JpegRowWriter, WritesTheBytesOfTheWholeEncoder) {
  struct Case {
    int width, height, quality, band;
  };
  const Case cases[] = {{300, 217, 90, 50}, {300, 217, 97, 64}, {17, 9, 30, 4}, {1, 1, 90, 1}, {64, 48, 100, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " × " + std::to_string(c.height) + " at " + std::to_string(c.quality));
    const Image picture = test::gradient(c.width, c.height);
    const auto whole = encodeJpeg(picture, c.quality);
    ASSERT_TRUE(whole);
    auto writer = JpegRowWriter::start(c.width, c.height, c.quality);
    ASSERT_TRUE(writer) << writer.error().message;
    for (int y = 0; y < c.height; y += c.band)
      ASSERT_TRUE((*writer)->write(picture.row(y), std::min(c.band, c.height - y)));
    EXPECT_FALSE((*writer)->write(picture.row(0), 1)) << "more rows than the picture has";
    const auto bytes = (*writer)->finish();
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(*bytes, *whole);
  }
  auto unfinished = JpegRowWriter::start(20, 20, 90);
  ASSERT_TRUE(unfinished);
  const Image picture = test::gradient(20, 20);
  ASSERT_TRUE((*unfinished)->write(picture.data(), 10));
  const auto early = (*unfinished)->finish();
  ASSERT_FALSE(early);
  EXPECT_NE(early.error().message.find("10 of 20 rows"), std::string::npos) << early.error().message;
  EXPECT_FALSE(JpegRowWriter::start(0, 10, 90));
}

}  // namespace
}  // namespace vortana
