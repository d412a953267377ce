// Stage timings of the look chain on a 12-megapixel photo (3024 × 4032):
// the grain, each stage of a render, and the whole chain from the colour
// table to the stamp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "engine/ColorTable.h"
#include "engine/DateStamp.h"
#include "engine/EditSetup.h"
#include "engine/FerroBlend.h"
#include "engine/Grain.h"
#include "engine/LookRecipes.h"
#include "engine/MotionBlur.h"
#include "platform/filters/Vignette.h"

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

void BM_WholeChain(benchmark::State& state) {
  const Image stamp = imageWithView({kWidth, kHeight}, "Sat, Dec 12, 26", 2.0);
  LookInput input;
  input.editOriImageFix = &photo();
  input.filterArray = &resources().filterArray;
  input.cuFilter = 0;
  input.dustRandom = 2;
  input.dustTextures = &resources().dustTextures;
  input.viTexture = &resources().viTexture;
  input.lastD = &stamp;
  for (auto _ : state) benchmark::DoNotOptimize(renderLook(input));
}
BENCHMARK(BM_WholeChain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vortana
