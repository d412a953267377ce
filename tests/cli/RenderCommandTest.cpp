#include "cli/RenderCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/image/Metadata.h"
#include "output/ImageEncoder.h"
#include "platform/image/Decode.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

class Render : public ::testing::Test {
 protected:
  int run(RenderOptions options) {
    out.str("");
    err.str("");
    return runRender(options, out, err);
  }
  test::TempDir dir;
  std::ostringstream out, err;
};

// A landscape-stored phone shot turned by its EXIF orientation 6.
void writeSidewaysShot(const std::filesystem::path& path) {
  Image picture(96, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      std::uint8_t* p = picture.row(y) + 4 * x;
      p[0] = static_cast<std::uint8_t>(60 + x);
      p[1] = static_cast<std::uint8_t>(90 + y);
      p[2] = 120;
      p[3] = 255;
    }
  const PropertyDictionary metadata = {
      {"Orientation", 6},
      {"{TIFF}", PropertyDictionary{{"Orientation", 6}, {"Make", "Test"}}},
      {"{Exif}", PropertyDictionary{{"DateTimeOriginal", "2026:12:12 10:00:00"}, {"OffsetTimeOriginal", "+00:00"}}}};
  test::writeBytes(path, dataFromImage(picture, &metadata, "public.jpeg")->bytes);
}

TEST_F(Render, WritesEveryLookUprightWithMetadataAndJsonRecords) {
  writeSidewaysShot(dir / "shot.jpg");
  RenderOptions options;
  options.inputs = {dir / "shot.jpg"};
  options.allLooks = true;
  options.outputDirectory = dir / "out";
  options.dust = 5;
  options.json = true;
  ASSERT_EQ(run(options), 0) << err.str();
  const std::string records = out.str();
  for (int k = 0; k < 5; ++k) {
    const auto name = "shot-look" + std::to_string(k) + ".jpg";
    const auto picture = decodeImageFile(dir / "out" / name);
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->image.width(), 64);  // turned upright
    EXPECT_EQ(picture->image.height(), 96);
    EXPECT_EQ(picture->image.orientation(), Orientation::Up);
    EXPECT_EQ(findProperty(picture->properties, "{TIFF}", "Orientation")->toInteger(), 1);
    EXPECT_EQ(findProperty(picture->properties, "{TIFF}", "Make")->string(), "Test");
    EXPECT_NE(records.find("\"look\":" + std::to_string(k) + ",\"dust\":5"), std::string::npos) << records;
  }
  // Look 2 is monochrome: its middle is grey.
  const auto mono = decodeImageFile(dir / "out" / "shot-look2.jpg");
  const std::uint8_t* p = mono->image.row(48) + 4 * 32;
  EXPECT_LE(std::abs(p[0] - p[2]), 6);
}

TEST_F(Render, WhatTheDecoderNoticedAndTheMetadataLeftOutAreSaidOncePerPicture) {
  // Stray bytes before the scan, and an XMP history too large for a JPEG segment.
  std::vector<std::uint8_t> jpeg = test::withMetadata(test::jpegBytes(test::gradient(48, 32)),
                                                      {{{"Exif.Image.Make", "Acme"}}, {}, {}, test::xmpPacket(30'000)});
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      jpeg.insert(jpeg.begin() + static_cast<long>(i), {0x00, 0x00, 0x00});
      break;
    }
  test::writeBytes(dir / "stray.jpg", jpeg);
  test::writeBytes(dir / "history.png", test::withMetadata(test::pngBytes(test::gradient(48, 32)),
                                                           {{{"Exif.Image.Make", "Acme"}}, {}, {}, test::xmpPacket(90'000)}));
  RenderOptions options;
  options.inputs = {dir / "stray.jpg", dir / "history.png"};
  options.allLooks = true;
  options.outputDirectory = dir / "out";
  options.noDateStamp = true;
  ASSERT_EQ(run(options), 0) << err.str();
  const std::string said = err.str();
  const auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("stray.jpg: shown despite: Corrupt JPEG data: 3 extraneous bytes before marker 0xda"), 1u) << said;
  EXPECT_EQ(count("history.png: metadata: XMP properties left out (xmpMM:History)"), 1u) << said;
  for (const char* name : {"stray-look4.jpg", "history-look4.jpg"}) {
    const auto picture = decodeImageFile(dir / "out" / name);
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(findProperty(picture->properties, "{TIFF}", "Make")->string(), "Acme");
  }
  const auto kept = decodeImageFile(dir / "out" / "stray-look0.jpg");
  EXPECT_NE(findProperty(kept->properties, "{XMP}", "Packet")->string().find("History"), std::string::npos);
}

TEST_F(Render, GoesOnPastBadPicturesAndLeavesNoPartialFiles) {
  writeSidewaysShot(dir / "good.jpg");
  test::writeBytes(dir / "bad.jpg", {'n', 'o', 'p', 'e'});
  RenderOptions options;
  options.inputs = {dir / "bad.jpg", dir / "good.jpg", dir / "missing.jpg"};
  options.outputDirectory = dir / "out";
  options.noDateStamp = true;
  EXPECT_EQ(run(options), 1);
  EXPECT_EQ(test::listFolder(dir / "out"), std::vector<std::string>{"good.jpg"});
  EXPECT_NE(err.str().find("bad.jpg"), std::string::npos);
  EXPECT_NE(err.str().find("missing.jpg"), std::string::npos);

  RenderOptions wrong;
  wrong.inputs = {dir / "good.jpg"};
  wrong.output = dir / "x.jpg";
  wrong.look = 5;
  EXPECT_EQ(run(wrong), 2);
  wrong.look = 0;
  wrong.dust = 8;
  EXPECT_EQ(run(wrong), 2);
  wrong.dust.reset();
  wrong.resources = dir / "no-such-folder";
  EXPECT_EQ(run(wrong), 2);
  EXPECT_NE(err.str().find("envor1.vor"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.jpg"));
}

TEST_F(Render, TheDateStampFollowsTheOptions) {
  writeSidewaysShot(dir / "shot.jpg");
  const auto render = [&](bool stamp, const char* name) {
    RenderOptions options;
    options.inputs = {dir / "shot.jpg"};
    options.output = dir / name;
    options.dust = 0;
    options.noDateStamp = !stamp;
    EXPECT_EQ(run(options), 0) << err.str();
    return std::move(decodeImageFile(dir / name)->image);
  };
  const Image with = render(true, "with.jpg");
  const Image without = render(false, "without.jpg");
  // Portrait: the stamp runs up the left edge, lw to 2·lw above the bottom
  // (lw = 64 · 0.1422 + 0.1 ≈ 9.2). Elsewhere the two agree up to noise.
  int stampDifference = 0, elsewhere = 0;
  for (int row = 96 - 18; row < 96 - 10; ++row)
    for (int x = 0; x < 2; ++x) stampDifference += std::abs(with.row(row)[4 * x] - without.row(row)[4 * x]);
  for (int row = 10; row < 40; ++row)
    for (int x = 30; x < 40; ++x) elsewhere += std::abs(with.row(row)[4 * x] - without.row(row)[4 * x]);
  EXPECT_GT(stampDifference, 40);
  EXPECT_LT(elsewhere, 30 * 10 * 2);
}

}  // namespace
}  // namespace vortana

namespace vortana {
namespace {

// Saving into a library that is away neither makes an empty one in its
// place nor renders anything; a library never made is made by the first
// save.
TEST_F(Render, SavingIntoALibraryThatIsAwayIsRefusedBeforeAnyWork) {
  const char* previous = std::getenv("XDG_DATA_HOME");
  const std::string kept = previous != nullptr ? previous : "";
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  writeSidewaysShot(dir / "shot.jpg");
  RenderOptions options;
  options.inputs = {dir / "shot.jpg"};
  options.outputDirectory = dir / "out";
  options.save = true;
  options.library = dir / "Pictures";
  EXPECT_EQ(run(options), 0) << err.str();  // made by the first save
  EXPECT_EQ(test::listFolder(dir / "Pictures"), std::vector<std::string>{"Vortana"});

  std::filesystem::rename(dir / "Pictures", dir / "away");
  options.outputDirectory = dir / "out2";
  EXPECT_EQ(run(options), 2);
  EXPECT_NE(err.str().find("unavailable"), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(dir / "Pictures"));
  EXPECT_TRUE(!std::filesystem::exists(dir / "out2") || test::listFolder(dir / "out2").empty());  // nothing rendered
  previous != nullptr ? (void)::setenv("XDG_DATA_HOME", kept.c_str(), 1) : (void)::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace vortana
