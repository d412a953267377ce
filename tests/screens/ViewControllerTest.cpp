#include "ui/main/ViewController.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <filesystem>
#include <fstream>
#include <future>

#include "engine/DateStamp.h"
#include "platform/foundation/WorkRunner.h"
#include "ui/main/PhotoGridModel.h"
#include "ui/platform/ImageStore.h"
#include "screens/ScreenTestSupport.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

namespace fs = std::filesystem;

// The main screen over a real library in a folder: three pictures at the
// root, two in "Trip", one PNG; a clock the test advances.
class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "Trip");
    test::writeBytes(root / "a.jpg", test::jpegWithOrientation(test::gradient(64, 48), 6));
    test::writeBytes(root / "b.jpg", test::jpegBytes(test::gradient(48, 64)));
    test::writeBytes(root / "c.png", test::pngBytes(test::gradient(40, 40)));
    test::writeBytes(root / "Trip" / "t1.jpg", test::jpegBytes(test::gradient(30, 20)));
    test::writeBytes(root / "Trip" / "t2.jpg", test::jpegBytes(test::gradient(20, 30)));
    open();
  }

  // The catalogue forgotten too: a first run, not a library that is away.
  void forgetLibrary() {
    fs::remove_all(root);
    for (const char* suffix : {"", "-wal", "-shm"})
      fs::remove(temp.path() / (std::string("catalogue.sqlite") + suffix));
  }

  void open() {
    screen.reset();
    library.reset();
    auto opened = photos::PhotoLibrary::open(root, temp / "catalogue.sqlite");
    ASSERT_TRUE(opened.ok());
    library = std::move(*opened);
  }

  std::unique_ptr<ViewController> make() {
    MainScreenServices services;
    services.animator = &clock;
    services.worker = &worker;
    services.library = library.get();
    services.device = defaultDeviceProfile();
    services.defaults = &defaults;
    services.temporaryDirectory = temp.path();
    services.cameraAvailable = [this] { return camera; };
    auto made = std::make_unique<ViewController>(std::move(services));
    made->awakeFromNib();
    made->viewDidLoad();
    clock.runDue();
    return made;
  }

  int rowOf(const ViewController& s, const std::string& title) const {
    const auto& rows = const_cast<ViewController&>(s).albums()->rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].collection.localizedTitle == title) return static_cast<int>(i);
    return -1;
  }

  test::TempDir temp;
  fs::path root = temp / "Pictures";
  ManualClock clock;
  InlineWorkRunner worker{clock};
  std::unique_ptr<photos::PhotoLibrary> library;
  std::unique_ptr<ViewController> screen;
  UserDefaults defaults{temp / "defaults"};
  bool camera = true;
};

TEST_F(MainScreen, AuthorizedScanShowsTheLibraryAndTheAlbumList) {
  screen = make();
  EXPECT_TRUE(screen->PhotoAuthorized);
  EXPECT_EQ(screen->grid()->rowCount(), 5);
  const auto& rows = screen->albums()->rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].collection.subtype, photos::CollectionSubtype::SmartAlbumUserLibrary);
  EXPECT_TRUE(rows[0].highlighted);
  EXPECT_EQ(rows[0].count, "5");
  const int trip = rowOf(*screen, "Trip");
  ASSERT_GE(trip, 0);
  EXPECT_EQ(rows[static_cast<std::size_t>(trip)].section, 1);
  EXPECT_EQ(rows[static_cast<std::size_t>(trip)].count, "2");
  EXPECT_EQ(screen->footerText(), QString::fromStdString(rows[0].collection.localizedTitle));
  EXPECT_DOUBLE_EQ(screen->cellItemSize(), 103);  // the 414-point phone
}

TEST_F(MainScreen, FirstRunPromptMakesTheFolderAndOpensAtTheLastPicture) {
  screen.reset();
  library.reset();
  forgetLibrary();
  open();
  screen = make();
  ASSERT_TRUE(screen->alert()->visible());
  EXPECT_EQ(screen->alert()->title(), "Allow Vortana to use your Pictures folder?");
  EXPECT_EQ(screen->alert()->message(), QString::fromStdString(root.string()));
  screen->alert()->press(0);  // don't allow: nothing
  EXPECT_FALSE(screen->PhotoAuthorized);
  EXPECT_FALSE(fs::exists(root));

  screen = make();
  EXPECT_EQ(screen->alert()->actions(),
            QStringList({"Don't Allow", QString::fromUtf8("Choose Another Folder\u2026"), "Allow"}));
  int scrolledTo = -2;
  QObject::connect(screen.get(), &ViewController::scrollGridTo, [&](int item, bool, bool) { scrolledTo = item; });
  screen->alert()->press(2);  // allow
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_TRUE(screen->PhotoAuthorized);
  EXPECT_TRUE(screen->firstVor);
  clock.runDue();
  EXPECT_EQ(screen->grid()->rowCount(), 0);  // a new folder: nothing yet
  EXPECT_EQ(scrolledTo, -2);                 // and nothing to scroll to
}

TEST_F(MainScreen, ALibraryThatIsAwaySaysSoAndIsNeitherMadeAgainNorEmptied) {
  screen.reset();
  library.reset();
  const fs::path away = temp / "away";
  fs::rename(root, away);  // a disk unplugged, a folder moved away
  open();
  screen = make();
  ASSERT_TRUE(screen->alert()->visible());
  EXPECT_EQ(screen->alert()->title(), "Library Unavailable");
  EXPECT_NE(screen->alert()->message().indexOf(QString::fromStdString(root.string())), -1);
  EXPECT_FALSE(screen->PhotoAuthorized);
  bool chooser = false;
  QObject::connect(screen.get(), &ViewController::chooseLibraryFolder, [&] { chooser = true; });
  screen->alert()->press(1);  // choose another folder
  EXPECT_TRUE(chooser);
  EXPECT_FALSE(fs::exists(root));  // no empty library made in its place

  // Back: every picture, as before.
  screen.reset();
  fs::rename(away, root);
  EXPECT_TRUE(library->rescan().ok());
  screen = make();
  EXPECT_TRUE(screen->PhotoAuthorized);
  EXPECT_EQ(screen->grid()->rowCount(), 5);
}

TEST_F(MainScreen, AnotherFolderCanBeChosenAndTheScreenStartsOverOnIt) {
  screen.reset();
  library.reset();
  forgetLibrary();
  open();
  screen = make();
  bool chooser = false;
  QObject::connect(screen.get(), &ViewController::chooseLibraryFolder, [&] { chooser = true; });
  screen->alert()->press(1);  // choose another folder
  EXPECT_TRUE(chooser);

  const fs::path other = temp / "Elsewhere";
  fs::create_directories(other);
  test::writeBytes(other / "x.jpg", test::jpegBytes(test::gradient(20, 20)));
  auto opened = photos::PhotoLibrary::open(other, temp / "other.sqlite");
  ASSERT_TRUE(opened.ok());
  auto elsewhere = std::move(*opened);
  screen->setLibrary(elsewhere.get());
  clock.runDue();
  EXPECT_TRUE(screen->PhotoAuthorized);
  EXPECT_EQ(screen->grid()->rowCount(), 1);
  screen.reset();  // before the library it watches
}

TEST_F(MainScreen, PickingAnAlbumEmptiesTheGridThenReturnsAndJumpsToTheEnd) {
  screen = make();
  screen->changeAlbum();
  EXPECT_TRUE(screen->albumsVisible());
  int scrolledTo = -1;
  QObject::connect(screen.get(), &ViewController::scrollGridTo, [&](int item, bool, bool) { scrolledTo = item; });
  screen->didSelectAlbumRow(rowOf(*screen, "Trip"));
  EXPECT_EQ(screen->grid()->rowCount(), 0);  // at once
  EXPECT_TRUE(screen->albumsVisible());
  clock.advance(0.19);
  EXPECT_TRUE(screen->albumsVisible());
  clock.advance(0.02);
  EXPECT_FALSE(screen->albumsVisible());
  EXPECT_EQ(screen->grid()->rowCount(), 2);
  EXPECT_EQ(scrolledTo, -1);
  clock.advance(0.4);
  EXPECT_EQ(scrolledTo, 1);  // its last picture
  EXPECT_FALSE(screen->tableSel);
  EXPECT_EQ(screen->footerText(), "Trip");
  const auto& rows = screen->albums()->rows();
  EXPECT_FALSE(rows[0].highlighted);
  EXPECT_TRUE(rows[static_cast<std::size_t>(rowOf(*screen, "Trip"))].highlighted);

  // Opening and closing the list without a pick: no reload, no jump.
  scrolledTo = -1;
  screen->changeAlbum();
  screen->changeAlbum();
  clock.advance(0.5);
  EXPECT_EQ(scrolledTo, -1);
  EXPECT_EQ(screen->grid()->rowCount(), 2);
}

// Folders of albums open in the list, one level at a time, with a row back
// up; the list follows albums and folders removed meanwhile.
TEST_F(MainScreen, AFolderOpensInTheListAndItsAlbumsCanBePicked) {
  for (const char* folder : {"Trips/Alps/2019", "Trips/Alps/2021", "Trips/Rome", "Trips/Empty/Inner"})
    fs::create_directories(root / folder);
  test::writeBytes(root / "Trips/Alps/2019/x.jpg", test::jpegBytes(test::gradient(20, 14)));
  test::writeBytes(root / "Trips/Alps/2021/y.jpg", test::jpegBytes(test::gradient(14, 20)));
  test::writeBytes(root / "Trips/Rome/r.jpg", test::jpegBytes(test::gradient(16, 16)));
  test::writeBytes(root / "Trips/loose.jpg", test::jpegBytes(test::gradient(18, 12)));  // beside the albums
  ASSERT_TRUE(library->rescan().ok());
  screen = make();
  const auto listed = [&] {
    std::vector<std::string> titles;
    for (const auto& r : screen->albums()->rows())
      titles.push_back((r.back ? "< " : "") + r.collection.localizedTitle + " " + r.count.toStdString() +
                       (r.highlighted ? " *" : ""));
    return titles;
  };
  const auto pick = [&](const std::string& title) {
    const int row = rowOf(*screen, title);
    ASSERT_GE(row, 0) << title;
    screen->didSelectAlbumRow(row);
  };
  screen->changeAlbum();
  ASSERT_EQ(screen->grid()->rowCount(), 9);
  EXPECT_EQ(screen->albums()->rows()[static_cast<std::size_t>(rowOf(*screen, "Trips"))].count, "Unknown");

  // Into Trips, then Alps: the list stays up and the grid keeps its album.
  pick("Trips");
  clock.advance(0.5);
  EXPECT_TRUE(screen->albumsVisible());
  EXPECT_EQ(screen->grid()->rowCount(), 9);
  EXPECT_EQ(listed(),
            (std::vector<std::string>{"< Albums Trips", "Trips 1", "Alps Unknown", "Empty Unknown", "Rome 1"}));
  pick("Alps");
  EXPECT_EQ(listed(), (std::vector<std::string>{"< Trips Alps", "2019 1", "2021 1"}));

  // An album two deep fills the grid; the list opens again where it was.
  int scrolledTo = -1;
  QObject::connect(screen.get(), &ViewController::scrollGridTo, [&](int item, bool, bool) { scrolledTo = item; });
  pick("2021");
  EXPECT_EQ(screen->grid()->rowCount(), 0);
  clock.advance(0.21);
  EXPECT_FALSE(screen->albumsVisible());
  EXPECT_EQ(screen->grid()->rowCount(), 1);
  EXPECT_EQ(screen->footerText(), "2021");
  clock.advance(0.4);
  EXPECT_EQ(scrolledTo, 0);
  screen->changeAlbum();
  EXPECT_EQ(listed(), (std::vector<std::string>{"< Trips Alps", "2019 1", "2021 1 *"}));

  // An album removed meanwhile leaves the list; a folder that goes (or is a
  // folder no more) takes the list up to the nearest level still there.
  fs::remove_all(root / "Trips/Alps/2019");
  ASSERT_TRUE(library->rescan().ok());
  screen->albumListUpdate();
  clock.advance(0.1);
  EXPECT_EQ(listed(), (std::vector<std::string>{"< Trips Alps", "2021 1 *"}));
  fs::remove_all(root / "Trips/Alps");
  ASSERT_TRUE(library->rescan().ok());
  screen->albumListUpdate();
  clock.advance(0.1);
  EXPECT_EQ(listed(), (std::vector<std::string>{"< Albums Trips", "Trips 1", "Empty Unknown", "Rome 1"}));
  EXPECT_EQ(screen->openFolders.size(), 1u);

  // The folder's own pictures, picked as an album of its name: the grid
  // shows the one picture kept beside its albums.
  screen->didSelectAlbumRow(1);
  clock.advance(0.21);
  EXPECT_EQ(screen->grid()->rowCount(), 1);
  EXPECT_EQ(screen->assetsFetchResults->objectAtIndex(0).file, "Trips/loose.jpg");
  EXPECT_EQ(screen->footerText(), "Trips");
  clock.advance(0.5);
  screen->changeAlbum();
  EXPECT_EQ(listed(), (std::vector<std::string>{"< Albums Trips", "Trips 1 *", "Empty Unknown", "Rome 1"}));

  // An empty folder lists its empty album; the back row and leaveFolder go
  // up a level each, up to the top, where the smart albums are again.
  pick("Empty");
  EXPECT_EQ(listed(), (std::vector<std::string>{"< Trips Empty", "Inner 0"}));
  ASSERT_TRUE(screen->leaveFolder());
  EXPECT_EQ(listed().front(), "< Albums Trips");
  pick("Albums");  // the back row, named after the level it leads to
  EXPECT_TRUE(screen->openFolders.empty());
  EXPECT_FALSE(screen->leaveFolder());
  EXPECT_EQ(screen->albums()->rows()[0].collection.subtype, photos::CollectionSubtype::SmartAlbumUserLibrary);
  EXPECT_TRUE(screen->albumsVisible());

  // A desktop window tells what a folder holds instead of "Unknown".
  screen->setDevice(desktopProfile(1100, 800));
  screen->albumListUpdate();
  clock.advance(0.1);
  EXPECT_EQ(screen->albums()->rows()[static_cast<std::size_t>(rowOf(*screen, "Trips"))].count, "2 albums");
}

TEST_F(MainScreen, ACellShowsOnlyTheThumbnailOfItsCurrentAsset) {
  screen = make();
  PhotoCell* cell = screen->dequeueCell();
  int shown = 0;
  QObject::connect(cell, &PhotoCell::imageChanged, [&] { ++shown; });
  screen->configureCell(cell, 0);
  screen->configureCell(cell, 1);  // reused before the first thumbnail came
  ASSERT_TRUE(test::runUntil(clock, [&] { return !cell->image().isEmpty(); }));
  clock.advance(0.5);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(cell->representedAssetIdentifier,
            QString::fromStdString(screen->assetsFetchResults->objectAtIndex(1).localIdentifier));
}

// Thumbnails a cell asked for and no longer shows are never decoded: the
// cells of an album replaced by a pick, and a cell whose delegate went. The
// thumbnail cache cannot be written here, so every request that runs is a
// decode; the screen's image queue is held by a request of the test's own
// whose handler waits, so that the cells' requests are queued behind it.
TEST_F(MainScreen, ThumbnailsOfCellsNoLongerShownAreNotDecoded) {
  test::writeBytes(temp / "not-a-folder", {'x'});
  ::setenv("XDG_CACHE_HOME", (temp / "not-a-folder").c_str(), 1);
  struct Restore {
    ~Restore() { ::unsetenv("XDG_CACHE_HOME"); }
  } restore;
  screen = make();
  photos::ImageManager& manager = *screen->imageManager;
  const photos::Asset first = screen->assetsFetchResults->objectAtIndex(0);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const auto hold = [&] {
    auto entered = std::make_shared<std::promise<void>>();
    auto waiting = entered->get_future();
    manager.requestImage(first, 8, 8, photos::ContentMode::AspectFit, {photos::DeliveryMode::HighQualityFormat},
                         [entered, released](Image, bool) {
                           entered->set_value();
                           released.wait();
                         });
    waiting.wait();  // what was queued before has run
  };
  // One more decode, run after everything queued before it.
  const auto drain = [&] {
    std::promise<void> done;
    manager.requestImage(first, 8, 8, photos::ContentMode::AspectFit, {photos::DeliveryMode::HighQualityFormat},
                         [&](Image, bool) { done.set_value(); });
    done.get_future().wait();
    clock.runDue();
  };
  screen->changeAlbum();  // the list, its rows' thumbnails asked for now
  hold();
  int before = manager.decodeCount();
  std::vector<PhotoCell*> cells;
  int shown = 0;
  for (int item = 0; item < 5; ++item) {
    cells.push_back(screen->dequeueCell());
    QObject::connect(cells.back(), &PhotoCell::imageChanged, [&] { ++shown; });
    screen->configureCell(cells.back(), item);
  }
  screen->didSelectAlbumRow(rowOf(*screen, "Trip"));
  release.set_value();
  drain();
  EXPECT_EQ(manager.decodeCount(), before + 1);  // the drain's own
  EXPECT_EQ(shown, 0);

  // The new album's cells: the one whose delegate went is dropped, the
  // other is decoded and shown.
  clock.advance(0.21);
  ASSERT_EQ(screen->grid()->rowCount(), 2);
  release = {};
  released = release.get_future().share();
  hold();
  before = manager.decodeCount();
  screen->configureCell(cells[0], 0);
  screen->configureCell(cells[1], 1);
  screen->releaseCell(cells[0]);
  release.set_value();
  drain();
  EXPECT_EQ(manager.decodeCount(), before + 2);  // cells[1]'s and the drain's
  EXPECT_FALSE(cells[1]->image().isEmpty());
}

// The grid's menu on a desktop marks favourites in the library; a cell
// given back goes with its thumbnail.
TEST_F(MainScreen, TheGridMenuMarksFavouritesAndCellsGoWithTheirDelegates) {
  screen = make();
  EXPECT_FALSE(screen->itemIsFavourite(1));
  screen->setItemFavourite(1, true);
  const std::string id = screen->assetsFetchResults->objectAtIndex(1).localIdentifier;
  ASSERT_TRUE(test::runUntil(clock, [&] { return library->fetchAssets({id}).objectAtIndex(0).favorite; }));
  screen->setItemFavourite(99, true);  // past the end: nothing

  QPointer<PhotoCell> cell = screen->dequeueCell();
  screen->configureCell(cell, 0);
  ASSERT_TRUE(test::runUntil(clock, [&] { return !cell->image().isEmpty(); }));
  const QString name = cell->image().section(QLatin1Char('/'), 3);  // after "image://vortana/"
  EXPECT_FALSE(ImageStore::shared().image(name).isNull());
  screen->releaseCell(cell);
  EXPECT_TRUE(cell.isNull());
  EXPECT_TRUE(ImageStore::shared().image(name).isNull());
}

TEST_F(MainScreen, OpeningAPictureHandsOverItsDataDateAndMetadata) {
  screen = make();
  std::optional<PickedPicture> picked;
  QObject::connect(screen.get(), &ViewController::editSegue, [&](const PickedPicture& p) { picked = p; });
  const auto& assets = *screen->assetsFetchResults;
  std::size_t jpeg = 0, png = 0;
  for (std::size_t i = 0; i < assets.count(); ++i) {
    if (assets.objectAtIndex(i).file == "a.jpg") jpeg = i;
    if (assets.objectAtIndex(i).file == "c.png") png = i;
  }
  screen->didSelectItem(static_cast<int>(jpeg));
  clock.runDue();
  EXPECT_TRUE(screen->progressHUD().shown());
  ASSERT_TRUE(test::runUntil(clock, [&] { return picked.has_value(); }));
  EXPECT_FALSE(screen->cameraPhoto);
  EXPECT_EQ(picked->assetDate, getDateString(assets.objectAtIndex(jpeg).creationDate));
  ASSERT_TRUE(picked->exifDic.has_value());
  EXPECT_EQ(picked->exifDic->at("Orientation").toInteger(), 1);
  EXPECT_GT(picked->data.size(), 100u);
  EXPECT_EQ(picked->name, "a");  // the file's name, for the saved look's

  picked.reset();
  screen->didSelectItem(static_cast<int>(png));
  ASSERT_TRUE(test::runUntil(clock, [&] { return picked.has_value(); }));
  EXPECT_FALSE(picked->exifDic.has_value());  // never the previous picture's
}

TEST_F(MainScreen, LibraryChangesReachTheGridInTwoBatches) {
  screen = make();
  ASSERT_EQ(screen->grid()->rowCount(), 5);
  // A picture copied in by another program.
  test::writeBytes(root / "d.jpg", test::jpegBytes(test::gradient(10, 10)));
  ASSERT_TRUE(library->rescan().ok());
  ASSERT_TRUE(test::runUntil(clock, [&] { return screen->grid()->rowCount() == 6; }));
  EXPECT_EQ(screen->assetsFetchResults->count(), 6u);
  clock.advance(0.3);
  EXPECT_EQ(screen->albums()->rows()[0].count, "6");  // the list was rebuilt afterwards

  // A picture edited by another program: its row reloads in the second
  // batch, after the first (which has nothing to do) has run.
  int reloaded = -1;
  QObject::connect(screen->grid(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex&) { reloaded = from.row(); });
  std::size_t edited = 0;
  for (std::size_t i = 0; i < screen->assetsFetchResults->count(); ++i)
    if (screen->assetsFetchResults->objectAtIndex(i).file == "b.jpg") edited = i;
  test::writeBytes(root / "b.jpg", test::jpegBytes(test::solid(50, 70, 200, 30, 30)));
  ASSERT_TRUE(library->rescan().ok());
  ASSERT_TRUE(
      test::runUntil(clock, [&] { return screen->assetsFetchResults->objectAtIndex(edited).pixelWidth == 50; }));
  EXPECT_EQ(reloaded, -1);
  const QModelIndex editedRow = screen->grid()->index(static_cast<int>(edited));
  EXPECT_EQ(screen->grid()->data(editedRow, PhotoGridModel::RevisionRole).toInt(), 0);
  clock.advance(0.3);
  EXPECT_EQ(reloaded, static_cast<int>(edited));
  // Its revision grows, so that the cell showing it loads the new thumbnail.
  EXPECT_EQ(screen->grid()->data(editedRow, PhotoGridModel::RevisionRole).toInt(), 1);
  clock.advance(0.3);

  // Every picture removed: the deletions, then a full reload.
  for (const char* name : {"a.jpg", "b.jpg", "c.png", "d.jpg", "Trip/t1.jpg", "Trip/t2.jpg"}) fs::remove(root / name);
  ASSERT_TRUE(library->rescan().ok());
  ASSERT_TRUE(test::runUntil(clock, [&] { return screen->grid()->rowCount() == 0; }));
  clock.advance(0.3);
  EXPECT_TRUE(screen->assetsFetchResults->empty());
}

TEST_F(MainScreen, ACameraShotOpensUprightAndIsSavedUnlessSwitchedOff) {
  camera = false;
  screen = make();
  EXPECT_FALSE(screen->cameraEnabled());
  screen->cameraGo();
  EXPECT_FALSE(screen->pickerShown());  // no camera: nothing

  camera = true;
  std::optional<PickedPicture> picked;
  QObject::connect(screen.get(), &ViewController::editSegue, [&](const PickedPicture& p) { picked = p; });
  const auto shoot = [&] {
    CameraShot shot;
    shot.image = test::gradient(40, 30);
    shot.image.setOrientation(Orientation::Right);  // held upright: the sensor's rows run sideways
    PropertyDictionary tiff{{"Orientation", PropertyValue(6)}, {"Make", PropertyValue(std::string("Webcam"))}};
    shot.mediaMetadata = PropertyDictionary{{"Orientation", PropertyValue(6)}, {"{TIFF}", PropertyValue(tiff)}};
    screen->cameraGo();
    EXPECT_TRUE(screen->pickerShown());
    EXPECT_EQ(screen->pickerAlpha()->number(), 1.0);
    screen->imagePickerControllerDidFinish(std::move(shot));
  };
  const auto pictures = [&] { return screen->assetsFetchResults ? screen->assetsFetchResults->count() : 0u; };
  ASSERT_EQ(pictures(), 5u);

  shoot();
  EXPECT_FALSE(picked.has_value());  // after the capture view has gone
  clock.advance(0.3);
  ASSERT_TRUE(picked.has_value());
  ASSERT_TRUE(picked->upright);
  EXPECT_EQ(picked->upright->width(), 30);
  EXPECT_EQ(picked->upright->height(), 40);
  EXPECT_TRUE(screen->cameraPhoto);
  EXPECT_EQ(picked->name.rfind("Photo 20", 0), 0u) << picked->name;  // named by when it was taken
  EXPECT_EQ(picked->assetDate,
            getDateString(std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now())));
  ASSERT_TRUE(picked->exifDic.has_value());
  EXPECT_EQ(picked->exifDic->at("Orientation").toInteger(), 1);
  EXPECT_EQ(picked->exifDic->at("{TIFF}").dictionary().at("Orientation").toInteger(), 6);  // as the camera wrote it
  EXPECT_TRUE(fs::exists(temp / "vortanaCapture.jpg"));
  ASSERT_TRUE(test::runUntil(
      clock, [&] { return pictures() == 6u; }, 0.05));  // the untouched shot, via change tracking
  clock.advance(1.0);
  EXPECT_FALSE(fs::exists(root / "Vortana"));  // into the library only, not the album

  // Switched off in the settings: the edit screen opens, nothing is saved.
  ASSERT_TRUE(defaults.setBool("saveCapture", true).ok());
  picked.reset();
  shoot();
  clock.advance(0.3);
  EXPECT_TRUE(picked.has_value());
  clock.advance(1.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  clock.advance(1.0);
  EXPECT_EQ(pictures(), 6u);

  // A frame taken where a video file stands in for the camera: upright as
  // it is, the capture date as its metadata, the viewfinder's look carried.
  picked.reset();
  screen->cameraGo();
  screen->takeFrame(test::gradient(64, 36), LookChoice{2, 70, 9});
  clock.advance(0.3);
  ASSERT_TRUE(picked.has_value());
  ASSERT_TRUE(picked->upright);
  EXPECT_EQ(picked->upright->width(), 64);
  ASSERT_TRUE(picked->look.has_value());
  EXPECT_EQ(picked->look->look, 2);
  EXPECT_EQ(picked->look->intensity, 70);
  EXPECT_EQ(picked->look->dustRandom, 9u);
  ASSERT_TRUE(picked->exifDic.has_value());
  EXPECT_TRUE(picked->exifDic->at("{Exif}").dictionary().count("DateTimeOriginal"));

  // Cancelled: the view goes, nothing else.
  picked.reset();
  screen->cameraGo();
  screen->imagePickerControllerDidCancel();
  clock.advance(0.5);
  EXPECT_FALSE(screen->pickerShown());
  EXPECT_FALSE(picked.has_value());
}

}  // namespace
}  // namespace vortana

namespace vortana {
namespace {

// The safe area a newer system adds at the bottom of the 812-point phone
// is added by the window itself, so that the grid's footer clears the
// toolbar; no other screen has one.
TEST(DeviceProfile, OnlyTheTallPhoneOnANewerSystemHasABottomSafeArea) {
  struct Case {
    const char* name;
    const char* system;
    double safeArea;
  };
  for (const Case& c : {Case{"iphone-x", "17.0", 34}, Case{"iphone-x-landscape", "17.0", 21},
                        Case{"iphone-x", "10.3", 0}, Case{"iphone-8", "17.0", 0}, Case{"ipad", "17.0", 0}}) {
    auto profile = deviceProfileNamed(c.name);
    ASSERT_TRUE(profile) << c.name;
    profile->systemVersion = c.system;
    EXPECT_EQ(profile->bottomSafeArea(), c.safeArea) << c.name << " " << c.system;
  }
  EXPECT_EQ(desktopProfile(1100, 800).bottomSafeArea(), 0);
}

}  // namespace
}  // namespace vortana
