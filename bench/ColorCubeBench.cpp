// Stage timings of the colour-table path on a 12-megapixel photo
// (3024 × 4032): the cube on its own, and the stages around it in
// `vortana apply-lut` (decode, upright, encode) to show where the time goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ColorTable.h"
#include "engine/Upright.h"
#include "platform/image/Decode.h"
#include "platform/image/Encode.h"

namespace vortana {
namespace {

constexpr int kWidth = 3024;
constexpr int kHeight = 4032;

// A busy, photo-like raster: gradients, edges and per-pixel noise, so the
// cube is read all over, as a real photo reads it.
Image photo() {
  Image image(kWidth, kHeight);
  std::uint32_t state = 12345;
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = image.row(y);
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 28) - 8;
      const int band = ((x / 97) + (y / 131)) % 2 == 0 ? 40 : 0;
      row[4 * x + 0] = static_cast<std::uint8_t>(std::clamp(x * 255 / kWidth + noise + band, 0, 255));
      row[4 * x + 1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
      row[4 * x + 2] = static_cast<std::uint8_t>(std::clamp(128 + noise * 3 - band, 0, 255));
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

// A film-like 64-step table in the 512 × 512 tile layout.
Image filmLut() {
  return lutImageFromTable(64, 8, [](int r, int g, int b) {
    const double in[3] = {r / 63.0, g / 63.0, b / 63.0};
    std::array<std::uint8_t, 3> entry{};
    for (int c = 0; c < 3; ++c) {
      const double v = 0.05 + 0.9 * (in[c] * in[c] * (3 - 2 * in[c]));
      entry[c] = static_cast<std::uint8_t>(std::lround(std::clamp(v + (c == 0 ? 0.03 : 0.0), 0.0, 1.0) * 255));
    }
    return entry;
  });
}

const Image& sharedPhoto() {
  static const Image image = photo();
  return image;
}

void BM_ColorCube12MP(benchmark::State& state) {
  const auto cube = filterWithLUT(filmLut(), 64);
  Image work = sharedPhoto().copy();
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), sharedPhoto().data(), work.byteCount());
    state.ResumeTiming();
    cube->applyInPlace(work);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ColorCube12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterWithLUT(benchmark::State& state) {
  const Image lut = filmLut();
  for (auto _ : state) benchmark::DoNotOptimize(filterWithLUT(lut, 64));
}
BENCHMARK(BM_FilterWithLUT)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg12MP(benchmark::State& state) {
  const auto bytes = encodeJpeg(sharedPhoto(), 90);
  for (auto _ : state) benchmark::DoNotOptimize(decodeImage(*bytes));
}
BENCHMARK(BM_DecodeJpeg12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeJpeg12MP(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(encodeJpeg(sharedPhoto(), 90));
}
BENCHMARK(BM_EncodeJpeg12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Upright12MP(benchmark::State& state) {
  Image sideways = sharedPhoto().copy();
  sideways.setOrientation(Orientation::Right);
  for (auto _ : state) {
    Image copy = sideways.copy();
    benchmark::DoNotOptimize(removeRotationForImage(std::move(copy)));
  }
}
BENCHMARK(BM_Upright12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vortana
