/*
 * Exercises the library writer against a real PhotoLibrary opened on a temporary Pictures folder
 * with its catalogue beside it. The tests cover saving pictures and videos, filing them into
 * albums by title, choosing file names, updating locations and reading metadata back. The writer
 * reports through completion callbacks, so each test sets a std::promise inside the callback and
 * blocks on its future before checking the library. The fixture's save helper chains the two steps
 * in order: it creates the asset from a file, files it into an album, then fetches the asset
 * again.
 */
#include "output/LibraryWriter.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/foundation/AtomicFile.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {
namespace fs = std::filesystem;
using photos::PhotoLibrary;

class Writer : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "Pictures");
    // The catalogue file sits in dir, outside the scanned Pictures folder, so it is never picked
    // up as content.
    library = std::move(*PhotoLibrary::open(dir / "Pictures", dir / "catalogue.sqlite"));
    // The source file lies outside Pictures, so it is something to import and not an asset the
    // library already lists.
    test::writeBytes(dir / "look.jpg", test::jpegBytes(test::gradient(30, 20)));
  }
  // The save flow: create the asset from the file, then file it into the album.
  std::optional<photos::Asset> save(const std::string& album) {
    std::promise<std::optional<photos::Asset>> created;
    saveImageToCameraRollwithMetaData(*library, dir / "look.jpg", std::nullopt,
                                      [&](std::optional<photos::Asset> asset, bool ok, std::optional<Error> error) {
                                        EXPECT_TRUE(ok) << (error ? error->message : "");
                                        created.set_value(asset);
                                      });
    // If creation failed, the empty optional is returned at once, skipping the album step, which
    // needs an asset.
    auto asset = created.get_future().get();
    if (!asset) return asset;
    std::promise<bool> filed;
    saveToAlbum(*library, *asset, album, [&](bool ok, std::optional<Error> error) {
      EXPECT_TRUE(ok) << (error ? error->message : "");
      filed.set_value(ok);
    });
    EXPECT_TRUE(filed.get_future().get());
    // Fetching again by identifier returns the asset as it is after filing, with its path inside
    // the album folder, such as Vortana/look.jpg.
    return getAssetFromlocalIdentifier(*library, asset->localIdentifier);
  }
  test::TempDir dir;
  // Set in SetUp from the result of PhotoLibrary::open.
  std::unique_ptr<PhotoLibrary> library;
};

TEST_F(Writer, SavingTwiceMakesTheAlbumOnceWithTwoPicturesInItsFolder) {
  const auto a = save("Vortana");
  // The second save of the same source finds the album made by the first, and its clashing file
  // name gets " 2" before the extension.
  const auto b = save("Vortana");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(library->fetchAlbumsWithTitle("Vortana").count(), 1u);
  const auto album = *albumWithTitle(*library, "Vortana");
  EXPECT_EQ(library->fetchAssets(album, photos::MediaType::Image).count(), 2u);
  EXPECT_EQ(test::listFolder(dir / "Pictures" / "Vortana"), (std::vector<std::string>{"look 2.jpg", "look.jpg"}));
  EXPECT_EQ(a->file, "Vortana/look.jpg");
  // The saved bytes are the file's own.
  EXPECT_EQ(*readFile(dir / "Pictures" / "Vortana" / "look.jpg"), *readFile(dir / "look.jpg"));
}

TEST_F(Writer, ANameAskedForNamesTheFileAndIsMadeUniqueOnlyAPlainNameIsTaken) {
  // Makes one asset, from either an encoded Image or the source file, under a requested name. It
  // returns the asset's file path, or "(none)" when nothing was made. No album step follows, so
  // the files land at the library root.
  const auto create = [&](const std::string& name, bool fromImage) {
    std::promise<std::optional<photos::Asset>> created;
    const ImageSaveCompletion done = [&](std::optional<photos::Asset> asset, bool, std::optional<Error>) {
      created.set_value(asset);
    };
    if (fromImage) {
      saveImageToCameraRoll(*library, test::gradient(30, 20), std::nullopt, done, name);
    } else {
      saveImageToCameraRollwithMetaData(*library, dir / "look.jpg", std::nullopt, done, name);
    }
    const auto asset = created.get_future().get();
    return asset ? asset->file : std::string("(none)");
  };
  EXPECT_EQ(create("IMG_1234 warm", false), "IMG_1234 warm.jpg");
  // Both save paths draw on the same folder, so the three requests for one name give the plain
  // name, then " 2", then " 3", whichever path made the file.
  EXPECT_EQ(create("IMG_1234 warm", true), "IMG_1234 warm 2.jpg");
  EXPECT_EQ(create("IMG_1234 warm", false), "IMG_1234 warm 3.jpg");
  // Names that would leave the folder or hide the file fall back to the default.
  EXPECT_EQ(create("../outside", false), "look.jpg");
  // From an Image there is no source name, so the fallback is Vortana. The empty name on the next
  // line then gets Vortana 2.
  EXPECT_EQ(create(".hidden", true), "Vortana.jpg");
  EXPECT_EQ(create("", true), "Vortana 2.jpg");
  // Pictures/../outside would resolve to this path, so nothing may appear here.
  EXPECT_FALSE(fs::exists(dir / "outside.jpg"));
}

TEST_F(Writer, TitlesMatchExactlyAndTheFirstOfTwoAlbumsWins) {
  // Three folders are made by hand: one whose name differs only in case, and two exact matches
  // nested under different parents. The rescan picks them up as albums.
  fs::create_directories(dir / "Pictures" / "vortana");
  fs::create_directories(dir / "Pictures" / "Film" / "Vortana");
  fs::create_directories(dir / "Pictures" / "Trips" / "Vortana");
  ASSERT_TRUE(library->rescan());
  const auto albums = library->fetchAlbumsWithTitle("Vortana");
  ASSERT_EQ(albums.count(), 2u);                            // "vortana" does not match; the two exact ones do
  EXPECT_EQ(albums.firstObject()->folder, "Film/Vortana");  // first in fetch order
  // save must add to the first exact match instead of creating Pictures/Vortana.
  const auto saved = save("Vortana");
  ASSERT_TRUE(saved);
  // Filed into the album found first; no new album made.
  EXPECT_EQ(library->fetchAlbumsWithTitle("Vortana").count(), 2u);
  EXPECT_EQ(library->fetchAssets(*albums.firstObject(), std::nullopt).count(), 1u);
  EXPECT_EQ(library->fetchAssets(albums.objectAtIndex(1), std::nullopt).count(), 0u);
  EXPECT_FALSE(fs::exists(dir / "Pictures" / "Vortana"));
  // An absent identifier yields no asset.
  EXPECT_FALSE(getAssetFromlocalIdentifier(*library, std::nullopt));
}

TEST_F(Writer, ImagesLocationsAndMetadata) {
  std::promise<std::optional<photos::Asset>> created;
  // test::solid makes a 16 by 8 picture of one colour, so the saved asset must report a pixel
  // width of 16.
  saveImageToCameraRoll(*library, test::solid(16, 8, 10, 20, 30), photos::Location{1, 2},
                        [&](std::optional<photos::Asset> asset, bool ok, std::optional<Error>) {
                          EXPECT_TRUE(ok);
                          created.set_value(asset);
                        });
  const auto asset = created.get_future().get();
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->pixelWidth, 16);
  EXPECT_FALSE(asset->location);  // the location argument is not used
  std::promise<bool> updated;
  // Sets coordinates on an existing asset. Fetching again by identifier confirms the catalogue
  // stored them, and the comparison allows a tiny tolerance because they are doubles.
  updateLocation(*library, *asset, photos::Location{48.85, 2.35}, std::nullopt,
                 [&](bool ok) { updated.set_value(ok); });
  EXPECT_TRUE(updated.get_future().get());
  EXPECT_NEAR(getAssetFromlocalIdentifier(*library, asset->localIdentifier)->location->latitude, 48.85, 1e-9);
  std::promise<PropertyDictionary> metadata;
  requestMetadata(*library, *asset, [&](PropertyDictionary p) { metadata.set_value(std::move(p)); });
  EXPECT_EQ(findProperty(metadata.get_future().get(), "Orientation"), nullptr);  // a plain JPEG

  // A picture that cannot be encoded fails with the encoder's reason.
  std::promise<std::optional<Error>> failed;
  saveImageToCameraRoll(*library, Image(), std::nullopt,
                        [&](std::optional<photos::Asset> none, bool ok, std::optional<Error> error) {
                          EXPECT_FALSE(ok || none);
                          failed.set_value(error);
                        });
  const auto error = failed.get_future().get();
  ASSERT_TRUE(error);
  // The writer puts its own prefix before the encoder's message, so the whole text is checked.
  EXPECT_EQ(error->message, "cannot encode the picture: cannot encode an empty picture");
}

}  // namespace
}  // namespace vortana

namespace vortana {
namespace {

TEST_F(Writer, VideosAreKeptWithTheirLocationButNeverListedAsPictures) {
  // The clip is 4,096 filler bytes, so the save has to succeed without making sense of any video
  // content.
  test::writeBytes(dir / "clip.mov", std::vector<std::uint8_t>(4096, 7));
  std::promise<std::optional<photos::Asset>> created;
  saveVideoAtURL(*library, dir / "clip.mov", photos::Location{10, 20},
                 [&](std::optional<photos::Asset> asset, bool ok, std::optional<Error> error) {
                   EXPECT_TRUE(ok) << (error ? error->message : "");
                   created.set_value(asset);
                 });
  const auto video = created.get_future().get();
  ASSERT_TRUE(video);
  EXPECT_EQ(video->mediaType, photos::MediaType::Video);
  EXPECT_EQ(video->uniformTypeIdentifier, "com.apple.quicktime-movie");
  ASSERT_TRUE(video->location);
  EXPECT_EQ(video->location->longitude, 20);
  // The user-library smart album is the collection of every asset. Counting it with and without a
  // media-type filter separates images from other assets.
  const auto all = *library
                        ->fetchAssetCollections(photos::CollectionType::SmartAlbum,
                                                photos::CollectionSubtype::SmartAlbumUserLibrary)
                        .firstObject();
  EXPECT_EQ(library->fetchAssets(all, photos::MediaType::Image).count(), 0u);
  EXPECT_EQ(library->fetchAssets(all, std::nullopt).count(), 1u);
  ASSERT_TRUE(library->rescan());  // a rescan keeps it
  EXPECT_EQ(library->fetchAssets(all, std::nullopt).count(), 1u);
  std::promise<PropertyDictionary> metadata;
  requestVideoMetadata(*library, *video, [&](PropertyDictionary p) { metadata.set_value(std::move(p)); });
  // The filler clip carries no metadata, so the dictionary must be empty.
  EXPECT_TRUE(metadata.get_future().get().empty());
}

}  // namespace
}  // namespace vortana
