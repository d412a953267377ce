#include "cli/RenderCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/image/Metadata.h"
#include "output/ImageEncoder.h"
#include "platform/image/Decode.h"
#include "engine/EditSetup.h"
#include "engine/LookRecipes.h"
#include "platform/foundation/AtomicFile.h"
#include "support/ChildProcess.h"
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
  test::writeBytes(dir / "history.png",
                   test::withMetadata(test::pngBytes(test::gradient(48, 32)),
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

// The picture as the command rendered it whole before it rendered in
// bands: decoded, set up, each look run over the whole picture, encoded
// with the same metadata.
std::vector<std::uint8_t> wholeRender(const std::vector<std::uint8_t>& file, int look, std::uint32_t dust,
                                      double intensity, const std::string& date, int quality) {
  static const LookResources resources = loadLookResources(resourceFolder());
  auto decoded = decodeImage(file);
  EXPECT_TRUE(decoded);
  EditSetupInput setupInput;
  setupInput.editOriImage = std::move(decoded->image);
  setupInput.imageDate = date;
  setupInput.keepUpright = false;
  EditSetup setup = prepareEditScreen(std::move(setupInput), {});
  LookInput input;
  input.editOriImageFix = &setup.editOriImageFix;
  input.filterArray = &resources.filterArray;
  input.cuFilter = look;
  input.dustRandom = dust;
  input.dustTextures = &resources.dustTextures;
  input.viTexture = &resources.viTexture;
  input.lastD = &setup.lastD;
  input.intensity = intensity;
  const Image editImage = renderLook(input);
  PropertyDictionary metadata = decoded->properties;
  describeUprightPicture(metadata, editImage);
  return dataFromImage(editImage, &metadata, "public.jpeg", quality)->bytes;
}

// Rendered in bands, every look of JPEGs in every orientation and of a PNG,
// at full and at part intensity, with the stamp, is byte for byte the
// whole-picture render; a JPEG whose data ends early, stored upright or
// turned, is refused with nothing written, as before.
TEST_F(Render, InBandsEveryOutputIsTheWholePictureRender) {
  Image picture = test::gradient(150, 211);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"upright.jpg", test::jpegWithOrientation(picture, 1)},
      {"mirrored.jpg", test::jpegWithOrientation(picture, 2)},
      {"turned.jpg", test::jpegWithOrientation(picture, 3)},
      {"turned-mirrored.jpg", test::jpegWithOrientation(picture, 4)},
      {"sideways-mirrored.jpg", test::jpegWithOrientation(picture, 5)},
      {"sideways.jpg", test::jpegWithOrientation(picture, 6)},
      {"sideways-across.jpg", test::jpegWithOrientation(picture, 7)},
      {"sideways-left.jpg", test::jpegWithOrientation(picture, 8)},
      {"drawing.png", test::pngBytes(picture)},
  };
  for (const Case& c : cases) test::writeBytes(dir / c.name, c.bytes);
  for (const int intensity : {100, 60}) {
    RenderOptions options;
    for (const Case& c : cases) options.inputs.push_back(dir / c.name);
    // Every look at full intensity; the mix with one of them.
    options.allLooks = intensity == 100;
    options.look = 2;
    options.outputDirectory = dir / ("out" + std::to_string(intensity));
    options.dust = 4;
    options.date = "Sat, Dec 12, 26";
    options.intensity = intensity;
    options.quality = 92;
    ASSERT_EQ(run(options), 0) << err.str();
    for (const Case& c : cases) {
      for (int k = options.allLooks ? 0 : 2; k < (options.allLooks ? 5 : 3); ++k) {
        const std::string stem = std::filesystem::path(c.name).stem().string();
        const std::string name = options.allLooks ? stem + "-look" + std::to_string(k) + ".jpg" : stem + ".jpg";
        const auto written = readFile(options.outputDirectory / name);
        ASSERT_TRUE(written) << name;
        EXPECT_TRUE(*written == wholeRender(c.bytes, k, 4, intensity / 100.0, "Sat, Dec 12, 26", 92))
            << name << " at " << intensity << " %";
      }
    }
  }

  for (const int orientation : {1, 6}) {
    const auto whole = test::jpegWithOrientation(test::gradient(300, 400), orientation);
    test::writeBytes(dir / "cut.jpg", {whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3)});
    RenderOptions cut;
    cut.inputs = {dir / "cut.jpg"};
    cut.output = dir / "cut-out.jpg";
    cut.noDateStamp = true;
    EXPECT_EQ(run(cut), 1) << "orientation " << orientation;
    EXPECT_NE(err.str().find("cut.jpg: damaged JPEG"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir / "cut-out.jpg")) << "orientation " << orientation;
  }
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

// A render opens only the colour tables of the looks it makes: a damaged
// table of another look costs nothing, its own is refused by name.
TEST_F(Render, OnlyTheLooksRenderedNeedTheirTables) {
  test::writeBytes(dir / "good.jpg", test::jpegBytes(test::gradient(64, 48)));
  const std::filesystem::path folder = dir / "resources";
  std::filesystem::copy(resourceFolder(), folder, std::filesystem::copy_options::recursive);
  test::writeFile(folder / lookTableName(2), "not a sealed table");
  RenderOptions options;
  options.inputs = {dir / "good.jpg"};
  options.resources = folder;
  options.look = 0;
  options.output = dir / "warm.jpg";
  EXPECT_EQ(run(options), 0) << err.str();
  EXPECT_TRUE(std::filesystem::exists(dir / "warm.jpg"));
  options.look = 2;
  options.output = dir / "mono.jpg";
  EXPECT_NE(run(options), 0);
  EXPECT_NE(err.str().find(lookTableName(2)), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(dir / "mono.jpg"));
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

// --intensity mixes the look over the prepared picture (upright, with its
// grain): 0 gives that picture, 50 the mean of it and the full look, and
// the stamp stays at full strength at any intensity. The program takes the
// option as runRender does, and refuses values outside 0 … 100.
TEST_F(Render, IntensityMixesTheLookOverThePreparedPicture) {
  writeSidewaysShot(dir / "shot.jpg");
  const auto render = [&](int intensity, bool stamp, const std::string& name) {
    RenderOptions options;
    options.inputs = {dir / "shot.jpg"};
    options.output = dir / name;
    options.look = 3;
    options.dust = 5;
    options.quality = 100;
    options.intensity = intensity;
    options.noDateStamp = !stamp;
    EXPECT_EQ(run(options), 0) << err.str();
    auto decoded = decodeImageFile(dir / name);
    return decoded ? std::move(decoded->image) : Image();
  };
  const auto meanDifference = [](const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c, ++count) sum += std::abs(a.row(y)[4 * x + c] - b.row(y)[4 * x + c]);
    return sum / count;
  };

  // The prepared picture, as the edit screen's set-up makes it.
  auto decoded = decodeImageFile(dir / "shot.jpg");
  ASSERT_TRUE(decoded);
  EditSetupInput setupInput;
  setupInput.editOriImage = std::move(decoded->image);
  const EditSetup setup = prepareEditScreen(std::move(setupInput), {});
  ASSERT_EQ(setup.editOriImageFix.width(), 64);
  // Through the same encoder, whose colour subsampling smooths the grain.
  const auto encoded = dataFromImage(setup.editOriImageFix, nullptr, "public.jpeg", 100);
  ASSERT_TRUE(encoded);
  auto preparedFile = decodeImage(encoded->bytes);
  ASSERT_TRUE(preparedFile);
  const Image& prepared = preparedFile->image;

  const Image none = render(0, false, "none.jpg");
  const Image half = render(50, false, "half.jpg");
  const Image full = render(100, false, "full.jpg");
  ASSERT_EQ(none.width(), 64);
  ASSERT_EQ(half.width(), 64);
  ASSERT_EQ(full.width(), 64);
  EXPECT_LT(meanDifference(none, prepared, 0, 0, 64, 96), 0.5);
  EXPECT_GT(meanDifference(full, prepared, 0, 0, 64, 96), 20.0);
  Image mean(64, 96);
  for (std::size_t i = 0; i < mean.byteCount(); ++i)
    mean.data()[i] = static_cast<std::uint8_t>((none.data()[i] + full.data()[i] + 1) / 2);
  EXPECT_LT(meanDifference(half, mean, 0, 0, 64, 96), 1.5);
  EXPECT_GT(meanDifference(half, none, 0, 0, 64, 96), 10.0);
  EXPECT_GT(meanDifference(half, full, 0, 0, 64, 96), 10.0);

  // Portrait: the stamp runs up the left edge, about 9 to 18 pixels above
  // the bottom. Over the prepared picture it is the same stamp as over the
  // full look, not a faded one.
  const Image stampedNone = render(0, true, "stamped-none.jpg");
  const Image stampedFull = render(100, true, "stamped-full.jpg");
  EXPECT_GT(meanDifference(stampedNone, none, 0, 96 - 18, 2, 96 - 10), 12.0);
  EXPECT_LT(meanDifference(stampedNone, none, 30, 10, 40, 40), 0.5);
  EXPECT_LT(meanDifference(stampedNone, stampedFull, 0, 96 - 16, 1, 96 - 12), 12.0);

  // The program itself: the same picture for the same options, and values
  // outside 0 … 100 refused before any work.
  const auto child = [&](const std::string& intensity, const std::string& name) {
    return test::runChild(VORTANA_BINARY,
                          {"render", (dir / "shot.jpg").string(), "-o", (dir / name).string(), "--look", "3", "--dust",
                           "5", "--quality", "100", "--no-date-stamp", "--intensity", intensity},
                          {}, dir / "scratch");
  };
  std::filesystem::create_directories(dir / "scratch");
  ASSERT_EQ(child("50", "child.jpg").status, 0);
  const auto fromChild = readFile(dir / "child.jpg");
  const auto fromCall = readFile(dir / "half.jpg");
  ASSERT_TRUE(fromChild && fromCall);
  EXPECT_TRUE(*fromChild == *fromCall);
  for (const char* bad : {"101", "-1", "half"}) {
    const auto refused = child(bad, "bad.jpg");
    EXPECT_EQ(refused.status, 2) << bad;
    EXPECT_NE(refused.errors.find("--intensity"), std::string::npos) << refused.errors;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.jpg"));
  RenderOptions outside;
  outside.inputs = {dir / "shot.jpg"};
  outside.output = dir / "bad.jpg";
  outside.intensity = 140;
  EXPECT_EQ(run(outside), 2);
  EXPECT_NE(err.str().find("--intensity must be from 0 to 100"), std::string::npos) << err.str();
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
