/*
 * Tests runApplyLut in the process and the built binary through a shell. A table read from a tiled
 * LUT image or from .cube text gives the same picture. Outputs are turned upright, keep their
 * metadata and carry Orientation 1, and banded output matches a whole-picture encode byte for
 * byte. A batch reports its bad pictures at the end and still writes the rest, while unusable
 * tables or options exit with 2 and write nothing. The fixture writes one red–blue swap table in
 * both forms before each test.
 */
#include "cli/ApplyLut.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/ColorTable.h"
#include "output/ImageEncoder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/image/Decode.h"
#include "platform/image/Orientation.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

// A table that swaps red and blue, as a 512 × 512 LUT image and as .cube text.
Image swapLutImage() {
  // Maps step i of 0 to 63 onto 0 to 255, rounded: i = 63 gives 255, and i = 1 gives 255 / 63 ≈
  // 4.05, so 4.
  const auto level = [](int i) { return static_cast<std::uint8_t>(std::lround(i * 255 / 63.0)); };
  return lutImageFromTable(64, 8, [&](int r, int g, int b) {
    // The entry for (r, g, b) holds the levels of (b, g, r): red and blue change places and green
    // stays.
    return std::array<std::uint8_t, 3>{level(b), level(g), level(r)};
  });
}

std::string swapCube() {
  std::ostringstream text;
  text << "LUT_3D_SIZE 64\n";
  // Red varies fastest and blue slowest, the .cube order. Each value is the same rounded 8-bit
  // level divided by 255 (step 1: 4 / 255), so both forms hold identical levels.
  for (int b = 0; b < 64; ++b)
    for (int g = 0; g < 64; ++g)
      for (int r = 0; r < 64; ++r)
        text << std::lround(b * 255 / 63.0) / 255.0 << ' ' << std::lround(g * 255 / 63.0) / 255.0 << ' '
             << std::lround(r * 255 / 63.0) / 255.0 << '\n';
  return text.str();
}

// Builds options for one input written to one named file, with outputDirectory left unset.
ApplyLutOptions toFile(std::filesystem::path lut, std::vector<std::filesystem::path> inputs,
                       std::filesystem::path output) {
  ApplyLutOptions options;
  options.lut = std::move(lut);
  options.inputs = std::move(inputs);
  options.output = std::move(output);
  return options;
}

class ApplyLut : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeBytes(dir / "swap.png", test::pngBytes(swapLutImage()));
    const std::string cube = swapCube();
    test::writeBytes(dir / "swap.cube", {cube.begin(), cube.end()});
  }
  int run(ApplyLutOptions options) {
    // Only the error stream is cleared before each run; records keeps whatever earlier runs wrote
    // to it.
    err.str("");
    return runApplyLut(options, records, err);
  }
  test::TempDir dir;
  std::ostringstream records, err;
};

TEST_F(ApplyLut, WritesUprightPicturesWithTheInputMetadataAndOrientationOne) {
  Image picture(8, 4);
  picture.fill(200, 100, 20, 255);
  // Orientation 6 appears both at the top level and in {TIFF}, so the output shows whether both
  // are reset and the other tags kept.
  const PropertyDictionary metadata = {{"Orientation", 6},
                                       {"{TIFF}", PropertyDictionary{{"Orientation", 6}, {"Model", "Test Camera"}}},
                                       {"{Exif}", PropertyDictionary{{"DateTimeOriginal", "2026:12:12 10:00:00"}}}};
  test::writeBytes(dir / "in.jpg", dataFromImage(picture, &metadata, "public.jpeg")->bytes);

  const ApplyLutOptions options = toFile(dir / "swap.png", {dir / "in.jpg"}, dir / "out.jpg");
  ASSERT_EQ(run(options), 0) << err.str();
  const auto out = decodeImageFile(dir / "out.jpg");
  ASSERT_TRUE(out) << out.error().message;
  // Orientation 6 turns the 8 × 4 picture into a 4 × 8 one.
  EXPECT_EQ(out->image.width(), 4);  // turned upright
  EXPECT_EQ(out->image.height(), 8);
  EXPECT_EQ(out->image.orientation(), Orientation::Up);
  EXPECT_EQ(findProperty(out->properties, "{TIFF}", "Orientation")->toInteger(), 1);
  EXPECT_EQ(findProperty(out->properties, "{TIFF}", "Model")->string(), "Test Camera");
  EXPECT_EQ(findProperty(out->properties, "{Exif}", "DateTimeOriginal")->string(), "2026:12:12 10:00:00");
  // The fill is (200, 100, 20), so after the swap red reads about 20 and blue about 200; the
  // tolerance of 4 allows for JPEG loss.
  EXPECT_NEAR(out->image.data()[0], 20, 4);  // red and blue swapped
  EXPECT_NEAR(out->image.data()[2], 200, 4);
}

TEST_F(ApplyLut, CubeFileAndLutImageGiveTheSamePicture) {
  test::writeBytes(dir / "in.png", test::pngBytes(test::gradient(64, 48)));
  ASSERT_EQ(run(toFile(dir / "swap.png", {dir / "in.png"}, dir / "a.png")), 0) << err.str();
  ASSERT_EQ(run(toFile(dir / "swap.cube", {dir / "in.png"}, dir / "b.png")), 0) << err.str();
  const auto a = decodeImageFile(dir / "a.png");
  const auto b = decodeImageFile(dir / "b.png");
  ASSERT_TRUE(a && b);
  // The two tables may differ by at most one level anywhere in the picture.
  EXPECT_LE(test::maxDifference(a->image, b->image), 1);
  const Image in = test::gradient(64, 48);
  // Pixel (20, 10): the output's red must be the input's blue.
  EXPECT_NEAR(a->image.row(10)[4 * 20 + 0], in.row(10)[4 * 20 + 2], 2);
}

// Made in bands, a JPEG output is byte for byte the whole-picture one (the
// picture turned upright, the table over it, encoded with its metadata),
// whether the input streams from its file (stored upright or mirrored), is
// read a strip at a time (stored turned) or is held whole (a PNG); taller
// than one band and not a multiple of it.
TEST_F(ApplyLut, InBandsTheOutputIsTheWholePictureOne) {
  const Image picture = test::gradient(131, 300);
  // The reference reads the same LUT image through filterWithLUT, so any difference can only come
  // from the banded path.
  const ColorCube cube = *filterWithLUT(swapLutImage(), 64);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"upright.jpg", test::jpegWithOrientation(picture, 1)},
      {"mirrored.jpg", test::jpegWithOrientation(picture, 2)},
      {"turned.jpg", test::jpegWithOrientation(picture, 4)},
      {"sideways.jpg", test::jpegWithOrientation(picture, 7)},
      {"drawing.png", test::pngBytes(picture)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeBytes(dir / c.name, c.bytes);
    ApplyLutOptions options = toFile(dir / "swap.png", {dir / c.name}, dir / (std::string("out-") + c.name + ".jpg"));
    // Both paths encode at quality 88; a byte comparison would fail at different settings.
    options.quality = 88;
    ASSERT_EQ(run(options), 0) << err.str();
    // The reference starts from the original bytes, not from the written file.
    auto decoded = decodeImage(c.bytes);
    ASSERT_TRUE(decoded);
    Image upright = drawUpright(decoded->image);
    cube.applyInPlace(upright);
    // Sets the metadata for the upright picture before encoding, as the banded path must do.
    describeUprightPicture(decoded->properties, upright);
    const auto whole = dataFromImage(upright, &decoded->properties, "public.jpeg", 88);
    const auto written = readFile(options.output);
    ASSERT_TRUE(written && whole);
    EXPECT_TRUE(*written == whole->bytes);
  }
}

TEST_F(ApplyLut, GoesOnPastABadPictureAndReportsItAtTheEnd) {
  test::writeBytes(dir / "good1.jpg", test::jpegBytes(test::gradient(16, 16)));
  test::writeBytes(dir / "text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  auto truncated = test::jpegBytes(test::gradient(64, 64));
  // Cutting the file in half ends it inside the picture data, which the tool must report as a
  // damaged JPEG.
  truncated.resize(truncated.size() / 2);
  test::writeBytes(dir / "half.jpg", truncated);
  test::writeBytes(dir / "good2.png", test::pngBytes(test::gradient(16, 16)));

  ApplyLutOptions options;
  options.lut = dir / "swap.png";
  options.inputs = {dir / "good1.jpg", dir / "text.jpg", dir / "half.jpg", dir / "missing.jpg", dir / "good2.png"};
  options.outputDirectory = dir / "out";
  // Status 1 means some pictures failed; usage errors give 2.
  EXPECT_EQ(run(options), 1);
  // Each output keeps its input's name and type, so good2.png stays a PNG.
  EXPECT_EQ(test::listFolder(dir / "out"), (std::vector<std::string>{"good1.jpg", "good2.png"}));
  for (const char* name : {"text.jpg", "half.jpg", "missing.jpg"})
    EXPECT_NE(err.str().find(name), std::string::npos) << name << " not named in: " << err.str();
  EXPECT_NE(err.str().find("damaged JPEG"), std::string::npos);
}

TEST_F(ApplyLut, RefusesUnusableTablesAndOptions) {
  // A 512 × 256 picture fits no table layout the tool accepts.
  test::writeBytes(dir / "half.png", test::pngBytes(test::gradient(512, 256)));
  test::writeBytes(dir / "in.jpg", test::jpegBytes(test::gradient(16, 16)));
  struct Case {
    ApplyLutOptions options;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {toFile(dir / "half.png", {dir / "in.jpg"}, dir / "o.jpg"), 2, "is neither a 64-step table in tiles"},
      {toFile(dir / "swap.png", {dir / "in.jpg", dir / "in.jpg"}, dir / "o.jpg"), 2, "-o takes one input"},
      {toFile(dir / "swap.png", {dir / "in.jpg"}, {}), 2, "either -o OUT or --out-dir"},
      {toFile(dir / "swap.png", {dir / "in.jpg"}, dir / "o.gif"), 2, "unknown output type"},
      {toFile(dir / "nope.cube", {dir / "in.jpg"}, dir / "o.jpg"), 2, "nope.cube"},
  };
  // The message is streamed into the expectation so a failing status shows which case it was.
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.options), c.status) << c.message;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
  // Every case above targets o.jpg or o.gif, so neither may exist once all have run.
  EXPECT_FALSE(std::filesystem::exists(dir / "o.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "o.gif"));
}

// The real tool: a pixel limit that is not a whole number from 1 up, or
// that overflows, is a usage error in both commands, and the limit a
// picture breaks is stated in megapixels.
TEST(PixelLimitOption, OnlyWholePositiveNumbersAreTakenAndTheLimitIsStatedRight) {
  test::TempDir dir;
  test::writeFile(dir / "id.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  test::writeBytes(dir / "in.jpg", test::jpegBytes(test::gradient(1000, 1000)));
  int runs = 0;
  // Each call writes to a new output name, sends the error stream to a file and discards the
  // output. A child killed by a signal gives the status −1.
  const auto run = [&](const std::string& command, const std::string& limit) {
    const std::string input = (dir / "in.jpg").string();
    const std::string output = (dir / ("out" + std::to_string(++runs) + ".jpg")).string();
    const std::string args = command == "render"
                                 ? "render --no-date-stamp '" + input + "' -o '" + output + "'"
                                 : "apply-lut '" + (dir / "id.cube").string() + "' '" + input + "' -o '" + output + "'";
    const std::string line = std::string(VORTANA_BINARY) + " " + args + " --max-pixels='" + limit + "' 2>'" +
                             (dir / "err").string() + "' >/dev/null";
    const int status = std::system(line.c_str());
    std::ifstream err(dir / "err");
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                     std::string(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>())};
  };
  for (const std::string command : {"render", "apply-lut"}) {
    // Negative, zero, overflowing, exponent, fractional and non-numeric values are all refused.
    for (const std::string bad : {"-5", "0", "99999999999999999999", "1e6", "12.5", "abc"}) {
      const auto [code, err] = run(command, bad);
      EXPECT_EQ(code, 2) << command << " " << bad << ": " << err;
      EXPECT_NE(err.find("--max-pixels"), std::string::npos) << command << " " << bad << ": " << err;
    }
    // 1000 × 1000 is over a limit of 999999, which reads "1.0 megapixels".
    const auto [code, err] = run(command, "999999");
    // Status 1, not 2: the limit itself is valid, and it is the picture that breaks it.
    EXPECT_EQ(code, 1) << command;
    EXPECT_NE(err.find("more than the limit of 1.0 megapixels"), std::string::npos) << command << ": " << err;
    // 18446744073709551615 is 2^64 − 1, the largest value that fits in 64 bits, and it is taken,
    // so the 1000 × 1000 picture renders.
    EXPECT_EQ(run(command, "18446744073709551615").first, 0) << command;
  }
}

}  // namespace
}  // namespace vortana
