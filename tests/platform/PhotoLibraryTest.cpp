#include "platform/photos/PhotoLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <optional>
#include <cstdlib>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output/ImageEncoder.h"
#include "support/Fixtures.h"

namespace vortana::photos {
namespace {
namespace fs = std::filesystem;

// A library root with pictures at the root, in an album inside a folder of
// albums, and a screenshot.
class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir / "Pictures";
    fs::create_directories(root / "Trips" / "Rome");
    fs::create_directories(root / "Beach");
    fs::create_directories(root / ".hidden");
    test::writeBytes(root / "a.jpg", test::jpegBytes(test::gradient(40, 30)));
    const PropertyDictionary dated = {
        {"{Exif}", PropertyDictionary{{"DateTimeOriginal", "2020:05:01 12:00:00"}, {"OffsetTimeOriginal", "+00:00"}}}};
    test::writeBytes(root / "Trips" / "Rome" / "colosseum.jpg",
                     dataFromImage(test::gradient(80, 20), &dated, "public.jpeg")->bytes);
    test::writeBytes(root / "Screenshot 2026-12-01.png", test::pngBytes(test::gradient(10, 10)));
    test::writeBytes(root / ".hidden" / "secret.jpg", test::jpegBytes(test::gradient(8, 8)));
    test::writeBytes(root / "notes.txt", {'h', 'i'});
  }
  std::unique_ptr<PhotoLibrary> open() {
    auto library = PhotoLibrary::open(root, dir / "data" / "catalogue.sqlite");
    EXPECT_TRUE(library) << (library ? "" : library.error().message);
    return library ? std::move(*library) : nullptr;
  }
  const Collection smart(PhotoLibrary& library, CollectionSubtype subtype) {
    return *library.fetchAssetCollections(CollectionType::SmartAlbum, subtype).firstObject();
  }
  test::TempDir dir;
  fs::path root;
};

TEST_F(Library, ScansPicturesIntoSmartAlbumsAlbumsAndFolders) {
  auto library = open();
  ASSERT_TRUE(library);
  EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::Authorized);
  const auto all = library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumUserLibrary), MediaType::Image);
  ASSERT_EQ(all.count(), 3u);                                        // not the hidden one, not the text file
  EXPECT_EQ(all.objectAtIndex(0).file, "Trips/Rome/colosseum.jpg");  // oldest capture date first
  const Asset& panorama = all.objectAtIndex(0);
  EXPECT_EQ(panorama.pixelWidth, 80);
  EXPECT_EQ(panorama.mediaSubtypes & kMediaSubtypePanorama, kMediaSubtypePanorama);
  EXPECT_EQ(panorama.uniformTypeIdentifier, "public.jpeg");
  EXPECT_NE(panorama.localIdentifier.find("/L0/001"), std::string::npos);

  const auto screenshots = library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumScreenshots),
                                                std::nullopt);
  ASSERT_EQ(screenshots.count(), 1u);
  EXPECT_EQ(screenshots.objectAtIndex(0).uniformTypeIdentifier, "public.png");
  EXPECT_EQ(library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumRecentlyAdded), std::nullopt).count(),
            3u);
  EXPECT_EQ(library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumFavorites), std::nullopt).count(), 0u);
  EXPECT_TRUE(library->fetchAssetCollections(CollectionType::SmartAlbum, CollectionSubtype::SmartAlbumGeneric).empty());

  // Top level: albums and folders by title.
  const auto top = library->fetchTopLevelUserCollections(true);
  ASSERT_EQ(top.count(), 2u);
  EXPECT_EQ(top.objectAtIndex(0).localizedTitle, "Beach");
  EXPECT_EQ(top.objectAtIndex(0).type, CollectionType::Album);
  EXPECT_EQ(top.objectAtIndex(1).localizedTitle, "Trips");
  EXPECT_EQ(top.objectAtIndex(1).type, CollectionType::Folder);
  const auto rome = library->fetchAlbumsWithTitle("Rome");
  ASSERT_EQ(rome.count(), 1u);
  EXPECT_EQ(library->fetchAssets(*rome.firstObject(), MediaType::Image).count(), 1u);
  EXPECT_TRUE(library->fetchAlbumsWithTitle("rome").empty());
}

TEST_F(Library, IdentifiersSurviveRestartsRenamesAndMoves) {
  std::string id;
  {
    auto library = open();
    id = library->fetchAlbumsWithTitle("Rome").empty()
             ? ""
             : library->fetchAssets(*library->fetchAlbumsWithTitle("Rome").firstObject(), std::nullopt)
                   .objectAtIndex(0)
                   .localIdentifier;
  }
  ASSERT_FALSE(id.empty());
  fs::rename(root / "Trips" / "Rome" / "colosseum.jpg", root / "Beach" / "arena.jpg");
  fs::remove(root / "a.jpg");
  auto library = open();
  const auto moved = library->fetchAssets(std::vector<std::string>{id});
  ASSERT_EQ(moved.count(), 1u);
  EXPECT_EQ(moved.objectAtIndex(0).file, "Beach/arena.jpg");
  EXPECT_EQ(library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumUserLibrary), std::nullopt).count(), 2u);
}

TEST_F(Library, AnEditedPictureKeepsItsIdentifierAndItsCreationDate) {
  auto library = open();
  const auto all = [&] {
    return library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumUserLibrary), std::nullopt);
  };
  const auto find = [&](const std::string& file) {
    for (const Asset& a : all())
      if (a.file == file) return a;
    return Asset{};
  };
  const Asset before = find("a.jpg");  // no capture date: dated by its file
  ASSERT_FALSE(before.localIdentifier.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  test::writeBytes(root / "a.jpg", test::jpegBytes(test::gradient(64, 48)));
  ASSERT_TRUE(library->rescan().ok());
  const Asset after = find("a.jpg");
  EXPECT_EQ(after.localIdentifier, before.localIdentifier);
  EXPECT_EQ(after.pixelWidth, 64);
  EXPECT_EQ(after.creationDate, before.creationDate);  // an edit does not move it to the end
}

TEST_F(Library, TheChosenFolderBecomesTheDefaultRootUnlessTheEnvironmentSaysOtherwise) {
  const auto keep = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto config = keep("XDG_CONFIG_HOME");
  const auto library = keep("VORTANA_LIBRARY");
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::unsetenv("VORTANA_LIBRARY");
  ASSERT_TRUE(PhotoLibrary::setChosenRoot(dir / "Chosen").ok());
  EXPECT_EQ(PhotoLibrary::defaultRoot(), (dir / "Chosen").lexically_normal());
  ::setenv("VORTANA_LIBRARY", "/srv/photos", 1);
  EXPECT_EQ(PhotoLibrary::defaultRoot(), fs::path("/srv/photos"));
  config ? (void)::setenv("XDG_CONFIG_HOME", config->c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
  library ? (void)::setenv("VORTANA_LIBRARY", library->c_str(), 1) : (void)::unsetenv("VORTANA_LIBRARY");
}

TEST_F(Library, ChangesAreOneTransactionAndNeverOverwriteFiles) {
  auto library = open();
  test::writeBytes(dir / "incoming.jpg", test::jpegBytes(test::gradient(12, 12)));
  std::string first, second;
  ASSERT_TRUE(library->performChangesAndWait([&](ChangeRequests& changes) {
    first = changes.createAssetFromFile(dir / "incoming.jpg");
    second = changes.createAssetFromFile(dir / "incoming.jpg");
  }));
  const auto made = library->fetchAssets(std::vector<std::string>{first, second});
  ASSERT_EQ(made.count(), 2u);
  EXPECT_EQ(made.objectAtIndex(0).file, "incoming.jpg");
  EXPECT_EQ(made.objectAtIndex(1).file, "incoming 2.jpg");  // a new name, nothing replaced

  // A failing step undoes the whole change: no asset, no file left.
  const auto before = test::listFolder(root);
  const Status failed = library->performChangesAndWait([&](ChangeRequests& changes) {
    changes.createAssetFromFile(dir / "incoming.jpg");
    changes.addAssets("no-such-album", {first});
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(test::listFolder(root), before);
  EXPECT_EQ(library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumUserLibrary), std::nullopt).count(), 5u);
}

}  // namespace
}  // namespace vortana::photos

namespace vortana::photos {
namespace {

TEST_F(Library, ObserversSeeInsertionsRemovalsAndChangesFromAnySource) {
  auto library = open();
  const Collection all = smart(*library, CollectionSubtype::SmartAlbumUserLibrary);
  FetchResult<Asset> shown = library->fetchAssets(all, MediaType::Image);
  std::mutex lock;
  std::vector<ChangeDetails<Asset>> seen;
  library->registerChangeObserver([&](const LibraryChange& change) {
    const std::lock_guard guard(lock);
    seen.push_back(change.changeDetailsForFetchResult(shown));
  });

  // Our own change: an insertion at the end (the newest capture date).
  test::writeBytes(dir / "new.jpg", test::jpegBytes(test::gradient(9, 9)));
  ASSERT_TRUE(library->performChangesAndWait([&](ChangeRequests& c) { c.createAssetFromFile(dir / "new.jpg"); }));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].insertedIndexes, std::vector<std::size_t>{3});
  EXPECT_TRUE(seen[0].removedIndexes.empty());
  shown = seen[0].fetchResultAfterChanges;

  // Someone else's: a file copied in, a file removed, noticed by a rescan.
  test::writeBytes(root / "Beach" / "copied.jpg", test::jpegBytes(test::gradient(7, 7)));
  std::filesystem::remove(root / "a.jpg");
  ASSERT_TRUE(library->rescan());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].removedObjects.size(), 1u);
  EXPECT_EQ(seen[1].removedObjects[0].file, "a.jpg");
  ASSERT_EQ(seen[1].insertedObjects.size(), 1u);
  EXPECT_EQ(seen[1].insertedObjects[0].file, "Beach/copied.jpg");
  shown = seen[1].fetchResultAfterChanges;

  // A favourite: the same picture, changed.
  const std::string id = shown.objectAtIndex(0).localIdentifier;
  ASSERT_TRUE(library->performChangesAndWait([&](ChangeRequests& c) { c.setFavorite(id, true); }));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].changedIndexes, std::vector<std::size_t>{0});
  EXPECT_TRUE(seen[2].changedObjects[0].favorite);
}

}  // namespace
}  // namespace vortana::photos

namespace vortana::photos {
namespace {

TEST_F(Library, ADamagedCatalogueIsSetAsideAndRebuiltFromTheFiles) {
  std::string id;
  {
    auto library = open();
    ASSERT_FALSE(library->catalogueWasRebuilt());
  }
  // Overwrite the catalogue's header with garbage.
  const auto file = dir / "data" / "catalogue.sqlite";
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.write("this is not a database at all!!!", 32);
  }
  auto library = open();
  ASSERT_TRUE(library);
  EXPECT_TRUE(library->catalogueWasRebuilt());
  EXPECT_EQ(library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumUserLibrary), std::nullopt).count(), 3u);
  bool keptAside = false;
  for (const auto& name : test::listFolder(dir / "data"))
    keptAside = keptAside || name.find(".damaged-") != std::string::npos;
  EXPECT_TRUE(keptAside);
}

}  // namespace
}  // namespace vortana::photos

namespace vortana::photos {
namespace {

TEST_F(Library, FilesCopiedInOrRemovedByOtherProgramsReachObservers) {
  auto library = open();
  const FetchResult<Asset> shown = library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumUserLibrary),
                                                        MediaType::Image);
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<ChangeDetails<Asset>> seen;
  library->registerChangeObserver([&](const LibraryChange& change) {
    const std::lock_guard guard(lock);
    seen.push_back(change.changeDetailsForFetchResult(shown));
    arrived.notify_all();
  });
  library->startWatching();
  // As another program would: write under a temporary name, then rename.
  test::writeBytes(root / "Beach" / ".part", test::jpegBytes(test::gradient(5, 5)));
  std::filesystem::rename(root / "Beach" / ".part", root / "Beach" / "from-outside.jpg");
  std::unique_lock guard(lock);
  ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(10), [&] { return !seen.empty(); }));
  ASSERT_EQ(seen.back().insertedObjects.size(), 1u);
  EXPECT_EQ(seen.back().insertedObjects[0].file, "Beach/from-outside.jpg");
  guard.unlock();

  std::filesystem::remove(root / "a.jpg");
  guard.lock();
  ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen.back().removedObjects.size(), 1u);
}

}  // namespace
}  // namespace vortana::photos

namespace vortana::photos {
namespace {

// Folders whose names differ only in letter case, or hold characters that
// are wildcards elsewhere, are separate albums with their own pictures.
TEST_F(Library, AlbumsHoldExactlyTheirOwnFolder) {
  const std::vector<std::pair<std::string, int>> folders = {{"Vortana", 1}, {"vortana", 2}, {"VORTANA", 3},
                                                            {"50%", 1},     {"50_", 2},     {"a_b", 3},
                                                            {"a\\b", 1},    {"Été", 2},     {"été", 1}};
  for (const auto& [name, count] : folders) {
    fs::create_directories(root / name);
    for (int i = 0; i < count; ++i) {
      std::string file = "p";
      file += std::to_string(i);
      test::writeBytes(root / name / (file + ".jpg"), test::jpegBytes(test::gradient(6 + i, 6)));
    }
  }
  auto library = open();
  ASSERT_TRUE(library);
  for (const auto& [name, count] : folders) {
    const auto albums = library->fetchAlbumsWithTitle(name);
    ASSERT_EQ(albums.count(), 1u) << name;
    const auto assets = library->fetchAssets(*albums.firstObject(), MediaType::Image);
    EXPECT_EQ(assets.count(), static_cast<std::size_t>(count)) << name;
    for (const Asset& a : assets) EXPECT_EQ(fs::path(a.file).parent_path().string(), name) << a.file;
  }
}

}  // namespace
}  // namespace vortana::photos

namespace vortana::photos {
namespace {

// Odd entries anywhere under the root: the library opens and scans, lists
// each picture once, and takes no link out of the root.
TEST_F(Library, OddEntriesNeitherStopTheWalkNorLeadOutOfTheRoot) {
  test::writeBytes(root / "Beach" / "sand.jpg", test::jpegBytes(test::gradient(9, 9)));
  fs::create_directories(dir / "Elsewhere");
  test::writeBytes(dir / "Elsewhere" / "private.jpg", test::jpegBytes(test::gradient(9, 9)));
  const std::vector<std::pair<std::string, fs::path>> links = {
      {"Loop", root},                         // back to the root
      {"Trips/Rome/Up", root / "Trips"},      // to an ancestor
      {"Self", root / "Self"},                // a link to itself
      {"Elsewhere", dir / "Elsewhere"},       // out of the root
      {"Alias", root / "Beach"},              // a second way into a folder
      {"gone.jpg", root / "nowhere.jpg"},     // dangling
      {"looping.jpg", root / "looping.jpg"},  // a file link to itself
      {"Beach/Proc", "/proc/self/root"},      // the whole machine
      {"Shown", root / ".hidden"},            // inside the root, reached only this way: followed
  };
  for (const auto& [name, target] : links) fs::create_symlink(target, root / name);
  auto library = open();
  ASSERT_TRUE(library);
  ASSERT_TRUE(library->rescan()) << "a rescan over the same tree";
  std::set<std::string> files;
  for (const Asset& a : library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumUserLibrary), std::nullopt))
    files.insert(a.file);
  // "Alias" sorts before "Beach", yet the folder keeps its own name.
  EXPECT_EQ(files, (std::set<std::string>{"a.jpg", "Beach/sand.jpg", "Screenshot 2026-12-01.png", "Shown/secret.jpg",
                                          "Trips/Rome/colosseum.jpg"}));
  for (const char* title : {"Loop", "Up", "Self", "Elsewhere", "Proc", "Alias"})
    EXPECT_TRUE(library->fetchAlbumsWithTitle(title).empty()) << title;
  EXPECT_EQ(library->fetchAlbumsWithTitle("Beach").count(), 1u);
  EXPECT_EQ(library->fetchAlbumsWithTitle("Shown").count(), 1u);
}

}  // namespace
}  // namespace vortana::photos

namespace vortana::photos {
namespace {

std::set<std::string> identifiers(const FetchResult<Asset>& assets) {
  std::set<std::string> ids;
  for (const Asset& a : assets) ids.insert(a.localIdentifier);
  return ids;
}

// The root away (a disk unplugged, a share down, the folder moved away and
// back): unavailable, not empty. Nothing is forgotten, nothing is made in
// its place, and every picture comes back as itself.
TEST_F(Library, ARootThatIsAwayIsUnavailableAndNothingIsForgotten) {
  auto library = open();
  const auto all = [&] {
    return library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumUserLibrary), std::nullopt);
  };
  const std::set<std::string> before = identifiers(all());
  ASSERT_EQ(before.size(), 3u);
  const std::string favourite = *before.begin();
  ASSERT_TRUE(library->performChangesAndWait([&](ChangeRequests& c) { c.setFavorite(favourite, true); }));

  fs::rename(root, dir / "away");
  const Status rescanned = library->rescan();
  ASSERT_FALSE(rescanned);
  EXPECT_NE(rescanned.error().message.find("unavailable"), std::string::npos) << rescanned.error().message;
  EXPECT_EQ(library->access(), PhotoLibrary::Access::Unavailable);
  EXPECT_NE(library->authorizationStatus(), AuthorizationStatus::Authorized);
  EXPECT_NE(library->authorizationStatus(), AuthorizationStatus::NotDetermined);  // not a first run
  EXPECT_EQ(identifiers(all()), before);
  test::writeBytes(dir / "new.jpg", test::jpegBytes(test::gradient(9, 9)));
  EXPECT_FALSE(library->performChangesAndWait([&](ChangeRequests& c) { c.createAssetFromFile(dir / "new.jpg"); }));
  EXPECT_FALSE(fs::exists(root));  // nothing made in its place
  library.reset();
  library = open();  // opened while away, as at launch
  ASSERT_TRUE(library);
  EXPECT_EQ(library->access(), PhotoLibrary::Access::Unavailable);
  EXPECT_EQ(identifiers(all()), before);

  fs::rename(dir / "away", root);
  ASSERT_TRUE(library->rescan());
  EXPECT_EQ(library->access(), PhotoLibrary::Access::ReadWrite);
  EXPECT_EQ(identifiers(all()), before);
  EXPECT_TRUE(library->fetchAssets(std::vector<std::string>{favourite}).objectAtIndex(0).favorite);
}

// A picture whose file is gone is remembered (not listed) for a while, and a
// file that comes back with the same bytes gets its identity back, wherever
// it comes back to; after the grace period it is forgotten.
TEST_F(Library, GoneFilesAreRememberedForAWhileAndComeBackAsThemselves) {
  test::writeBytes(root / "twin1.jpg", test::jpegBytes(test::gradient(11, 11)));
  test::writeBytes(root / "twin2.jpg", test::jpegBytes(test::gradient(11, 11)));  // byte-identical
  auto library = open();
  const Collection everything = smart(*library, CollectionSubtype::SmartAlbumUserLibrary);
  const auto find = [&](const std::string& file) {
    for (const Asset& a : library->fetchAssets(everything, std::nullopt))
      if (a.file == file) return a;
    return Asset{};
  };
  const Asset original = find("a.jpg");
  ASSERT_FALSE(original.localIdentifier.empty());
  ASSERT_TRUE(
      library->performChangesAndWait([&](ChangeRequests& c) { c.setFavorite(original.localIdentifier, true); }));
  const auto byId = [&] { return library->fetchAssets(std::vector<std::string>{original.localIdentifier}); };

  struct Return {
    const char* how;
    fs::path back;  // where the file comes back to
  };
  const Return returns[] = {{"to where it was", root / "a.jpg"},
                            {"elsewhere in the library", root / "Beach" / "a.jpg"},
                            {"back where it first was", root / "a.jpg"}};
  fs::path current = root / "a.jpg";
  for (const Return& r : returns) {
    SCOPED_TRACE(r.how);
    fs::rename(current, dir / "outside.jpg");
    ASSERT_TRUE(library->rescan());
    EXPECT_TRUE(byId().empty());  // gone: not listed anywhere
    EXPECT_EQ(library->fetchAssets(everything, std::nullopt).count(), 4u);
    fs::rename(dir / "outside.jpg", r.back);
    ASSERT_TRUE(library->rescan());
    ASSERT_EQ(byId().count(), 1u);
    const Asset back = byId().objectAtIndex(0);
    EXPECT_EQ(back.file, r.back.lexically_relative(root).string());
    EXPECT_TRUE(back.favorite);
    EXPECT_EQ(back.dateAdded, original.dateAdded);
    current = r.back;
  }

  // An add takes no name a gone picture still holds.
  fs::rename(current, dir / "outside.jpg");
  ASSERT_TRUE(library->rescan());
  fs::create_directories(dir / "other");
  test::writeBytes(dir / "other" / "a.jpg", test::jpegBytes(test::gradient(13, 13)));
  std::string added;
  ASSERT_TRUE(library->performChangesAndWait(
      [&](ChangeRequests& c) { added = c.createAssetFromFile(dir / "other" / "a.jpg"); }));
  ASSERT_EQ(library->fetchAssets(std::vector<std::string>{added}).count(), 1u);
  EXPECT_EQ(library->fetchAssets(std::vector<std::string>{added}).objectAtIndex(0).file, "a 2.jpg");
  fs::remove(root / "twin1.jpg");
  fs::remove(root / "twin2.jpg");
  ASSERT_TRUE(library->rescan());
  // Both byte-identical files are gone, not one of them.
  EXPECT_TRUE(find("twin1.jpg").localIdentifier.empty());
  EXPECT_TRUE(find("twin2.jpg").localIdentifier.empty());
  EXPECT_EQ(library->fetchAssets(std::vector<std::string>{added}).count(), 1u);

  // Past the grace period the gone picture is forgotten: back now, it is new.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "data" / "catalogue.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE assets SET gone = gone - 31 * 24 * 3600 WHERE gone IS NOT NULL", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_TRUE(library->rescan());
  fs::rename(dir / "outside.jpg", root / "a.jpg");
  ASSERT_TRUE(library->rescan());
  EXPECT_TRUE(byId().empty());
  const Asset renewed = find("a.jpg");
  EXPECT_FALSE(renewed.localIdentifier.empty());
  EXPECT_FALSE(renewed.favorite);
}

// Every way a change can fail after it has made or moved files leaves the
// folder as it was.
TEST_F(Library, AFailedChangeUndoesAllItsFileWork) {
  test::writeBytes(dir / "incoming.jpg", test::jpegBytes(test::gradient(12, 12)));
  auto library = open();
  const std::string loose = [&] {
    for (const Asset& a : library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumUserLibrary), std::nullopt))
      if (a.file == "a.jpg") return a.localIdentifier;
    return std::string();
  }();
  ASSERT_FALSE(loose.empty());
  const auto tree = [&] {
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root))
      entries.insert(e.path().lexically_relative(root).string());
    return entries;
  };
  const auto before = tree();
  struct Case {
    const char* name;
    std::function<void(ChangeRequests&)> block;
  };
  const Case cases[] = {
      {"a new album, then an asset that does not exist",
       [](ChangeRequests& c) { c.addAssets(c.createAlbum("New"), {"no-such-asset"}); }},
      {"a new picture filed into a new album, then a bad favourite",
       [&](ChangeRequests& c) {
         c.addAssets(c.createAlbum("New"), {c.createAssetFromFile(dir / "incoming.jpg")});
         c.setFavorite("no-such-asset", true);
       }},
      {"a loose picture moved into a new album, then a bad date",
       [&](ChangeRequests& c) {
         c.addAssets(c.createAlbum("New"), {loose});
         c.setCreationDate("no-such-asset", std::chrono::system_clock::now());
       }},
      {"a picture that cannot be read", [&](ChangeRequests& c) { c.createAssetFromFile(dir / "missing.jpg"); }},
  };
  for (const Case& failing : cases) {
    SCOPED_TRACE(failing.name);
    EXPECT_FALSE(library->performChangesAndWait(failing.block));
    EXPECT_EQ(tree(), before);
    EXPECT_TRUE(library->fetchAlbumsWithTitle("New").empty());
    EXPECT_EQ(library->fetchAssets(std::vector<std::string>{loose}).objectAtIndex(0).file, "a.jpg");
  }
}

TEST_F(Library, EachDamagedCatalogueIsKeptAsideUnderANameOfItsOwn) {
  const auto file = dir / "data" / "catalogue.sqlite";
  for (int damage = 0; damage < 3; ++damage) {  // within one second, likely
    { auto library = open(); }
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.write("this is not a database at all!!!", 32);
  }
  auto library = open();
  ASSERT_TRUE(library);
  EXPECT_TRUE(library->catalogueWasRebuilt());
  int copies = 0;
  for (const auto& name : test::listFolder(dir / "data"))
    if (name.find(".damaged-") != std::string::npos && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos)
      ++copies;
  EXPECT_EQ(copies, 3);
}

}  // namespace
}  // namespace vortana::photos

namespace vortana::photos {
namespace {

// The hidden temporaries of adds: those of an add still running (another
// live process, or this one holding the file's lock) stay; those of adds
// that ended unfinished go.
TEST_F(Library, OnlyTheTemporariesOfEndedAddsAreRemoved) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const auto temporary = [&](long pid, const char* tag) {
    return root / (".shot." + std::to_string(pid) + "-" + tag + ".incoming.jpg");
  };
  const fs::path running = temporary(static_cast<long>(::getppid()), "running");
  const fs::path mineLocked = temporary(static_cast<long>(::getpid()), "locked");
  const fs::path mineLeft = temporary(static_cast<long>(::getpid()), "left");
  const fs::path gone = temporary(static_cast<long>(ended), "gone");
  for (const fs::path& file : {running, mineLocked, mineLeft, gone}) test::writeBytes(file, {1, 2, 3});
  const int held = ::open(mineLocked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto library = open();
  ::close(held);
  ASSERT_TRUE(library);
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(mineLocked));
  EXPECT_FALSE(fs::exists(mineLeft));
  EXPECT_FALSE(fs::exists(gone));
}

}  // namespace
}  // namespace vortana::photos

namespace vortana::photos {
namespace {

// A library folder that is a mount point: with its disk away it is an empty
// folder on another device, which is "unavailable", not "every picture
// deleted"; an emptied folder on its own device is what it looks like.
TEST_F(Library, AnEmptyMountPointIsUnavailableButAnEmptiedFolderIsEmpty) {
  auto library = open();
  const auto count = [&] {
    return library->fetchAssets(smart(*library, CollectionSubtype::SmartAlbumUserLibrary), std::nullopt).count();
  };
  ASSERT_EQ(count(), 3u);
  const auto recordDevice = [&](const char* value) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "data" / "catalogue.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, (std::string("UPDATE library SET value = ") + value + " WHERE key = 'device'").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
  };
  fs::rename(root, dir / "disk");
  fs::create_directories(root);  // the bare mount point
  recordDevice("-12345");        // the library was last seen on another device
  EXPECT_EQ(library->access(), PhotoLibrary::Access::Unavailable);
  EXPECT_FALSE(library->rescan());
  EXPECT_EQ(count(), 3u);

  // Mounted again: everything is there, and the device is remembered.
  fs::remove(root);
  fs::rename(dir / "disk", root);
  ASSERT_TRUE(library->rescan());
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(library->access(), PhotoLibrary::Access::ReadWrite);

  // Emptied on its own device: the pictures are gone.
  for (const auto& entry : test::listFolder(root)) fs::remove_all(root / entry);
  ASSERT_TRUE(library->rescan());
  EXPECT_EQ(count(), 0u);
}

}  // namespace
}  // namespace vortana::photos

namespace vortana::photos {
namespace {

// While another process holds the catalogue's write lock, a change waits
// for it, and fetches (the interface's) are not held up behind the change.
TEST_F(Library, FetchesGoOnWhileAChangeWaitsForAnotherWriter) {
  auto library = open();
  const Collection everything = smart(*library, CollectionSubtype::SmartAlbumUserLibrary);
  const std::string id = library->fetchAssets(everything, std::nullopt).objectAtIndex(0).localIdentifier;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "data" / "catalogue.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::promise<bool> outcome;
  auto finished = outcome.get_future();
  library->performChanges([&](ChangeRequests& c) { c.setFavorite(id, true); },
                          [&](bool ok, std::optional<Error>) { outcome.set_value(ok); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the change reach the lock
  EXPECT_EQ(library->fetchAssets(everything, std::nullopt).count(), 3u);
  EXPECT_EQ(library->fetchAlbumsWithTitle("Rome").count(), 1u);
  EXPECT_EQ(finished.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the change did not wait";
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(finished.get());
  EXPECT_TRUE(library->fetchAssets(std::vector<std::string>{id}).objectAtIndex(0).favorite);
}

}  // namespace
}  // namespace vortana::photos

namespace vortana::photos {
namespace {

// Folders of albums open one level at a time: Trips holds the album Rome,
// the folder Alps (two albums deeper down) and a folder whose only album is
// empty; a folder named like Trips' prefix stays apart.
TEST_F(Library, AFolderListsItsOwnAlbumsAndFoldersOneLevelDown) {
  for (const char* folder : {"Trips/Alps/2019", "Trips/Alps/2021", "Trips/Empty/Inner", "Trips_/Other", "Tripsx"})
    fs::create_directories(root / folder);
  test::writeBytes(root / "Trips/Alps/2019/a.jpg", test::jpegBytes(test::gradient(12, 8)));
  test::writeBytes(root / "Trips/Alps/2019/b.jpg", test::jpegBytes(test::gradient(8, 12)));
  test::writeBytes(root / "Trips/Alps/2021/c.jpg", test::jpegBytes(test::gradient(10, 10)));
  test::writeBytes(root / "Trips_/Other/d.jpg", test::jpegBytes(test::gradient(10, 10)));
  auto library = open();
  ASSERT_TRUE(library);
  const auto titlesIn = [&](const FetchResult<Collection>& result) {
    std::vector<std::string> titles;
    for (const Collection& c : result) titles.push_back(c.localizedTitle + (c.type == CollectionType::Folder ? "/" : ""));
    return titles;
  };
  const auto find = [&](const FetchResult<Collection>& result, const std::string& title) {
    for (const Collection& c : result)
      if (c.localizedTitle == title) return c;
    ADD_FAILURE() << "no " << title;
    return Collection{};
  };
  const Collection trips = find(library->fetchTopLevelUserCollections(true), "Trips");
  ASSERT_EQ(trips.type, CollectionType::Folder);
  const auto inTrips = library->fetchCollectionsInFolder(trips, true);
  EXPECT_EQ(titlesIn(inTrips), (std::vector<std::string>{"Alps/", "Empty/", "Rome"}));

  // Two deep: the albums inside Alps, each with its own pictures.
  const Collection alps = find(inTrips, "Alps");
  const auto inAlps = library->fetchCollectionsInFolder(alps, true);
  EXPECT_EQ(titlesIn(inAlps), (std::vector<std::string>{"2019", "2021"}));
  EXPECT_EQ(library->fetchAssets(find(inAlps, "2019"), MediaType::Image).count(), 2u);
  EXPECT_EQ(library->fetchAssets(find(inAlps, "2021"), MediaType::Image).count(), 1u);

  // A folder whose one album is empty lists that album; an album, a smart
  // album and a folder by another name (one that starts alike) list nothing.
  const Collection empty = find(inTrips, "Empty");
  const auto inEmpty = library->fetchCollectionsInFolder(empty, true);
  EXPECT_EQ(titlesIn(inEmpty), (std::vector<std::string>{"Inner"}));
  EXPECT_EQ(library->fetchAssets(*inEmpty.firstObject(), MediaType::Image).count(), 0u);
  EXPECT_TRUE(library->fetchCollectionsInFolder(find(inTrips, "Rome"), true).empty());
  EXPECT_TRUE(library->fetchCollectionsInFolder(smart(*library, CollectionSubtype::SmartAlbumUserLibrary), true).empty());
  EXPECT_EQ(titlesIn(library->fetchCollectionsInFolder(find(library->fetchTopLevelUserCollections(true), "Trips_"), true)),
            (std::vector<std::string>{"Other"}));

  // An album removed meanwhile leaves the folder's fetch when it runs again;
  // with its last album gone the folder is an album itself and lists nothing.
  fs::remove_all(root / "Trips/Alps/2021");
  ASSERT_TRUE(library->rescan());
  EXPECT_EQ(titlesIn(inAlps.refetch()), (std::vector<std::string>{"2019"}));
  EXPECT_EQ(titlesIn(inTrips.refetch()), (std::vector<std::string>{"Alps/", "Empty/", "Rome"}));
  fs::remove_all(root / "Trips/Alps/2019");
  ASSERT_TRUE(library->rescan());
  EXPECT_TRUE(inAlps.refetch().empty());
  EXPECT_EQ(titlesIn(inTrips.refetch()), (std::vector<std::string>{"Alps", "Empty/", "Rome"}));
  fs::remove_all(root / "Trips");
  ASSERT_TRUE(library->rescan());
  EXPECT_TRUE(inTrips.refetch().empty());
}

}  // namespace
}  // namespace vortana::photos
