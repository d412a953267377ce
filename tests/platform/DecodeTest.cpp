#include "platform/image/Decode.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/image/Encode.h"
#include "platform/image/Orientation.h"
#include "platform/image/WideImage.h"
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

// The PNG writer stores straight colour: translucent and clear pixels come
// back as they went (premultiplied again on reading, within a level), with
// an alpha channel only when some pixel needs it.
TEST(Decode, PngKeepsTranslucencyAndDropsAlphaOnlyWhenOpaque) {
  Image picture(3, 2);
  const std::uint8_t pixels[6][4] = {{200, 100, 50, 255}, {64, 32, 0, 128}, {0, 0, 0, 0},
                                     {10, 20, 30, 255},   {1, 2, 3, 4},     {255, 128, 0, 255}};
  std::memcpy(picture.data(), pixels, sizeof pixels);
  const auto bytes = test::pngBytes(picture);
  EXPECT_EQ(bytes[25], 6);  // colour type: RGB with alpha
  const auto read = decodeImage(bytes);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_LE(test::maxDifference(read->image, picture), 1);

  const Image opaque = test::gradient(5, 3);
  const auto rgb = test::pngBytes(opaque);
  EXPECT_EQ(rgb[25], 2);  // colour type: RGB
  EXPECT_EQ(test::maxDifference(decodeImage(rgb)->image, opaque), 0);
}

std::vector<std::uint8_t> writeSimplePng(png_uint_32 format, int width, int height, const void* pixels,
                                         const void* colormap, int colours) {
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
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 255);
  EXPECT_NEAR(px[5], 100, 1);
  EXPECT_EQ(px[7], 128);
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
      p[0] = 180;
      p[1] = 90;
      p[2] = 40;
    }
  heif_image_handle* handle = nullptr;
  ASSERT_EQ(heif_context_encode_image(context, image, encoder, nullptr, &handle).code, heif_error_Ok);
  // EXIF with a capture date; the block starts with the offset of the TIFF header.
  const std::uint8_t tiff[] = {'M', 'M', 0, 42, 0, 0,   0,   8,   0,   1, 0x01, 0x0F, 0,
                               2,   0,   0, 0,  4, 'A', 'c', 'm', 'e', 0, 0,    0,    0};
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
  const std::vector<std::uint8_t> icc = test::displayP3Profile();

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
      huge[i + 5] = 0xEA;
      huge[i + 6] = 0x60;
      huge[i + 7] = 0xEA;
      huge[i + 8] = 0x60;
      break;
    }
  // After the header, a metadata chunk that claims 1.6 GB in a small file:
  // refused by what the file holds, before anything of that size is made.
  std::vector<std::uint8_t> claims(png.begin(), png.begin() + 33);
  for (const int byte : {0x60, 0x00, 0x00, 0x74, 0x65, 0x58, 0x49, 0x66, 0x4D, 0x4D, 0x00, 0x2A})
    claims.push_back(static_cast<std::uint8_t>(byte));
  claims.resize(2000, 0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"PNG chunk longer than the file", claims, "eXIf chunk is cut short"},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a picture"},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a picture"},
      {"truncated JPEG", {jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)}, "damaged JPEG"},
      {"JPEG header only", {jpeg.begin(), jpeg.begin() + 20}, "damaged"},
      {"truncated PNG", {png.begin(), png.begin() + static_cast<long>(png.size() / 2)}, "damaged PNG"},
      {"huge", huge, "megapixels"},
  };
  for (const Case& c : cases) {
    const auto decoded = decodeImage(c.bytes);
    ASSERT_FALSE(decoded) << c.name << " " << decoded->warning;
    EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos) << c.name << ": " << decoded.error().message;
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
  struct Case {
    int exif;
    Orientation expected;
    long property;
  };
  for (const Case c : {Case{6, Orientation::Right, 6}, Case{3, Orientation::Down, 3}, Case{8, Orientation::Left, 8},
                       Case{0, Orientation::Up, 1}, Case{9, Orientation::Up, 1}, Case{300, Orientation::Up, 1}}) {
    const auto decoded = decodeImage(test::jpegWithOrientation(test::gradient(8, 4), c.exif));
    ASSERT_TRUE(decoded) << c.exif;
    EXPECT_EQ(decoded->image.orientation(), c.expected) << c.exif;
    EXPECT_EQ(findProperty(decoded->properties, "Orientation")->toInteger(), c.property) << c.exif;
    EXPECT_EQ(decoded->image.width(), 8);  // pixels are not turned
  }
}

// A JPEG written with libjpeg's own API: grey, progressive with the given
// scan script, or baseline when the script is empty.
std::vector<std::uint8_t> greyJpeg(int width, int height, const std::vector<jpeg_scan_info>& scans) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (!scans.empty()) {
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) row[x] = static_cast<JSAMPLE>((x * 3 + info.next_scanline * 5) & 0xFF);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// A progressive script of 1 + 63 × (1 + refinements) scans: every AC
// coefficient on its own, then refined bit by bit.
std::vector<jpeg_scan_info> scanScript(int refinements) {
  std::vector<jpeg_scan_info> scans;
  scans.push_back({1, {0}, 0, 0, 0, 0});
  for (int k = 1; k < 64; ++k) {
    scans.push_back({1, {0}, k, k, 0, refinements});
    for (int al = refinements - 1; al >= 0; --al) scans.push_back({1, {0}, k, k, al + 1, al});
  }
  return scans;
}

std::size_t markerAt(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  return 0;
}

TEST(Decode, JpegFlawsThatLoseNoPictureDataAreWarningsAndTheRestIsRefused) {
  const auto clean = greyJpeg(64, 48, {});
  const auto reference = decodeImage(clean);
  ASSERT_TRUE(reference) << reference.error().message;
  EXPECT_EQ(reference->warning, "");

  // Stray bytes before the start-of-scan marker: shown, with the warning.
  std::vector<std::uint8_t> stray = clean;
  stray.insert(stray.begin() + static_cast<long>(markerAt(stray, 0xDA)), {0x00, 0x2A, 0x00});
  const auto shown = decodeImage(stray);
  ASSERT_TRUE(shown) << shown.error().message;
  EXPECT_EQ(test::maxDifference(shown->image, reference->image), 0);
  EXPECT_NE(shown->warning.find("extraneous bytes"), std::string::npos) << shown->warning;

  // A standard progressive file decodes like the baseline one.
  const auto progressive = decodeImage(greyJpeg(64, 48, scanScript(1)));
  ASSERT_TRUE(progressive) << progressive.error().message;
  EXPECT_LE(test::maxDifference(progressive->image, reference->image), 8);

  // Entropy data broken by a marker a third of the way in: the rows after
  // it would be filler.
  std::vector<std::uint8_t> broken = clean;
  const std::size_t scan = markerAt(broken, 0xDA) + 10;
  const std::size_t middle = scan + (broken.size() - scan) / 3;
  broken[middle] = 0xFF;
  broken[middle + 1] = 0xD9;
  // A file cut in its scan data.
  const std::vector<std::uint8_t> cut(clean.begin(), clean.begin() + static_cast<long>(clean.size() * 2 / 3));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const Case refused[] = {
      {"entropy data broken by a marker", broken, "damaged JPEG: Corrupt JPEG data: premature end of data segment"},
      {"premature end", cut, "damaged JPEG: Premature end of JPEG file"},
      {"631 progressive scans", greyJpeg(16, 16, scanScript(9)),
       "refused: the JPEG has more than 500 progressive scans"},
  };
  for (const Case& c : refused) {
    const auto decoded = decodeImage(c.bytes);
    ASSERT_FALSE(decoded) << c.name << " " << decoded->warning;
    EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos) << c.name << ": " << decoded.error().message;
  }
  // 1 + 63 × 7 = 442 scans: within the limit.
  EXPECT_TRUE(decodeImage(greyJpeg(16, 16, scanScript(6))));
}

// Removes every chunk of the given type from a PNG.
std::vector<std::uint8_t> withoutChunk(std::vector<std::uint8_t> png, const char* type) {
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) {
      png.erase(png.begin() + static_cast<long>(at), png.begin() + static_cast<long>(at + 12 + length));
    } else {
      at += 12 + length;
    }
  }
  return png;
}

TEST(Decode, SixteenBitPngWithoutAToneCurveIsReadAsSrgbSamples) {
  // Mid grey, a light and a dark sample, and one half-transparent pixel.
  const std::uint16_t samples[8] = {0x8080, 0xC0C0, 0x2020, 0xFFFF, 0x4040, 0x4040, 0x4040, 0x8000};
  const auto tagged = writeSimplePng(PNG_FORMAT_LINEAR_RGB_ALPHA, 2, 1, samples, nullptr, 0);
  const auto untagged = withoutChunk(tagged, "gAMA");
  ASSERT_LT(untagged.size(), tagged.size());
  const auto d = decodeImage(untagged);
  ASSERT_TRUE(d) << d.error().message;
  const std::uint8_t* px = d->image.data();
  EXPECT_EQ(px[0], 128);
  EXPECT_EQ(px[1], 192);
  EXPECT_EQ(px[2], 32);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(px[7], 128);
  // The simplified writer takes premultiplied samples and stores them
  // straight (0x8080); premultiplied again on decode: about 64.
  EXPECT_NEAR(px[4], 64, 1);
  // With its gAMA chunk (linear) the same file is converted, as before.
  const auto linear = decodeImage(tagged);
  ASSERT_TRUE(linear);
  EXPECT_GT(linear->image.data()[0], 180);

  // Grey, 16-bit, untagged: the same reading, expanded to RGB.
  const std::uint16_t grey[3] = {0x8080, 0xFFFF, 0x0000};
  const auto g = decodeImage(withoutChunk(writeSimplePng(PNG_FORMAT_LINEAR_Y, 3, 1, grey, nullptr, 0), "gAMA"));
  ASSERT_TRUE(g) << g.error().message;
  EXPECT_EQ(g->image.data()[0], 128);
  EXPECT_EQ(g->image.data()[2], 128);
  EXPECT_EQ(g->image.data()[4], 255);
  EXPECT_EQ(g->image.data()[11], 255);
  // Cut short: refused, never half a picture.
  const std::vector<std::uint8_t> cut(untagged.begin(), untagged.end() - 20);
  const auto refused = decodeImage(cut);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("damaged PNG"), std::string::npos) << refused.error().message;
}

// Kept at 16 bits, the same files read as the 8-bit reading reads them:
// untagged samples as stored, a linear file's converted to the sRGB curve;
// transparency straight; a cut file refused; 8-bit files have no wide reading.
TEST(Decode, SixteenBitPngsReadWideAsTheEightBitReadingDoes) {
  const std::uint16_t samples[8] = {0x8080, 0xC0C0, 0x2020, 0xFFFF, 0x4040, 0x1234, 0xFEDC, 0x8000};
  const auto tagged = writeSimplePng(PNG_FORMAT_LINEAR_RGB_ALPHA, 2, 1, samples, nullptr, 0);
  const auto untagged = withoutChunk(tagged, "gAMA");
  for (const auto* file : {&tagged, &untagged}) {
    ASSERT_TRUE(isSixteenBitPng(*file));
    const auto wide = decodeWideImage(*file);
    const auto narrow = decodeImage(*file);
    ASSERT_TRUE(wide) << wide.error().message;
    ASSERT_TRUE(narrow);
    EXPECT_EQ(findProperty(wide->properties, "Depth")->toInteger(), 16);
    EXPECT_TRUE(wide->hasAlpha);
    // The opaque pixel, sample by sample, against the 8-bit reading.
    // The linear file's samples go through the exact sRGB curve, where
    // libpng's 8-bit reading uses coarser tables (up to two levels lower).
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(wide->image.row(0)[c] / 257.0, narrow->image.row(0)[c], file == &tagged ? 2.0 : 0.51)
          << (file == &tagged) << c;
    EXPECT_EQ(wide->image.row(0)[3], 0xFFFF);
    EXPECT_EQ(wide->image.row(0)[7], 0x8000);
  }
  const auto asStored = decodeWideImage(untagged);
  EXPECT_EQ(asStored->image.row(0)[0], 0x8080);
  // The half-transparent pixel as the file stores it, straight (the
  // simplified writer took it premultiplied and stored it divided by alpha),
  // where the 8-bit reading premultiplies it again.
  EXPECT_NEAR(asStored->image.row(0)[5], 0x1234 * 2, 2);
  EXPECT_EQ(asStored->image.row(0)[6], 0xFFFF);
  EXPECT_NEAR(decodeImage(untagged)->image.row(0)[5], 0x1234 * 2 / 257 / 2, 1);

  const std::vector<std::uint8_t> cut(untagged.begin(), untagged.end() - 20);
  EXPECT_FALSE(decodeWideImage(cut));
  const auto eight = test::pngBytes(test::gradient(4, 4));
  EXPECT_FALSE(isSixteenBitPng(eight));
  EXPECT_FALSE(decodeWideImage(eight));
}

// Turning a 16-bit picture upright moves its pixels as drawing an 8-bit
// one upright does, for every orientation.
TEST(Decode, WidePicturesTurnUprightAsImagesDo) {
  const Image picture = test::gradient(5, 3);
  for (long exif = 1; exif <= 8; ++exif) {
    SCOPED_TRACE(exif);
    Image oriented = picture.copy();
    oriented.setOrientation(orientationFromExif(exif));
    WideImage wide(5, 3, orientationFromExif(exif));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 20; ++x) wide.row(y)[x] = static_cast<std::uint16_t>(picture.row(y)[x] * 257);
    const Image expected = drawUpright(oriented);
    const WideImage upright = uprightWide(std::move(wide));
    ASSERT_EQ(upright.width(), expected.width());
    ASSERT_EQ(upright.height(), expected.height());
    EXPECT_EQ(upright.orientation(), Orientation::Up);
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < 4 * expected.width(); ++x)
        ASSERT_EQ(upright.row(y)[x], expected.row(y)[x] * 257) << x << "," << y;
  }
}

std::vector<std::uint8_t> readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Decode, WebpAndTiffAreReadWithTheirOrientationUnderTheSameLimit) {
  const Image picture = test::gradient(24, 16);
  // Lossless WebP with an orientation in its EXIF.
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(picture.data(), picture.width(), picture.height(),
                                                  static_cast<int>(picture.stride()), &encoded);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> webp(encoded, encoded + size);
  WebPFree(encoded);
  webp = test::withMetadata(webp, {{{"Exif.Image.Orientation", "6"}}, {}, {}, {}});

  // An RGB TIFF, LZW-compressed, orientation 6 in its own tag.
  test::TempDir dir;
  const auto tiffPath = dir / "picture.tif";
  {
    TIFF* tiff = TIFFOpen(tiffPath.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 24);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
    std::vector<std::uint8_t> row(24 * 3);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 24; ++x)
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = picture.row(y)[x * 4 + c];
      ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0), 1);
    }
    TIFFClose(tiff);
  }
  const auto tiff = readWhole(tiffPath);

  for (const auto& [name, bytes, format] :
       {std::tuple{"WebP", webp, ImageFormat::Webp}, std::tuple{"TIFF", tiff, ImageFormat::Tiff}}) {
    SCOPED_TRACE(name);
    const auto decoded = decodeImage(bytes);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->format, format);
    EXPECT_EQ(test::maxDifference(decoded->image, picture), 0);  // as stored, not turned
    EXPECT_EQ(decoded->image.orientation(), Orientation::Right);
    EXPECT_EQ(findProperty(decoded->properties, "Orientation")->toInteger(), 6);
    const auto limited = decodeImage(bytes, DecodeOptions{383});
    ASSERT_FALSE(limited);
    EXPECT_NE(limited.error().message.find("24 × 16 pixels, more than the limit of 383 pixels"), std::string::npos)
        << limited.error().message;
    // Cut short: refused, never half a picture.
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    EXPECT_FALSE(decodeImage(cut));
  }
}

TEST(Decode, PixelLimitsAreStatedInMegapixelsRounded) {
  struct Case {
    std::uint64_t pixels;
    const char* text;
  };
  for (const Case c :
       {Case{999'999, "1.0 megapixels"}, Case{100'000'000, "100.0 megapixels"}, Case{12'345'678, "12.3 megapixels"},
        Case{49'999, "49999 pixels"}, Case{50'000, "0.1 megapixels"}, Case{UINT64_MAX, "18446744073709.6 megapixels"}})
    EXPECT_EQ(describePixelCount(c.pixels), c.text) << c.pixels;
  const auto unknown = decodeImage(std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().message.find("JPEG, PNG, HEIC, AVIF, WebP, TIFF"), std::string::npos);
}

// Inputs the fuzz targets found, each with the reason it must now end in.
TEST(Decode, FuzzFindingsEndInAReason) {
  struct Case {
    const char* file;
    const char* reason;
  };
  for (const Case c : {Case{"heif-grid-larger-than-declared.heic", "larger than the 32 × 24 it declares"},
                       Case{"heif-grid-of-784-megapixels.heic", "larger than the 32 × 24 it declares"}}) {
    const auto decoded = decodeImageFile(std::filesystem::path(VORTANA_FUZZ_CRASHES) / c.file);
    ASSERT_FALSE(decoded) << c.file;
    EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos) << decoded.error().message;
  }
}

// Files whose pixels break the raster's promise (a WebP whose header says
// opaque but whose data has alpha; a TIFF with associated alpha below its
// colour) still decode to premultiplied pixels, opaque where said so.
TEST(Decode, EveryPictureKeepsThePremultipliedPromise) {
  for (const char* file : {"webp-opaque-header-with-alpha-data.webp", "tiff-associated-alpha-below-colour.tif"}) {
    const auto decoded = decodeImageFile(std::filesystem::path(VORTANA_FUZZ_CRASHES) / file);
    ASSERT_TRUE(decoded) << file << ": " << decoded.error().message;
    const Image& image = decoded->image;
    int broken = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const std::uint8_t* p = image.row(y) + 4 * x;
        if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) ++broken;
      }
    EXPECT_EQ(broken, 0) << file;
  }
  const auto webp = decodeImageFile(std::filesystem::path(VORTANA_FUZZ_CRASHES) /
                                    "webp-opaque-header-with-alpha-data.webp");
  ASSERT_TRUE(webp);
  for (int y = 0; y < webp->image.height(); ++y) EXPECT_EQ(webp->image.row(y)[3], 255);
}

TEST(Decode, HeifCodedInWholeBlocksDecodesAtItsDeclaredSize) {
  // 32 × 24 pixels, coded as a 64 × 64 block: the bound on what libheif may
  // allocate leaves room for the padding.
  const auto file = std::filesystem::path(VORTANA_FUZZ_CRASHES) / ".." / "corpus" / "heif" / "photo.heic";
  const auto decoded = decodeImageFile(file, DecodeOptions{32 * 24});
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->image.width(), 32);
  EXPECT_EQ(decoded->image.height(), 24);
  EXPECT_FALSE(decodeImageFile(file, DecodeOptions{32 * 24 - 1}));
}

}  // namespace
}  // namespace vortana
