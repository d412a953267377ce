#include "platform/image/Decode.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>

#include <cstring>

#include "platform/image/Encode.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

TEST(Decode, JpegAndPngRoundTripWithFormatSizeAndProperties) {
  const Image original = test::gradient(37, 23);
  const auto png = decodeImage(test::pngBytes(original));
  ASSERT_TRUE(png) << png.error().message;
  EXPECT_EQ(png->format, ImageFormat::Png);
  EXPECT_EQ(test::maxDifference(png->image, original), 0);

  const auto jpeg = decodeImage(test::jpegBytes(test::solid(37, 23, 120, 60, 200)));
  ASSERT_TRUE(jpeg) << jpeg.error().message;
  EXPECT_EQ(jpeg->format, ImageFormat::Jpeg);
  EXPECT_EQ(jpeg->image.width(), 37);
  EXPECT_LE(test::maxDifference(jpeg->image, test::solid(37, 23, 120, 60, 200)), 2);
  EXPECT_EQ(findProperty(jpeg->properties, "PixelWidth")->toInteger(), 37);
  EXPECT_EQ(findProperty(jpeg->properties, "PixelHeight")->toInteger(), 23);
  EXPECT_EQ(findProperty(jpeg->properties, "Orientation")->toInteger(), 1);
}

std::vector<std::uint8_t> writeSimplePng(png_uint_32 format, int width, int height,
                                         const void* pixels, const void* colormap, int colours) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = format;
  png.colormap_entries = static_cast<png_uint_32>(colours);
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_get_memory_size(png, size, 0, pixels, 0, colormap), 0) << png.message;
  std::vector<std::uint8_t> out(size);
  EXPECT_NE(png_image_write_to_memory(&png, out.data(), &size, 0, pixels, 0, colormap), 0);
  out.resize(size);
  return out;
}

TEST(Decode, PngGrayPaletteWithTransparencyAndSixteenBitBecomeEightBitRgba) {
  const std::uint8_t gray[4] = {0, 85, 170, 255};
  const auto g = decodeImage(writeSimplePng(PNG_FORMAT_GRAY, 4, 1, gray, nullptr, 0));
  ASSERT_TRUE(g) << g.error().message;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g->image.data()[4 * i], gray[i]);
    EXPECT_EQ(g->image.data()[4 * i + 2], gray[i]);
  }
  EXPECT_EQ(findProperty(g->properties, "ColorModel")->string(), "Gray");

  // Palette: opaque red, half-transparent green (premultiplied on decode), clear.
  const std::uint8_t palette[12] = {255, 0, 0, 255, 0, 200, 0, 128, 0, 0, 0, 0};
  const std::uint8_t indices[3] = {0, 1, 2};
  const auto p = decodeImage(writeSimplePng(PNG_FORMAT_RGBA_COLORMAP, 3, 1, indices, palette, 3));
  ASSERT_TRUE(p) << p.error().message;
  const std::uint8_t* px = p->image.data();
  EXPECT_EQ(px[0], 255); EXPECT_EQ(px[3], 255);
  EXPECT_NEAR(px[5], 100, 1); EXPECT_EQ(px[7], 128);
  EXPECT_EQ(px[11], 0);

  // 16-bit linear samples come back as 8-bit sRGB.
  const std::uint16_t deep[3] = {0, 65535, 13933};  // linear 0.2126 ≈ sRGB 0.5
  const auto d = decodeImage(writeSimplePng(PNG_FORMAT_LINEAR_RGB, 1, 1, deep, nullptr, 0));
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->image.data()[0], 0);
  EXPECT_EQ(d->image.data()[1], 255);
  EXPECT_NEAR(d->image.data()[2], 128, 2);
}

TEST(Decode, HeifPrimaryImageWithExifAndProfile) {
  if (heif_have_encoder_for_format(heif_compression_HEVC) == 0) GTEST_SKIP() << "no HEVC encoder";
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code, heif_error_Ok);
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(64, 48, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, 64, 48, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = plane + y * stride + 3 * x;
      p[0] = 180; p[1] = 90; p[2] = 40;
    }
  heif_image_handle* handle = nullptr;
  ASSERT_EQ(heif_context_encode_image(context, image, encoder, nullptr, &handle).code, heif_error_Ok);
  // EXIF with a capture date; the block starts with the offset of the TIFF header.
  const std::uint8_t tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x0F, 0, 2, 0, 0, 0, 4,
                               'A', 'c', 'm', 'e', 0, 0, 0, 0};
  heif_context_add_exif_metadata(context, handle, tiff, sizeof tiff);
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                       auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
                       const auto* bytes = static_cast<const std::uint8_t*>(data);
                       out->insert(out->end(), bytes, bytes + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  std::vector<std::uint8_t> file;
  ASSERT_EQ(heif_context_write(context, &writer, &file).code, heif_error_Ok);
  heif_image_handle_release(handle);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);

  const auto decoded = decodeImage(file);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->format, ImageFormat::Heif);
  EXPECT_EQ(decoded->image.width(), 64);
  EXPECT_EQ(decoded->image.height(), 48);
  EXPECT_NEAR(decoded->image.data()[0], 180, 6);
  EXPECT_NEAR(decoded->image.data()[2], 40, 6);
  const auto* make = findProperty(decoded->properties, "{TIFF}", "Make");
  ASSERT_NE(make, nullptr);
  EXPECT_EQ(make->string(), "Acme");
}

TEST(Decode, DisplayP3ProfileIsConvertedToSRGB) {
  // Display P3: P3 primaries, D65 white, the sRGB tone curve.
  cmsCIExyY white{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  const double parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p3 = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Display P3");
  cmsWriteTag(p3, cmsSigProfileDescriptionTag, description);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p3, nullptr, &size);
  std::vector<std::uint8_t> icc(size);
  cmsSaveProfileToMem(p3, icc.data(), &size);
  cmsMLUfree(description);
  cmsFreeToneCurve(curve);
  cmsCloseProfile(p3);

  // Grey on the left, orange on the right, in blocks wider than the chroma subsampling.
  Image picture(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::uint8_t grey[4] = {128, 128, 128, 255}, orange[4] = {200, 120, 60, 255};
      std::memcpy(picture.row(y) + 4 * x, x < 8 ? grey : orange, 4);
    }
  const auto decoded = decodeImage(test::jpegWithIcc(picture, icc));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(findProperty(decoded->properties, "ProfileName")->string(), "Display P3");
  std::uint8_t out[8];
  std::memcpy(out, decoded->image.row(4) + 4 * 3, 4);
  std::memcpy(out + 4, decoded->image.row(4) + 4 * 12, 4);
  // Grey stays grey (same white and curve); a P3 orange is more saturated in sRGB.
  EXPECT_NEAR(out[0], out[1], 2);
  EXPECT_NEAR(out[1], out[2], 2);
  EXPECT_GT(out[4], 205);
  EXPECT_LT(out[6], 55);
}

TEST(Decode, BadInputGetsAClearErrorNeverAPicture) {
  const auto jpeg = test::jpegBytes(test::gradient(64, 64));
  const auto png = test::pngBytes(test::gradient(64, 64));
  // SOF0 of a 60000 × 60000 picture: refused before allocating.
  std::vector<std::uint8_t> huge = jpeg;
  for (std::size_t i = 2; i + 9 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0xEA; huge[i + 6] = 0x60; huge[i + 7] = 0xEA; huge[i + 8] = 0x60;
      break;
    }
  struct Case { const char* name; std::vector<std::uint8_t> bytes; const char* reason; };
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a picture"},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a picture"},
      {"truncated JPEG", {jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)}, "damaged JPEG"},
      {"JPEG header only", {jpeg.begin(), jpeg.begin() + 20}, "damaged"},
      {"truncated PNG", {png.begin(), png.begin() + static_cast<long>(png.size() / 2)}, "damaged PNG"},
      {"huge", huge, "megapixels"},
  };
  for (const Case& c : cases) {
    const auto decoded = decodeImage(c.bytes);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos)
        << c.name << ": " << decoded.error().message;
  }
}

TEST(Decode, PixelLimitIsTheCallersToChange) {
  const auto bytes = test::jpegBytes(test::gradient(100, 100));
  EXPECT_FALSE(decodeImage(bytes, DecodeOptions{9'999}));
  EXPECT_TRUE(decodeImage(bytes, DecodeOptions{10'000}));
}

TEST(Decode, MalformedExifKeepsThePixelsAndDropsTheMetadata) {
  std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  payload.resize(200, 0xEE);
  const auto decoded = decodeImage(test::withApp1(test::jpegBytes(test::solid(16, 16, 10, 200, 30)), payload));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->image.width(), 16);
  EXPECT_NEAR(decoded->image.data()[1], 200, 2);
  EXPECT_EQ(findProperty(decoded->properties, "{TIFF}"), nullptr);
  EXPECT_EQ(decoded->image.orientation(), Orientation::Up);
}

TEST(Decode, OrientationTagComesWithTheImageAndOddValuesReadAsUpright) {
  struct Case { int exif; Orientation expected; long property; };
  for (const Case c : {Case{6, Orientation::Right, 6}, Case{3, Orientation::Down, 3},
                       Case{8, Orientation::Left, 8}, Case{0, Orientation::Up, 1},
                       Case{9, Orientation::Up, 1}, Case{300, Orientation::Up, 1}}) {
    const auto decoded = decodeImage(test::jpegWithOrientation(test::gradient(8, 4), c.exif));
    ASSERT_TRUE(decoded) << c.exif;
    EXPECT_EQ(decoded->image.orientation(), c.expected) << c.exif;
    EXPECT_EQ(findProperty(decoded->properties, "Orientation")->toInteger(), c.property) << c.exif;
    EXPECT_EQ(decoded->image.width(), 8);  // pixels are not turned
  }
}

}  // namespace
}  // namespace vortana
