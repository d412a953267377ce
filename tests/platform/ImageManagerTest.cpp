#include "platform/photos/ImageManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <set>

#include "platform/photos/ThumbnailCache.h"
#include "platform/foundation/AtomicFile.h"
#include "support/Fixtures.h"

namespace vortana::photos {
namespace {
namespace fs = std::filesystem;

TEST(ThumbnailCache, FollowsTheFreedesktopNamingAndChecksUriAndTime) {
  // The worked example of the freedesktop.org thumbnail standard.
  EXPECT_EQ(fileUri("/home/jens/photos/me.png"), "file:///home/jens/photos/me.png");
  EXPECT_EQ(thumbnailPath("/home/jens/photos/me.png", 128).filename().string(), "c6ee772d9e49320e97ec29a7eb5b1697.png");
  EXPECT_EQ(fileUri("/tmp/a b/ä.jpg"), "file:///tmp/a%20b/%C3%A4.jpg");
  EXPECT_EQ(thumbnailBucket(70), 128);
  EXPECT_EQ(thumbnailBucket(256), 256);
  EXPECT_EQ(thumbnailBucket(600), 1024);

  test::TempDir dir;
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  const fs::path picture = dir / "wide.jpg";
  test::writeBytes(picture, test::jpegWithOrientation(test::gradient(800, 400), 6));  // shown 400 × 800
  auto made = makeThumbnail(picture, 256);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->width(), 128);  // upright, longest side 256
  EXPECT_EQ(made->height(), 256);
  ASSERT_TRUE(storeThumbnail(picture, 256, *made));
  EXPECT_TRUE(fs::exists(dir / "cache" / "thumbnails" / "large"));
  const auto cached = loadThumbnail(picture, 256);
  ASSERT_TRUE(cached);
  EXPECT_EQ(test::maxDifference(*cached, *made), 0);
  // A newer file makes the cached thumbnail stale.
  fs::last_write_time(picture, fs::last_write_time(picture) + std::chrono::seconds(5));
  EXPECT_FALSE(loadThumbnail(picture, 256));
  ::unsetenv("XDG_CACHE_HOME");
}

// A one-pixel checkerboard shrunk by an uneven factor is an even grey: every
// thumbnail pixel is the mean of what it covers (two taps give moiré, from
// near black to near white).
TEST(ThumbnailCache, AFinePatternShrinksToAnEvenGreyWithoutMoire) {
  test::TempDir dir;
  Image board(999, 700);
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x) {
      std::uint8_t* p = board.row(y) + 4 * x;
      const std::uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  test::writeBytes(dir / "board.png", test::pngBytes(board));
  auto made = makeThumbnail(dir / "board.png", 256);
  ASSERT_TRUE(made) << made.error().message;
  int lowest = 255, highest = 0;
  for (int y = 1; y + 1 < made->height(); ++y)
    for (int x = 1; x + 1 < made->width(); ++x) {
      lowest = std::min<int>(lowest, made->row(y)[4 * x]);
      highest = std::max<int>(highest, made->row(y)[4 * x]);
    }
  EXPECT_GE(lowest, 120);
  EXPECT_LE(highest, 135);

  // The same for a picture the manager fits into a smaller size.
  const Image fitted = scaleForContentMode(*made, 101, 101, ContentMode::AspectFit);
  for (int y = 1; y + 1 < fitted.height(); ++y)
    for (int x = 1; x + 1 < fitted.width(); ++x) EXPECT_NEAR(fitted.row(y)[4 * x], 127, 8) << x << "," << y;
}

TEST(ImageManager, ThumbnailsAtTheTargetSizeQuickFirstThenFinalAndDataWithProgress) {
  test::TempDir dir;
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  fs::create_directories(dir / "Pictures");
  test::writeBytes(dir / "Pictures" / "p.jpg", test::jpegBytes(test::gradient(600, 300)));
  auto library = std::move(*PhotoLibrary::open(dir / "Pictures", dir / "catalogue.sqlite"));
  const Asset asset = *library
                           ->fetchAssets(*library
                                              ->fetchAssetCollections(CollectionType::SmartAlbum,
                                                                      CollectionSubtype::SmartAlbumUserLibrary)
                                              .firstObject(),
                                         std::nullopt)
                           .firstObject();
  ImageManager manager(*library);
  const auto request = [&](int w, int h, ContentMode mode) {
    std::vector<std::pair<Image, bool>> delivered;
    std::promise<void> done;
    manager.requestImage(asset, w, h, mode, {}, [&](Image image, bool degraded) {
      delivered.emplace_back(std::move(image), degraded);
      if (!degraded) done.set_value();
    });
    done.get_future().wait();
    return delivered;
  };
  auto small = request(140, 140, ContentMode::AspectFill);  // the 256 bucket, made and cached
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].first.width(), 140);
  EXPECT_EQ(small[0].first.height(), 140);
  auto tiny = request(100, 100, ContentMode::AspectFit);  // the 128 bucket
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_EQ(tiny[0].first.width(), 100);
  EXPECT_EQ(tiny[0].first.height(), 50);
  auto again = request(200, 100, ContentMode::AspectFill);  // quick from 128, then the cached 256
  ASSERT_EQ(again.size(), 2u);
  EXPECT_TRUE(again[0].second);
  EXPECT_FALSE(again[1].second);
  EXPECT_EQ(again[1].first.width(), 200);

  std::vector<double> progress;
  std::promise<Result<ImageData>> data;
  ImageDataRequestOptions options;
  options.progressHandler = [&](double p) { progress.push_back(p); };
  manager.requestImageData(asset, options, [&](Result<ImageData> d) { data.set_value(std::move(d)); });
  auto got = data.get_future().get();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, *readFile(dir / "Pictures" / "p.jpg"));
  EXPECT_EQ(got->uniformTypeIdentifier, "public.jpeg");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0);
  ::unsetenv("XDG_CACHE_HOME");
}


// Requests still waiting in the queue are dropped without a decode when they
// are cancelled, one by one or all at once (as the manager does when it
// goes). The queue is held by a request whose handler waits, so that what
// is queued behind it is known.
TEST(ImageManager, CancelledRequestsInTheQueueAreNeverDecoded) {
  test::TempDir dir;
  fs::create_directories(dir / "Pictures");
  for (const char* name : {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"})
    test::writeBytes(dir / "Pictures" / name, test::jpegBytes(test::gradient(300, 200)));
  auto library = std::move(*PhotoLibrary::open(dir / "Pictures", dir / "catalogue.sqlite"));
  const auto assets = library->fetchAssets(
      *library->fetchAssetCollections(CollectionType::SmartAlbum, CollectionSubtype::SmartAlbumUserLibrary)
           .firstObject(),
      std::nullopt);
  ASSERT_EQ(assets.count(), 5u);

  struct Case {
    const char* name;
    bool cancelAll;           // else the second and fourth queued requests alone
    int decodedBehind;        // of the four queued behind the held one
  };
  for (const Case& c : {Case{"each", false, 2}, Case{"all", true, 0}}) {
    SCOPED_TRACE(c.name);
    ::setenv("XDG_CACHE_HOME", (dir / "cache" / c.name).c_str(), 1);  // nothing cached
    ImageManager manager(*library);
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> heldDeliveries{0};
    // The held request: its picture is decoded, then its handler waits.
    manager.requestImage(assets.objectAtIndex(0), 100, 100, ContentMode::AspectFit,
                                          {DeliveryMode::HighQualityFormat, ResizeMode::Fast},
                                          [&, first = true](Image, bool) mutable {
                                            ++heldDeliveries;
                                            if (!first) return;
                                            first = false;
                                            entered.set_value();
                                            released.wait();
                                          });
    entered.get_future().wait();
    EXPECT_EQ(manager.decodeCount(), 1);
    std::mutex mutex;
    std::set<std::size_t> delivered;
    std::vector<int> queued;
    for (std::size_t i = 1; i < 5; ++i)
      queued.push_back(manager.requestImage(assets.objectAtIndex(i), 100, 100, ContentMode::AspectFit,
                                            {DeliveryMode::HighQualityFormat, ResizeMode::Fast},
                                            [&, i](Image image, bool) {
                                              EXPECT_FALSE(image.empty());
                                              const std::lock_guard lock(mutex);
                                              delivered.insert(i);
                                            }));
    if (c.cancelAll) {
      manager.cancelAllRequests();
    } else {
      manager.cancelImageRequest(queued[1]);
      manager.cancelImageRequest(queued[3]);
    }
    release.set_value();
    // A request made now runs after all the others: when it is delivered,
    // the queue behind the held one has been worked through.
    std::promise<void> last;
    manager.requestImage(assets.objectAtIndex(0), 100, 100, ContentMode::AspectFit,
                         {DeliveryMode::HighQualityFormat, ResizeMode::Fast}, [&](Image, bool) { last.set_value(); });
    last.get_future().wait();
    EXPECT_EQ(manager.decodeCount(), 1 + c.decodedBehind);  // the last one finds the held one's thumbnail
    const std::lock_guard lock(mutex);
    EXPECT_EQ(delivered, (c.cancelAll ? std::set<std::size_t>{} : std::set<std::size_t>{1, 3}));
    EXPECT_EQ(heldDeliveries.load(), 1);
  }
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace vortana::photos
