#include "engine/BandRender.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/DateStamp.h"
#include "engine/EditSetup.h"
#include "platform/image/Orientation.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

const LookResources& resources() {
  static const LookResources r = loadLookResources(resourceFolder());
  return r;
}

// Collects the rows a render hands over, checking they come in whole rows.
class CollectRows final : public RowSink {
 public:
  explicit CollectRows(int width) : stride_(4 * static_cast<std::size_t>(width)) {}
  Status write(const std::uint8_t* rows, int count) override {
    bytes.insert(bytes.end(), rows, rows + stride_ * static_cast<std::size_t>(count));
    ++calls;
    most = std::max(most, count);
    return success();
  }
  std::vector<std::uint8_t> bytes;
  int calls = 0;
  int most = 0;  // rows in the largest write

 private:
  std::size_t stride_;
};

LookInput lookInput(int look, std::uint32_t dust, const Image* lastD, bool stampOff, double intensity) {
  LookInput input;
  input.filterArray = &resources().filterArray;
  input.cuFilter = look;
  input.dustRandom = dust;
  input.dustTextures = &resources().dustTextures;
  input.viTexture = &resources().viTexture;
  input.lastD = lastD;
  input.dateStampOff = stampOff;
  input.intensity = intensity;
  return input;
}

// The whole-picture render of `stored` (set-up, then the chain), as the
// command line ran it before rendering in bands.
Image wholeRender(const Image& stored, const LookInput& look, Image& lastD) {
  EditSetupInput setupInput;
  setupInput.editOriImage = stored.copy();
  setupInput.editOriImage.setOrientation(stored.orientation());
  setupInput.imageDate = "Sat, Dec 12, 26";
  setupInput.keepUpright = false;
  EditSetup setup = prepareEditScreen(std::move(setupInput), {});
  lastD = std::move(setup.lastD);
  LookInput input = look;
  input.editOriImageFix = &setup.editOriImageFix;
  input.lastD = look.lastD != nullptr ? &lastD : nullptr;
  return renderLook(input);
}

struct Case {
  const char* name;
  int width, height;
  int orientation;  // EXIF 1 … 8
  int look;
  double intensity;
  bool stamp;
  int bandRows;
  std::uint32_t dust;
};

// Every look, every orientation, intensities below 100 %, the stamp on and
// off, a height that is not a multiple of the band, a picture smaller than
// one band, one-row bands, and a picture as wide as a phone photo (its
// grain is drawn without the stretched layer): the banded render equals
// the whole-picture render byte for byte.
TEST(BandRender, EqualsTheWholePictureRender) {
  const Case cases[] = {
      {"look 0", 300, 217, 1, 0, 1.0, true, 64, 5},
      {"look 1", 300, 217, 1, 1, 1.0, true, 64, 1},
      {"look 2", 300, 217, 1, 2, 1.0, true, 64, 2},
      {"look 3", 300, 217, 1, 3, 1.0, true, 64, 4},
      {"look 4", 300, 217, 1, 4, 1.0, true, 64, 0},
      {"orientation 2", 300, 217, 2, 0, 1.0, true, 50, 5},
      {"orientation 3", 300, 217, 3, 1, 1.0, true, 50, 5},
      {"orientation 4", 300, 217, 4, 2, 1.0, true, 50, 5},
      {"orientation 5", 300, 217, 5, 3, 1.0, true, 50, 5},
      {"orientation 6", 300, 217, 6, 4, 1.0, true, 50, 5},
      {"orientation 7", 300, 217, 7, 0, 1.0, true, 50, 5},
      {"orientation 8", 300, 217, 8, 2, 1.0, true, 50, 5},
      {"intensity 40 %", 300, 217, 1, 0, 0.4, true, 64, 5},
      {"intensity 40 %, portrait", 217, 300, 1, 2, 0.4, true, 33, 3},
      {"intensity 0", 300, 217, 1, 3, 0.0, true, 64, 5},
      {"stamp off", 300, 217, 1, 0, 1.0, false, 64, 5},
      {"smaller than a band", 90, 61, 1, 1, 1.0, true, 128, 5},
      {"one-row bands", 80, 57, 6, 0, 0.7, true, 1, 5},
      {"phone-photo width", 3024, 70, 1, 0, 1.0, true, 16, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image stored = test::gradient(c.width, c.height);
    stored.setOrientation(orientationFromExif(c.orientation));
    Image lastD;
    const LookInput look = lookInput(c.look, c.dust, c.stamp ? &lastD : nullptr, !c.stamp, c.intensity);
    const Image whole = wholeRender(stored, look, lastD);

    UprightRows source(stored);
    CollectRows sink(source.width());
    const BandedLook banded[] = {{look, &sink}};
    ASSERT_TRUE(renderLooksInBands(source, banded, c.bandRows));
    ASSERT_EQ(sink.bytes.size(), whole.byteCount());
    // Handed over as each band finishes, never more than a band at once.
    EXPECT_GE(sink.calls, (whole.height() + c.bandRows - 1) / c.bandRows);
    EXPECT_LE(sink.most, c.bandRows);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < whole.byteCount(); ++i) differing += sink.bytes[i] != whole.data()[i];
    EXPECT_EQ(differing, 0u);
  }
}

// Several looks from one pass over the source: each equals its own whole
// render.
TEST(BandRender, SeveralLooksFromOnePass) {
  Image stored = test::gradient(160, 230);
  stored.setOrientation(orientationFromExif(6));
  Image lastD;
  std::vector<LookInput> inputs;
  std::vector<Image> wholes;
  for (int k = 0; k < kLookCount; ++k) {
    inputs.push_back(lookInput(k, static_cast<std::uint32_t>(k + 3), &lastD, false, k == 2 ? 0.5 : 1.0));
    wholes.push_back(wholeRender(stored, inputs.back(), lastD));
  }
  UprightRows source(stored);
  std::vector<CollectRows> sinks(kLookCount, CollectRows(source.width()));
  std::vector<BandedLook> looks;
  for (int k = 0; k < kLookCount; ++k) looks.push_back({inputs[k], &sinks[k]});
  ASSERT_TRUE(renderLooksInBands(source, looks, 40));
  for (int k = 0; k < kLookCount; ++k) {
    ASSERT_EQ(sinks[k].bytes.size(), wholes[k].byteCount()) << "look " << k;
    EXPECT_EQ(0, std::memcmp(sinks[k].bytes.data(), wholes[k].data(), wholes[k].byteCount())) << "look " << k;
  }
}

// A source that fails part way (damaged data) or a sink that cannot take
// more ends the render with that error.
TEST(BandRender, ReadAndWriteErrorsEndTheRender) {
  class Failing final : public RowSource {
   public:
    int width() const override { return 50; }
    int height() const override { return 300; }
    Status read(std::uint8_t* rows, int count) override {
      if (next_ + count > 100) return Error{"damaged JPEG: corrupt data"};
      std::memset(rows, 128, 200 * static_cast<std::size_t>(count));
      next_ += count;
      return success();
    }

   private:
    int next_ = 0;
  };
  class Full final : public RowSink {
   public:
    Status write(const std::uint8_t*, int) override { return Error{"disk full"}; }
  };
  Failing failing;
  CollectRows sink(50);
  const BandedLook one[] = {{lookInput(0, 1, nullptr, true, 1.0), &sink}};
  const Status read = renderLooksInBands(failing, one, 32);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "damaged JPEG: corrupt data");
  EXPECT_LT(sink.bytes.size(), 200u * 100);

  Image stored = test::gradient(40, 30);
  UprightRows source(stored);
  Full full;
  const BandedLook toFull[] = {{lookInput(0, 1, nullptr, true, 1.0), &full}};
  const Status written = renderLooksInBands(source, toFull, 8);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "disk full");
}

}  // namespace
}  // namespace vortana
