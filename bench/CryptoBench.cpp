// Decrypting one LUT resource: a 512 × 512 colour table, PNG-encoded and
// sealed with the default settings (two PBKDF2-HMAC-SHA1 runs of 10 000
// rounds each, which dominate). The edit screen opens five of them.
#include <benchmark/benchmark.h>

#include <cmath>

#include "crypto/Decryptor.h"
#include "crypto/Encryptor.h"
#include "platform/image/Encode.h"

namespace vortana {
namespace {

// A film-like table with the small irregularities of a measured one, so
// the PNG is as large as a real resource (a few hundred kilobytes).
std::vector<std::uint8_t> lutResourcePlaintext() {
  Image lut(512, 512);
  std::uint32_t state = 2024;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      std::uint8_t* p = lut.row(y) + 4 * x;
      const int r = x % 64, g = y % 64, b = (y / 64) * 8 + x / 64;
      state = state * 1664525u + 1013904223u;
      const int jitter = static_cast<int>(state >> 30) - 1;  // −1, 0, 1, 2
      p[0] = static_cast<std::uint8_t>(std::lround(r * 255 / 63.0 * 0.9 + 12) + jitter);
      p[1] = static_cast<std::uint8_t>(std::lround(g * 255 / 63.0 * 0.85 + 8) + jitter);
      p[2] = static_cast<std::uint8_t>(std::lround(b * 255 / 63.0 * 0.8 + 20) + jitter);
      p[3] = 255;
    }
  return *encodePng(lut);
}

void BM_DecryptLutResource(benchmark::State& state) {
  const auto plaintext = lutResourcePlaintext();
  const auto message = crypto::Encryptor::encryptData(plaintext, crypto::CryptorSettings{}, "qemt4!");
  for (auto _ : state) benchmark::DoNotOptimize(crypto::Decryptor::decryptData(*message, "qemt4!"));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message->size()));
}
BENCHMARK(BM_DecryptLutResource)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyDerivation(benchmark::State& state) {
  const std::uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state)
    benchmark::DoNotOptimize(crypto::keyForPassword("qemt4!", salt, crypto::KeyDerivationSettings{}));
}
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vortana
