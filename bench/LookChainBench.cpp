// Stage timings of the look chain on a 12-megapixel photo (3024 × 4032):
// the grain, each stage of a render, and the whole chain from the colour
// table to the stamp; the banded render's decoding, chain and encoding, and
// all three overlapped; then the same chain at screen size (1080 × 1440), as
// the edit screen shows a look at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/BandRender.h"
#include "engine/ColorTable.h"
#include "engine/DateStamp.h"
#include "engine/EditSetup.h"
#include "engine/FerroBlend.h"
#include "engine/Grain.h"
#include "engine/LivePreview.h"
#include "engine/LookRecipes.h"
#include "engine/MotionBlur.h"
#include "engine/Viewfinder.h"
#include "output/ImageEncoder.h"
#include "platform/filters/Vignette.h"
#include "platform/image/Decode.h"
#include "platform/image/Encode.h"
#include "platform/image/RowStream.h"

namespace vortana {
namespace {

constexpr int kWidth = 3024;
constexpr int kHeight = 4032;

const Image& photo() {
  static const Image image = [] {
    Image p(kWidth, kHeight);
    std::uint32_t state = 99;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        state = state * 1664525u + 1013904223u;
        std::uint8_t* px = p.row(y) + 4 * x;
        const int noise = static_cast<int>(state >> 29) - 4;
        px[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
        px[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
        px[2] = static_cast<std::uint8_t>(std::clamp(((x / 64 + y / 64) % 2) * 120 + 60 + noise, 0, 255));
        px[3] = 255;
      }
    return p;
  }();
  return image;
}

const LookResources& resources() {
  static const LookResources r = loadLookResources(resourceFolder());
  return r;
}

void BM_NoiseLayer(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(createNoiseImage(kWidth, kHeight, 0.3));
}
BENCHMARK(BM_NoiseLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrainOverlay(benchmark::State& state) {
  Image work = photo().copy();
  for (auto _ : state) overlayNoiseInPlace(work, 0.3);
}
BENCHMARK(BM_GrainOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cube(benchmark::State& state) {
  const auto cube = filterWithLUT(resources().filterArray[0], 64);
  Image work = photo().copy();
  for (auto _ : state) cube->applyInPlace(work);
}
BENCHMARK(BM_Cube)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Blur(benchmark::State& state) {
  VortanaS blur;
  blur.inputImage = &photo();
  blur.inputBlur = blurForWidth(kWidth);
  for (auto _ : state) benchmark::DoNotOptimize(blur.outputImage());
}
BENCHMARK(BM_Blur)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Vignette(benchmark::State& state) {
  Image work = photo().copy();
  for (auto _ : state) Vignette{0.0, 0.5}.applyInPlace(work);
}
BENCHMARK(BM_Vignette)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DustViStamp(benchmark::State& state) {
  const Image stamp = imageWithView({kWidth, kHeight}, "Sat, Dec 12, 26", 2.0);
  FinishingLayers layers;
  layers.viTexture = &resources().viTexture;
  layers.lastD = &stamp;
  Image work = photo().copy();
  for (auto _ : state)
    work = ferroBlend(std::move(work), &resources().dustTextures[2], BlendMode::Screen, 0.2, true, layers);
}
BENCHMARK(BM_DustViStamp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Look 0 over the photo with a fixed dust row and the given stamp, as the
// whole-chain and the preview benchmarks run it.
LookInput lookZeroOverThePhoto(const Image& stamp) {
  LookInput input;
  input.editOriImageFix = &photo();
  input.filterArray = &resources().filterArray;
  input.cuFilter = 0;
  input.dustRandom = 2;
  input.dustTextures = &resources().dustTextures;
  input.viTexture = &resources().viTexture;
  input.lastD = &stamp;
  return input;
}

void BM_WholeChain(benchmark::State& state) {
  const Image stamp = imageWithView({kWidth, kHeight}, "Sat, Dec 12, 26", 2.0);
  LookInput input = lookZeroOverThePhoto(stamp);
  for (auto _ : state) benchmark::DoNotOptimize(renderLook(input));
}
BENCHMARK(BM_WholeChain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The banded render's stages: the JPEG read and written in bands, the grain
// and the chain in bands (into a sink that drops the rows), and all of it
// overlapped as `vortana render` runs it (read ahead, encoded behind).
const std::vector<std::uint8_t>& photoJpeg() {
  static const std::vector<std::uint8_t> bytes = *encodeJpeg(photo(), 90);
  return bytes;
}

class DropRows final : public RowSink {
 public:
  Status write(const std::uint8_t*, int) override { return success(); }
};

void BM_DecodeInBands(benchmark::State& state) {
  std::vector<std::uint8_t> rows(4 * static_cast<std::size_t>(kWidth) * 128);
  for (auto _ : state) {
    auto jpeg = JpegRows::open(photoJpeg());
    for (int y = 0; y < kHeight; y += 128) (void)(*jpeg)->read(rows.data(), std::min(128, kHeight - y));
  }
}
BENCHMARK(BM_DecodeInBands)->Unit(benchmark::kMillisecond)->UseRealTime();

// The photo stored sideways (EXIF 6) read upright in bands: in strips, as a
// render reads it (a pass over the data per strip), and in one pass with
// the whole picture held.
const std::vector<std::uint8_t>& sidewaysJpeg() {
  static const std::vector<std::uint8_t> bytes = [] {
    const PropertyDictionary sideways = {{"Orientation", 6}, {"{TIFF}", PropertyDictionary{{"Orientation", 6}}}};
    return withMetadata(photoJpeg(), &sideways).bytes;
  }();
  return bytes;
}

void BM_DecodeSidewaysInBands(benchmark::State& state) {
  TurnedStrips strips;
  if (state.range(0) == 0) strips.bytes = std::numeric_limits<std::size_t>::max();
  std::vector<std::uint8_t> rows(4 * static_cast<std::size_t>(kHeight) * 128);
  for (auto _ : state) {
    auto jpeg = JpegRows::open(sidewaysJpeg(), {}, strips);
    for (int y = 0; y < kWidth; y += 128) (void)(*jpeg)->read(rows.data(), std::min(128, kWidth - y));
  }
}
BENCHMARK(BM_DecodeSidewaysInBands)->ArgName("strips")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeInBands(benchmark::State& state) {
  for (auto _ : state) {
    auto writer = JpegRowWriter::start(kWidth, kHeight, 90);
    for (int y = 0; y < kHeight; y += 128) (void)(*writer)->write(photo().row(y), std::min(128, kHeight - y));
    benchmark::DoNotOptimize((*writer)->finish());
  }
}
BENCHMARK(BM_EncodeInBands)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrainAndChainInBands(benchmark::State& state) {
  const Image stamp = imageWithView({kWidth, kHeight}, "Sat, Dec 12, 26", 2.0);
  DropRows sink;
  const BandedLook look[] = {{lookZeroOverThePhoto(stamp), &sink}};
  for (auto _ : state) {
    UprightRows rows(photo());
    (void)renderLooksInBands(rows, look, bandRowsFor(kWidth));
  }
}
BENCHMARK(BM_GrainAndChainInBands)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderInBands(benchmark::State& state) {
  const Image stamp = imageWithView({kWidth, kHeight}, "Sat, Dec 12, 26", 2.0);
  const int band = bandRowsFor(kWidth);
  for (auto _ : state) {
    auto jpeg = JpegRows::open(photoJpeg());
    auto writer = JpegRowWriter::start(kWidth, kHeight, 90);
    {
      ReadAhead rows(**jpeg, band);
      WriteBehind encoder(**writer, kWidth);
      const BandedLook look[] = {{lookZeroOverThePhoto(stamp), &encoder}};
      (void)renderLooksInBands(rows, look, band);
      (void)encoder.finish();
    }
    benchmark::DoNotOptimize((*writer)->finish());
  }
}
BENCHMARK(BM_RenderInBands)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture shrunk once per visit with its stamp and textures.
void BM_PreviewSource(benchmark::State& state) {
  const Image stamp = imageWithView({kWidth, kHeight}, "Sat, Dec 12, 26", 2.0);
  for (auto _ : state) benchmark::DoNotOptimize(makePreviewSource(photo(), stamp, &resources(), 1080, 1440));
}
BENCHMARK(BM_PreviewSource)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole chain on the 1080 × 1440 preview of the photo: what a tap or a
// move of the intensity costs before the picture changes on screen (the
// look's colour cube, 3 to 5 ms to make, made once per look).
void livePreview(benchmark::State& state, double intensity) {
  const Image stamp = imageWithView({kWidth, kHeight}, "Sat, Dec 12, 26", 2.0);
  const PreviewSource preview = makePreviewSource(photo(), stamp, &resources(), 1080, 1440);
  LookInput input = lookZeroOverThePhoto(stamp);
  input.intensity = intensity;
  // The look's colour cube is made once per look, as the edit screen keeps it.
  const auto cube = colourCubeForLook(resources().filterArray, 0);
  input.colourCube = &*cube;
  const LookInput small = previewInput(input, preview);
  for (auto _ : state) benchmark::DoNotOptimize(renderLook(small));
}
void BM_LivePreview(benchmark::State& state) { livePreview(state, 1.0); }
BENCHMARK(BM_LivePreview)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same at half intensity: the mix with the prepared picture added.
void BM_LivePreviewHalf(benchmark::State& state) { livePreview(state, 0.5); }
BENCHMARK(BM_LivePreviewHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The viewfinder: one 1280 × 720 camera frame a turn through look 0 with
// its stamp, as the camera view shows it (the frame's copy, as a camera
// hands over a new one each time, included). Frames per second reported.
void BM_Viewfinder(benchmark::State& state) {
  constexpr int w = 1280, h = 720;
  Image frame(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Image& p = photo();
      std::memcpy(frame.row(y) + 4 * x, p.row(y * 4) + 4 * (x * 2), 4);
    }
  ViewfinderRenderer renderer(std::make_shared<const LookResources>(loadLookResources(resourceFolder())));
  ViewfinderSettings settings;
  settings.look = 0;
  settings.intensity = static_cast<double>(state.range(0)) / 100.0;
  settings.dustRandom = 2;
  settings.dateText = "Sat, Dec 12, 26";
  benchmark::DoNotOptimize(renderer.render(frame.copy(), settings));  // the look's cube and the layers, once
  for (auto _ : state) benchmark::DoNotOptimize(renderer.render(frame.copy(), settings));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Viewfinder)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vortana
