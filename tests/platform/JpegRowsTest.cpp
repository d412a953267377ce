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

std::vector<std::uint8_t> grayJpeg(const Image& image) {
  tjhandle tj = tjInitCompress();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(0, tjCompress2(tj, image.data(), image.width(), static_cast<int>(image.stride()), image.height(),
                           TJPF_RGBX, &buffer, &size, TJSAMP_GRAY, 90, 0));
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

// Plain, grey, a Display P3 profile (converted per band), mirrored, turned
// and sideways (held whole): the rows are the whole decoder's upright
// picture, and the properties its.
TEST(JpegRows, GiveTheWholeDecodersUprightPixelsAndProperties) {
  const Image picture = test::gradient(300, 217);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool streams;
  };
  const Case cases[] = {
      {"plain", test::jpegBytes(picture), true},
      {"grey", grayJpeg(picture), true},
      {"Display P3", test::jpegWithIcc(picture, test::displayP3Profile()), true},
      {"orientation 1", test::jpegWithOrientation(picture, 1), true},
      {"mirrored (2)", test::jpegWithOrientation(picture, 2), true},
      {"turned (3)", test::jpegWithOrientation(picture, 3), false},
      {"sideways (6)", test::jpegWithOrientation(picture, 6), false},
      {"sideways mirrored (5)", test::jpegWithOrientation(picture, 5), false},
      {"sideways (8)", test::jpegWithOrientation(picture, 8), false},
      {"odd tag (9)", test::jpegWithOrientation(picture, 9), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole = decodeImage(c.bytes);
    ASSERT_TRUE(whole) << whole.error().message;
    const Image upright = drawUpright(whole->image);
    auto rows = JpegRows::open(c.bytes);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ((*rows)->streams(), c.streams);
    EXPECT_EQ((*rows)->properties(), whole->properties);
    ASSERT_EQ((*rows)->width(), upright.width());
    ASSERT_EQ((*rows)->height(), upright.height());
    const std::vector<std::uint8_t> banded = readInBands(**rows, 37);
    EXPECT_EQ(0, std::memcmp(banded.data(), upright.data(), upright.byteCount()));
    std::vector<std::uint8_t> spare(upright.stride());
    EXPECT_FALSE((*rows)->read(spare.data(), 1)) << "no rows after the last";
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

  // Held whole (stored sideways), the damage shows at the first read.
  const auto turned = test::jpegWithOrientation(test::gradient(200, 150), 6);
  const std::vector<std::uint8_t> cut(turned.begin(), turned.begin() + static_cast<long>(turned.size() / 2));
  auto sideways = JpegRows::open(cut);
  ASSERT_TRUE(sideways);
  const Status first = (*sideways)->read(pixels.data(), 10);
  ASSERT_FALSE(first);
  EXPECT_NE(first.error().message.find("damaged JPEG"), std::string::npos) << first.error().message;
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
