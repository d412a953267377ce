// The photo library at scale: a library of 10 000 pictures scanned for the
// first time (headers only), rescanned with nothing changed, and fetched.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "output/ImageEncoder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/ThumbnailCache.h"

namespace vortana {
namespace {
namespace fs = std::filesystem;

constexpr int kPictures = 10000;

// Made once per run: 100 album folders of 100 small JPEGs, each with its
// own capture date in EXIF.
const fs::path& libraryRoot() {
  // Built once on first call and shared by every benchmark here; later calls return the same path.
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / "vortana-bench-library";
    const fs::path pictures = dir / "Pictures";
    // album99/p99.jpg is written last, so its presence means an earlier run finished and is
    // reused; otherwise leftovers are wiped and rebuilt.
    if (fs::exists(pictures / "album99" / "p99.jpg")) return pictures;
    fs::remove_all(dir);
    // Every picture shares these 160 × 120 pixels (red from x, green from 2y, blue from x XOR y);
    // only the EXIF date differs between files.
    Image image(160, 120);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        std::uint8_t* p = image.row(y) + 4 * x;
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y * 2);
        p[2] = static_cast<std::uint8_t>(x ^ y);
        p[3] = 255;
      }
    for (int album = 0; album < kPictures / 100; ++album) {
      fs::create_directories(pictures / ("album" + std::to_string(album)));
      for (int i = 0; i < 100; ++i) {
        char date[32];
        // Month 1 + album % 12, day 1 + i % 28, hour i % 24, minute album % 60: album 13, picture
        // 30 gives 2025:02:03 06:13:00.
        std::snprintf(date, sizeof date, "2025:%02d:%02d %02d:%02d:00", 1 + album % 12, 1 + i % 28, i % 24, album % 60);
        const PropertyDictionary metadata = {{"{Exif}", PropertyDictionary{{"DateTimeOriginal", date}}}};
        const auto bytes = dataFromImage(image, &metadata, "public.jpeg");
        (void)writeFileAtomically(pictures / ("album" + std::to_string(album)) / ("p" + std::to_string(i) + ".jpg"),
                                  bytes->bytes);
      }
    }
    return pictures;
  }();
  return root;
}

// Catalogues sit beside the Pictures folder, outside the scanned tree.
fs::path catalogue(const char* name) { return libraryRoot().parent_path() / name; }

void BM_LibraryFirstScan10k(benchmark::State& state) {
  for (auto _ : state) {
    // The database and its -wal and -shm side files are removed so each open starts with no
    // catalogue and scans every header.
    fs::remove(catalogue("first.sqlite"));
    fs::remove(catalogue("first.sqlite-wal"));
    fs::remove(catalogue("first.sqlite-shm"));
    auto library = photos::PhotoLibrary::open(libraryRoot(), catalogue("first.sqlite"));
    benchmark::DoNotOptimize(library.ok());
  }
}
// One iteration: each is a full 10 000-picture scan.
BENCHMARK(BM_LibraryFirstScan10k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_LibraryRescanUnchanged10k(benchmark::State& state) {
  // Opening builds or reuses rescan.sqlite before timing starts, so the loop measures only a
  // rescan that finds nothing changed.
  auto library = std::move(*photos::PhotoLibrary::open(libraryRoot(), catalogue("rescan.sqlite")));
  for (auto _ : state) benchmark::DoNotOptimize(library->rescan().ok());
}
BENCHMARK(BM_LibraryRescanUnchanged10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibraryFetchAll10k(benchmark::State& state) {
  // Same catalogue as the rescan benchmark, so it is already filled.
  auto library = std::move(*photos::PhotoLibrary::open(libraryRoot(), catalogue("rescan.sqlite")));
  const auto all = *library
                        ->fetchAssetCollections(photos::CollectionType::SmartAlbum,
                                                photos::CollectionSubtype::SmartAlbumUserLibrary)
                        .firstObject();
  // Each iteration fetches and counts the image assets of the whole-library smart album taken from
  // the first matching collection.
  for (auto _ : state) benchmark::DoNotOptimize(library->fetchAssets(all, photos::MediaType::Image).count());
}
BENCHMARK(BM_LibraryFetchAll10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vortana

namespace vortana {
namespace {

// A 256-pixel thumbnail from the shared cache, as a grid cell asks for it.
void BM_CachedThumbnail256(benchmark::State& state) {
  const fs::path picture = libraryRoot() / "album0" / "p0.jpg";
  const fs::path big = libraryRoot().parent_path() / "big.jpg";
  // A uniform 3024 × 4032 JPEG, written once and kept between runs; the next benchmark reads it
  // too.
  if (!fs::exists(big)) {
    Image image(3024, 4032);
    image.fill(120, 90, 60, 255);
    (void)writeFileAtomically(big, dataFromImage(image, nullptr, "public.jpeg")->bytes);
  }
  ::setenv("XDG_CACHE_HOME", (libraryRoot().parent_path() / "cache").c_str(), 1);
  // The thumbnail is made and stored once, with the cache under the temporary folder, so the loop
  // times only cache reads.
  auto made = photos::makeThumbnail(big, 256);
  (void)photos::storeThumbnail(big, 256, *made);
  for (auto _ : state) benchmark::DoNotOptimize(photos::loadThumbnail(big, 256));
  (void)picture;
}
BENCHMARK(BM_CachedThumbnail256)->Unit(benchmark::kMillisecond);

// Making that thumbnail from a 12-megapixel JPEG (reduced-size decode).
void BM_MakeThumbnail256From12MP(benchmark::State& state) {
  const fs::path big = libraryRoot().parent_path() / "big.jpg";
  for (auto _ : state) benchmark::DoNotOptimize(photos::makeThumbnail(big, 256));
}
BENCHMARK(BM_MakeThumbnail256From12MP)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vortana
