#include "engine/Viewfinder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ColorTable.h"
#include "engine/DateStamp.h"
#include "engine/Grain.h"

namespace vortana {
namespace {

std::shared_ptr<const LookResources> resources() {
  static const auto r = std::make_shared<const LookResources>(loadLookResources(resourceFolder()));
  return r;
}

// A camera-like frame: smooth ramps, hard edges and a little noise.
Image syntheticFrame(int width, int height, std::uint32_t seed) {
  Image frame(width, height);
  std::uint32_t state = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 29) - 4;
      std::uint8_t* px = frame.row(y) + 4 * x;
      px[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / width + noise, 0, 255));
      px[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / height + noise, 0, 255));
      px[2] = static_cast<std::uint8_t>(std::clamp(((x / 40 + y / 40) % 2) * 150 + 50 + noise, 0, 255));
      px[3] = 255;
    }
  return frame;
}

struct Difference {
  double mean = 0;
  int max = 0;
};

Difference differenceOf(const Image& a, const Image& b) {
  Difference d;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(a.row(y)[4 * x + c] - b.row(y)[4 * x + c]);
        sum += diff;
        d.max = std::max(d.max, diff);
      }
  d.mean = sum / (3.0 * a.width() * a.height());
  return d;
}

TEST(GrainMeanTone, IsTheAverageTheGrainGivesEachLevel) {
  const auto tone = grainMeanTone(0.3);
  for (const int level : {0, 20, 64, 127, 128, 180, 230, 255}) {
    Image flat(512, 512);
    flat.fill(static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
              255);
    overlayNoiseInPlace(flat, 0.3);
    double sum = 0;
    for (int y = 0; y < flat.height(); ++y)
      for (int x = 0; x < flat.width(); ++x)
        for (int c = 0; c < 3; ++c) sum += flat.row(y)[4 * x + c];
    const double mean = sum / (3.0 * flat.width() * flat.height());
    EXPECT_NEAR(tone[static_cast<std::size_t>(level)], mean, 0.6) << "level " << level;
  }
  // The grain lifts the dark and middle levels, never darkens one.
  for (int v = 0; v < 256; ++v) EXPECT_GE(tone[static_cast<std::size_t>(v)], v) << v;
  EXPECT_GT(tone[100], 110);
}

// The viewfinder against the preview chain run on the same frame (with the
// grain's tone, as the viewfinder's prepared picture): per look, at full and
// half intensity, with the stamp, and for a frame larger than the view.
TEST(ViewfinderRenderer, MatchesThePreviewChainOnTheFrame) {
  struct Case {
    int look;
    double intensity;
    int maxWidth, maxHeight;
  };
  const Case cases[] = {{0, 1.0, 1280, 1280}, {1, 1.0, 1280, 1280}, {2, 1.0, 1280, 1280}, {3, 1.0, 1280, 1280},
                        {4, 1.0, 1280, 1280}, {0, 0.5, 1280, 1280}, {2, 0.3, 1280, 1280}, {3, 1.0, 640, 640}};
  const Image frame = syntheticFrame(1280, 720, 7);
  const std::string date = "Sat, Dec 12, 26";
  const Image stamp = imageWithView({1280, 720}, date, 2.0);
  Image toned = frame.copy();
  const auto tone = grainMeanTone(0.3);
  for (int y = 0; y < toned.height(); ++y)
    for (int x = 0; x < toned.width(); ++x)
      for (int c = 0; c < 3; ++c) toned.row(y)[4 * x + c] = tone[toned.row(y)[4 * x + c]];

  ViewfinderRenderer renderer(resources());
  for (const Case& c : cases) {
    ViewfinderSettings settings;
    settings.look = c.look;
    settings.intensity = c.intensity;
    settings.dustRandom = 5;  // the heaviest dust, so that a misplaced texture shows
    settings.dateText = date;
    settings.maxWidth = c.maxWidth;
    settings.maxHeight = c.maxHeight;
    const Image shown = renderer.render(frame.copy(), settings);

    const PreviewSource preview = makePreviewSource(toned, stamp, resources().get(), c.maxWidth, c.maxHeight);
    LookInput input;
    input.editOriImageFix = &toned;
    input.filterArray = &resources()->filterArray;
    input.cuFilter = c.look;
    input.dustRandom = 5;
    input.dustTextures = &resources()->dustTextures;
    input.viTexture = &resources()->viTexture;
    input.lastD = &stamp;
    input.intensity = c.intensity;
    const Image expected = renderLook(previewInput(input, preview));

    ASSERT_EQ(shown.width(), expected.width()) << "look " << c.look;
    ASSERT_EQ(shown.height(), expected.height()) << "look " << c.look;
    const Difference d = differenceOf(shown, expected);
    // The textures are stretched once instead of per frame (rounded to
    // bytes once more), and a shrunk frame takes the tone after shrinking.
    // Measured: mean 0.03 to 0.10 levels, at most 2; the shrunk frame 0.17, 3.
    EXPECT_LT(d.mean, 0.3) << "look " << c.look << " intensity " << c.intensity << " within " << c.maxWidth;
    EXPECT_LE(d.max, 3) << "look " << c.look << " intensity " << c.intensity << " within " << c.maxWidth;
  }
}

// A look of one's own runs its table through the chain of kUserLookRecipe:
// a copy of that look's table shows exactly as that look.
TEST(ViewfinderRenderer, AnOwnLookRunsItsTableThroughTheUserRecipe) {
  const Image frame = syntheticFrame(320, 180, 5);
  ViewfinderRenderer renderer(resources());
  ViewfinderSettings settings;
  settings.dustRandom = 4;
  settings.dateText = "Sat, Dec 12, 26";
  settings.look = kUserLookRecipe;
  const Image builtIn = renderer.render(frame.copy(), settings);
  auto copy = filterWithLUT(resources()->filterArray[kUserLookRecipe], 64);
  ASSERT_TRUE(copy.has_value());
  settings.look = kLookCount;  // the first own look
  settings.ownTable = std::make_shared<const ColorCube>(std::move(*copy));
  EXPECT_EQ(differenceOf(renderer.render(frame.copy(), settings), builtIn).max, 0);
  // Another table, another picture.
  auto other = filterWithLUT(resources()->filterArray[3], 64);
  ASSERT_TRUE(other.has_value());
  settings.ownTable = std::make_shared<const ColorCube>(std::move(*other));
  EXPECT_GT(differenceOf(renderer.render(frame.copy(), settings), builtIn).mean, 3.0);
}

TEST(ViewfinderRenderer, AtIntensityZeroShowsTheFrame) {
  const Image frame = syntheticFrame(320, 180, 3);
  ViewfinderRenderer renderer(resources());
  ViewfinderSettings settings;
  settings.look = 2;
  settings.intensity = 0;
  settings.dateStampOff = true;
  settings.grainTone = false;
  const Image plain = renderer.render(frame.copy(), settings);
  ASSERT_EQ(plain.width(), frame.width());
  EXPECT_TRUE(std::equal(plain.bytes().begin(), plain.bytes().end(), frame.bytes().begin()));

  // With the grain's tone: the frame through it, byte for byte.
  settings.grainTone = true;
  const Image toned = renderer.render(frame.copy(), settings);
  const auto tone = grainMeanTone(0.3);
  int wrong = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      for (int c = 0; c < 3; ++c) wrong += toned.row(y)[4 * x + c] != tone[frame.row(y)[4 * x + c]];
  EXPECT_EQ(wrong, 0);

  // A look at full intensity changes it.
  settings.intensity = 1;
  EXPECT_GT(differenceOf(renderer.render(frame.copy(), settings), toned).mean, 5.0);
}

TEST(ViewfinderRenderer, EmptyFrameGivesNothing) {
  ViewfinderRenderer renderer(resources());
  EXPECT_TRUE(renderer.render(Image(), ViewfinderSettings{}).empty());
}

// Frames arriving while one renders: only the newest waits, the others are
// dropped, and the next render takes the settings of its moment.
TEST(ViewfinderPipeline, LatestFrameWinsWhileOneRenders) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ViewfinderPipeline::Output> outputs;
  bool firstInHand = false, release = false;
  const auto waitFor = [&](std::unique_lock<std::mutex>& lock, const auto& done) {
    // A guard against a hang, not a measure: the events come at once.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), done));
  };

  auto pipeline = std::make_unique<ViewfinderPipeline>(resources, [&](ViewfinderPipeline::Output out) {
    std::unique_lock lock(mutex);
    outputs.push_back(std::move(out));
    if (outputs.size() == 1) {
      firstInHand = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });  // the first frame holds the pipeline
    }
    changed.notify_all();
  });
  const auto frame = [](std::uint32_t seed) { return [seed] { return syntheticFrame(64, 36, seed); }; };

  ViewfinderSettings settings;
  settings.look = 1;
  settings.dateStampOff = true;
  pipeline->setSettings(settings);
  pipeline->post(1, frame(1));
  {
    std::unique_lock lock(mutex);
    waitFor(lock, [&] { return firstInHand; });
  }
  pipeline->post(2, frame(2));
  pipeline->post(3, frame(3));
  settings.look = 4;
  pipeline->setSettings(settings);
  pipeline->post(4, frame(4));
  {
    std::unique_lock lock(mutex);
    release = true;
    changed.notify_all();
    waitFor(lock, [&] { return outputs.size() == 2; });
  }
  const auto counts = pipeline->counts();
  pipeline.reset();

  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].number, 1u);
  EXPECT_EQ(outputs[0].settings.look, 1);
  EXPECT_EQ(outputs[1].number, 4u);
  EXPECT_EQ(outputs[1].settings.look, 4);
  EXPECT_EQ(outputs[1].image.width(), 64);
  EXPECT_EQ(counts.posted, 4u);
  EXPECT_EQ(counts.rendered, 2u);
  EXPECT_EQ(counts.dropped, 2u);

  // The output is the renderer's for that frame and those settings.
  ViewfinderRenderer renderer(resources());
  const Image expected = renderer.render(syntheticFrame(64, 36, 4), outputs[1].settings);
  EXPECT_TRUE(std::equal(expected.bytes().begin(), expected.bytes().end(), outputs[1].image.bytes().begin()));
}

}  // namespace
}  // namespace vortana
