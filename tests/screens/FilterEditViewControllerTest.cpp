#include "ui/edit/FilterEditViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/image/Downscale.h"
#include "engine/EditSetup.h"
#include "output/LibraryWriter.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/image/Decode.h"
#include "platform/image/Metadata.h"
#include "screens/ScreenTestSupport.h"
#include "support/Fixtures.h"
#include "looks/UserLooks.h"
#include "ui/platform/ImageStore.h"

namespace vortana {
namespace {

namespace fs = std::filesystem;

// One edit screen over a small picture, with the real look resources, a
// clock the test advances, the worker inline and a library in a folder.
class EditScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temp / "tmp");
    fs::create_directories(temp / "Pictures");
    auto opened = photos::PhotoLibrary::open(temp / "Pictures", temp / "catalogue.sqlite");
    ASSERT_TRUE(opened.ok());
    library = std::move(*opened);
  }

  std::unique_ptr<FilterEditViewController> make(DeviceProfile device = defaultDeviceProfile(),
                                                 Image picture = test::gradient(240, 320)) {
    EditScreenServices services;
    services.animator = &clock;
    services.worker = useWorker != nullptr ? useWorker : &worker;
    services.desktop = &desktop;
    services.library = library.get();
    services.resources = resourceFolder();
    services.temporaryDirectory = temp / "tmp";
    services.device = std::move(device);
    services.dustRandom = [] { return 1u; };
    services.strings = strings;
    services.userLooks = userLooks;
    auto screen = std::make_unique<FilterEditViewController>(std::move(services));
    screen->setEditOriImage(std::move(picture));
    screen->setImageDate("Sat, Dec 12, 26");
    return screen;
  }

  // Loads the screen and lets its set-up finish (and its overlay go).
  std::unique_ptr<FilterEditViewController> loaded(DeviceProfile device = defaultDeviceProfile()) {
    auto screen = make(std::move(device));
    screen->viewDidLoad();
    clock.runDue();
    clock.advance(1.5);
    return screen;
  }

  // Taps a look and runs the clock through the render and its reveal.
  void renderAndSettle(FilterEditViewController& screen, int look) {
    screen.filterGo(look);
    clock.advance(2.0);
  }

  test::TempDir temp;
  ManualClock clock;
  InlineWorkRunner worker{clock};
  WorkRunner* useWorker = nullptr;  // another worker for the screens made next
  fs::path userLooks;               // the store of one's own looks (none: not shown)
  test::FakeDesktop desktop;
  LocalizedStrings strings;  // none: texts show their keys
  std::unique_ptr<photos::PhotoLibrary> library;
};

TEST_F(EditScreen, SetUpPreparesThePictureTheTablesAndTheThumbnails) {
  auto screen = make();
  screen->viewDidLoad();
  EXPECT_TRUE(screen->progressHUD().shown());  // the image work runs behind the overlay
  EXPECT_FALSE(screen->isReady());
  clock.runDue();
  ASSERT_TRUE(screen->isReady());
  EXPECT_TRUE(screen->editOriImage.empty());  // released at the end of set-up
  ASSERT_EQ(screen->filterArray.size(), 5u);
  for (const Image& lut : screen->filterArray) EXPECT_EQ(lut.width(), 512);
  EXPECT_EQ(screen->oriSize.width, 240);
  EXPECT_FALSE(screen->lastD.empty());
  EXPECT_EQ(screen->editOriImageFix.width(), 240);
  ASSERT_EQ(screen->thumbnails().size(), 5);
  for (const QString& address : screen->thumbnails()) EXPECT_TRUE(address.startsWith("image://vortana/edit/thumb"));
  EXPECT_FALSE(screen->saveEnabled());
  EXPECT_EQ(screen->indicatorAlpha()->number(), 0.0);
  EXPECT_EQ(screen->saveModalAlpha()->number(), 0.0);
}

TEST_F(EditScreen, NoPictureStopsAfterTheTables) {
  auto screen = make(defaultDeviceProfile(), Image());
  screen->viewDidLoad();
  clock.runDue();
  EXPECT_TRUE(screen->isReady());
  EXPECT_EQ(screen->filterArray.size(), 5u);
  EXPECT_TRUE(screen->editOriImageFix.empty());
  EXPECT_TRUE(screen->thumbnails().isEmpty());
}

TEST_F(EditScreen, ButtonStripFollowsTheDeviceTable) {
  struct Case {
    const char* device;
    double size, firstX, step, strip, indicator;
  };
  // The strip is the table's height plus the intensity slider's row of 30.
  const Case cases[] = {
      {"ipad", 92, (768 - 628) / 2.0, 134, 145 + 30, 92},
      {"ipad-pro-12.9-landscape", 92, (1366 - 628) / 2.0, 134, 145 + 30, 92},
      {"iphone-se", 55, 10, 61.25, 116 + 30, 55},
      {"iphone-8", 60, 12, (375 - 84) / 4.0, 116 + 30, 60},
  };
  for (const Case& c : cases) {
    auto screen = make(*deviceProfileNamed(c.device));
    screen->viewDidLoad();
    const auto& frames = screen->lookButtonFrames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_DOUBLE_EQ(frames[0].width(), c.size) << c.device;
    EXPECT_DOUBLE_EQ(frames[0].x(), c.firstX) << c.device;
    EXPECT_DOUBLE_EQ(frames[3].x() - frames[2].x(), c.step) << c.device;
    EXPECT_DOUBLE_EQ(screen->stripFrame().height(), c.strip) << c.device;
    EXPECT_DOUBLE_EQ(screen->stripFrame().bottom(), deviceProfileNamed(c.device)->viewHeight()) << c.device;
    EXPECT_DOUBLE_EQ(screen->indicatorFrame()->value().toRectF().width(), c.indicator) << c.device;
    EXPECT_DOUBLE_EQ(screen->captionFrames()[4].toRectF().x(), frames[4].x()) << c.device;
    // The slider spans the buttons, under the captions, inside the strip.
    const QRectF slider = screen->intensityFrame();
    EXPECT_DOUBLE_EQ(slider.left(), frames[0].left()) << c.device;
    EXPECT_DOUBLE_EQ(slider.right(), frames[4].right()) << c.device;
    EXPECT_GE(slider.top(), screen->captionFrames()[0].toRectF().bottom()) << c.device;
    EXPECT_LE(slider.bottom(), c.strip) << c.device;
  }
}

TEST_F(EditScreen, ShareButtonsFollowTheSystemVersion) {
  struct Case {
    const char* version;
    bool newer;
  };
  for (const Case& c :
       {Case{"17.0", true}, Case{"11.0", true}, Case{"11.2.1", true}, Case{"11", false}, Case{"10.3.3", false}}) {
    DeviceProfile device = defaultDeviceProfile();
    device.systemVersion = c.version;
    auto screen = make(device);
    screen->viewDidLoad();
    EXPECT_EQ(screen->share1Visible(), !c.newer) << c.version;
    EXPECT_EQ(screen->share3Visible(), !c.newer) << c.version;
    EXPECT_EQ(screen->share2Image() == "instagramLogo", c.newer) << c.version;
  }
}

TEST_F(EditScreen, FirstRenderWaitsThenRevealsInThreeSteps) {
  auto screen = loaded();
  ASSERT_FALSE(screen->progressHUD().shown());
  screen->filterGo(2);
  EXPECT_EQ(screen->cuFilter, 2);
  EXPECT_TRUE(screen->progressHUD().shown());
  clock.advance(0.119);
  EXPECT_FALSE(fs::exists(screen->cachePath(2)));  // 0.12 s before the first render
  clock.advance(0.002);
  ASSERT_TRUE(fs::exists(screen->cachePath(2)));  // written before the result shows
  EXPECT_FALSE(screen->editImage.empty());
  EXPECT_TRUE(screen->wipFilter);
  EXPECT_EQ(screen->preAlpha()->number(), 0.0);
  EXPECT_EQ(screen->preAlpha()->ms(), 400);
  EXPECT_EQ(screen->afterAlpha()->number(), 0.0);

  screen->filterGo(3);  // ignored during the reveal
  EXPECT_EQ(screen->cuFilter, 2);

  clock.advance(0.4);
  EXPECT_EQ(screen->afterAlpha()->number(), 1.0);
  EXPECT_EQ(screen->afterAlpha()->delayMs(), 200);
  EXPECT_EQ(screen->afterAlpha()->ms(), 400);
  EXPECT_TRUE(screen->afterImage()->value().toString().startsWith("image://vortana/edit/after"));
  EXPECT_FALSE(screen->saveEnabled());
  clock.advance(0.6);
  EXPECT_TRUE(screen->saveEnabled());
  EXPECT_FALSE(screen->wipFilter);
  EXPECT_TRUE(screen->preImage()->value().toString().isEmpty());
  clock.advance(0.5);  // the overlay has had its second and faded
  EXPECT_FALSE(screen->progressHUD().shown());
}

TEST_F(EditScreen, LaterRendersWait100MsAndCrossFadeAndTheCacheReplays) {
  auto screen = loaded();
  renderAndSettle(*screen, 0);
  const QString first = screen->afterImage()->value().toString();

  screen->filterGo(4);
  clock.advance(0.099);
  EXPECT_FALSE(fs::exists(screen->cachePath(4)));
  clock.advance(0.002);
  ASSERT_TRUE(fs::exists(screen->cachePath(4)));
  EXPECT_TRUE(screen->afterImage()->dissolve());
  EXPECT_EQ(screen->afterImage()->ms(), 500);
  EXPECT_NE(screen->afterImage()->value().toString(), first);
  EXPECT_TRUE(screen->wipFilter);
  clock.advance(0.5);
  EXPECT_FALSE(screen->wipFilter);
  clock.advance(1.0);

  // Look 0 again: read from its file, no overlay, no wait.
  const auto written = fs::last_write_time(screen->cachePath(0));
  screen->filterGo(0);
  EXPECT_FALSE(screen->progressHUD().shown());
  EXPECT_EQ(screen->cuFilter, 0);
  EXPECT_TRUE(screen->wipFilter);
  EXPECT_EQ(fs::last_write_time(screen->cachePath(0)), written);
  auto cached = decodeImageFile(screen->cachePath(0));
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(test::maxDifference(screen->editImage, cached->image), 0);  // what shows is the cached JPEG
}

TEST_F(EditScreen, IndicatorShrinksThenGrowsAboveTheTappedButton) {
  auto screen = loaded();
  const QRectF button = screen->lookButtonFrames()[3];
  const QRectF start = screen->indicatorFrame()->value().toRectF();
  screen->filterGo(3);
  EXPECT_EQ(screen->indicatorAlpha()->number(), 1.0);
  EXPECT_EQ(screen->indicatorFrame()->value().toRectF(),
            QRectF(button.x() + start.width() / 4, button.y() - 10, start.width() / 2, start.height()));
  EXPECT_EQ(screen->indicatorFrame()->ms(), 400);
  clock.advance(0.4);
  EXPECT_EQ(screen->indicatorFrame()->value().toRectF(),
            QRectF(button.x(), button.y() - 10, start.width(), start.height()));
  EXPECT_EQ(screen->indicatorFrame()->ms(), 300);
}

TEST_F(EditScreen, AFailedCacheWriteKeepsTheRenderAndRendersAgainNextTime) {
  auto screen = loaded();
  fs::remove_all(temp / "tmp");
  std::ofstream(temp / "tmp") << "a file where the folder was";
  renderAndSettle(*screen, 1);
  EXPECT_FALSE(screen->editImage.empty());
  EXPECT_FALSE(screen->tempImageCheck(1).has_value());
  screen->filterGo(1);
  EXPECT_TRUE(screen->progressHUD().shown());  // a second render, not a replay
}

TEST_F(EditScreen, CancelEmptiesTheTemporaryFolderButLinksAfterTheDismissal) {
  auto screen = loaded();
  renderAndSettle(*screen, 0);
  fs::create_directories(temp / "tmp" / ".LINKS");
  fs::create_directories(temp / "tmp" / "leftover");
  std::ofstream(temp / "tmp" / "vortanaWithFilter01.jpg") << "x";
  bool dismissed = false;
  QObject::connect(screen.get(), &FilterEditViewController::dismissed, [&] { dismissed = true; });
  screen->cancelEdit();
  EXPECT_TRUE(screen->editImage.empty());
  EXPECT_TRUE(fs::exists(screen->cachePath(0)));  // not before the dismissal ends
  clock.advance(0.3);
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(test::listFolder(temp / "tmp"), std::vector<std::string>{".LINKS"});
}

TEST_F(EditScreen, SaveWithMetadataFilesThePictureIntoTheAlbumAndShowsThePanel) {
  auto screen = loaded();
  PropertyDictionary metadata;
  metadata["Orientation"] = PropertyValue(1);
  metadata["{Exif}"] = PropertyValue(
      PropertyDictionary{{"DateTimeOriginal", PropertyValue(std::string("2026:12:12 10:00:00"))}});
  // An XMP packet with a stray byte cannot be written: it is left out, and
  // the save goes on without a word about it.
  std::string brokenXmp = test::xmpPacket(300);
  brokenXmp.insert(brokenXmp.find("<dc:title>"), 1, '\x01');
  metadata["{XMP}"] = PropertyValue(PropertyDictionary{{"Packet", PropertyValue(brokenXmp)}});
  screen->setExifDict(metadata);
  renderAndSettle(*screen, 2);

  screen->savePhoto();
  EXPECT_FALSE(screen->saveEnabled());
  EXPECT_TRUE(screen->progressHUD().shown());
  ASSERT_TRUE(test::runUntil(
      clock, [&] { return screen->saveModalAlpha()->number() == 1.0; }, 0.05));
  EXPECT_TRUE(fs::exists(temp / "tmp" / "vortanaWithFilter03.jpg"));
  const auto album = albumWithTitle(*library, "Vortana");
  ASSERT_TRUE(album.has_value());
  const auto assets = library->fetchAssets(*album, std::nullopt);
  ASSERT_EQ(assets.count(), 1u);
  const auto saved = readFile(library->root() / assets.objectAtIndex(0).file);
  ASSERT_TRUE(saved.ok());
  const auto carried = readMetadata(*saved).properties;
  ASSERT_TRUE(carried.count("{Exif}"));
  EXPECT_FALSE(carried.count("{XMP}"));

  // The panel's steps: the label fades out and back with the saved text;
  // closing brings the controls back and leaves the check mark.
  clock.advance(2.0);
  EXPECT_EQ(screen->labelSavedAlpha()->number(), 1.0);
  EXPECT_FALSE(screen->saveEnabled());
  EXPECT_EQ(screen->btnsBackAlpha()->number(), 0.0);
  screen->closeSaveModal();
  EXPECT_EQ(screen->saveModalAlpha()->number(), 0.0);
  clock.advance(0.3);
  EXPECT_TRUE(screen->saveEnabled());
  EXPECT_EQ(screen->btnsBackAlpha()->number(), 1.0);
  clock.advance(0.3);
  EXPECT_EQ(screen->labelSavedText(), QString::fromUtf8("\u2713"));
}

TEST_F(EditScreen, SavePanelRunsItsFourStepsAndClosesInTwo) {
  auto screen = loaded();
  renderAndSettle(*screen, 0);
  screen->showProgressHUDWithMessage(std::nullopt);  // as the save flow leaves it
  screen->shareOrSave();
  // Step 1: the pictures and the strip fade out over 0.5 s after 0.6 s.
  EXPECT_EQ(screen->afterAlpha()->number(), 0.0);
  EXPECT_EQ(screen->afterAlpha()->delayMs(), 600);
  EXPECT_EQ(screen->btnsBackAlpha()->ms(), 500);
  EXPECT_EQ(screen->saveModalAlpha()->number(), 0.0);
  clock.advance(1.099);
  EXPECT_EQ(screen->saveModalAlpha()->number(), 0.0);
  EXPECT_TRUE(screen->progressHUD().shown());
  // Step 2 at 1.1 s: the overlay goes, the panel fades in over 0.4 s.
  clock.advance(0.002);
  EXPECT_EQ(screen->saveModalAlpha()->number(), 1.0);
  EXPECT_EQ(screen->saveModalAlpha()->ms(), 400);
  EXPECT_EQ(screen->progressHUD().alpha()->number(), 0.0);
  // Step 3 at 1.5 s: the label fades out (0.3 s after 0.4 s).
  clock.advance(0.4);
  EXPECT_EQ(screen->labelSavedAlpha()->number(), 0.0);
  EXPECT_EQ(screen->labelSavedAlpha()->delayMs(), 400);
  // Step 4 at 2.2 s: back with the saved text (0.3 s after 0.1 s).
  clock.advance(0.697);
  EXPECT_EQ(screen->labelSavedAlpha()->number(), 0.0);
  clock.advance(0.004);
  EXPECT_EQ(screen->labelSavedAlpha()->number(), 1.0);
  EXPECT_EQ(screen->labelSavedAlpha()->delayMs(), 100);
  EXPECT_EQ(screen->labelSavedText(), "SavePhoto");  // no string table here: the key shows

  screen->closeSaveModal();
  clock.advance(0.299);
  EXPECT_FALSE(screen->saveEnabled());
  clock.advance(0.002);
  EXPECT_TRUE(screen->saveEnabled());
  EXPECT_TRUE(screen->cancelEnabled());
  EXPECT_EQ(screen->afterAlpha()->number(), 1.0);
  EXPECT_EQ(screen->preAlpha()->number(), 0.0);  // the unfiltered view does not come back
  EXPECT_EQ(screen->labelSavedText(), "SavePhoto");
  clock.advance(0.3);
  EXPECT_EQ(screen->labelSavedText(), QString::fromUtf8("\u2713"));
}

TEST_F(EditScreen, SaveFailuresShowTheErrorAndEnableSaveAgain) {
  auto screen = loaded();
  screen->setExifDict(PropertyDictionary{});
  renderAndSettle(*screen, 0);
  // The temporary file cannot be written.
  fs::remove_all(temp / "tmp");
  std::ofstream(temp / "tmp") << "a file where the folder was";
  screen->savePhoto();
  ASSERT_TRUE(test::runUntil(
      clock, [&] { return screen->alert()->visible(); }, 0.05));
  EXPECT_EQ(screen->alert()->title(), "ERROR");
  EXPECT_TRUE(screen->alert()->message().contains("could not be written"));
  EXPECT_TRUE(screen->saveEnabled());
  EXPECT_EQ(screen->saveModalAlpha()->number(), 0.0);
  screen->alert()->press(0);
  EXPECT_FALSE(screen->alert()->visible());
  clock.advance(1.5);  // the overlay's second has passed

  // No library folder (not determined): the press does nothing.
  fs::remove_all(library->root());
  screen->savePhoto();
  clock.advance(0.1);
  EXPECT_FALSE(screen->progressHUD().shown());
  EXPECT_FALSE(screen->alert()->visible());
}

TEST_F(EditScreen, SavingIntoALibraryThatIsAwaySaysSoAndMakesNothing) {
  test::writeBytes(temp / "Pictures" / "known.jpg", test::jpegBytes(test::gradient(16, 16)));
  ASSERT_TRUE(library->rescan().ok());
  auto screen = loaded();
  screen->setExifDict(PropertyDictionary{});
  renderAndSettle(*screen, 0);
  fs::rename(temp / "Pictures", temp / "away");  // the disk is unplugged
  screen->savePhoto();
  ASSERT_TRUE(test::runUntil(
      clock, [&] { return screen->alert()->visible(); }, 0.05));
  EXPECT_TRUE(screen->alert()->message().contains("unavailable")) << screen->alert()->message().toStdString();
  EXPECT_FALSE(screen->progressHUD().shown());
  EXPECT_FALSE(fs::exists(temp / "Pictures"));
  EXPECT_EQ(test::listFolder(temp / "away"), std::vector<std::string>{"known.jpg"});
}

TEST_F(EditScreen, SharesWriteTheirFilesAndHandThemToTheDesktop) {
  DeviceProfile device = defaultDeviceProfile();
  device.systemVersion = "10.3.3";
  auto screen = loaded(device);
  renderAndSettle(*screen, 1);

  screen->shareInstagram();  // no handler: the desktop's actions are offered instead
  EXPECT_TRUE(screen->alert()->visible());
  screen->alert()->press(screen->alert()->cancelIndex());
  EXPECT_TRUE(desktop.chooser.empty());
  EXPECT_FALSE(fs::exists(temp / "tmp" / "image.igo"));

  desktop.schemes = {"instagram", "fb"};
  screen->shareInstagram();
  ASSERT_EQ(desktop.chooser.size(), 1u);
  EXPECT_EQ(desktop.chooser[0].second, "com.instagram.exclusivegram");
  const auto igo = readFile(temp / "tmp" / "image.igo");
  ASSERT_TRUE(igo.ok());
  EXPECT_EQ(sniffFormat(*igo), ImageFormat::Png);

  screen->shareTwitter();  // no twitter handler on this older system: offered the desktop's actions
  EXPECT_TRUE(desktop.opened.empty());
  screen->alert()->press(screen->alert()->cancelIndex());
  screen->shareFacebook();
  EXPECT_FALSE(screen->alert()->visible());  // a handler: the service's own way
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_TRUE(desktop.opened[0].startsWith("fb://post?message=%23vortana%20&attachment="));

  screen->shareMore();
  ASSERT_EQ(desktop.chooser.size(), 2u);
  EXPECT_TRUE(desktop.chooser[1].first.endsWith("vortanaWithFilter02.jpg"));
  const auto jpeg = readFile(temp / "tmp" / "vortanaWithFilter02.jpg");
  ASSERT_TRUE(jpeg.ok());
  EXPECT_EQ(sniffFormat(*jpeg), ImageFormat::Jpeg);
  EXPECT_FALSE(readMetadata(*jpeg).properties.count("{Exif}"));
}

// Saves the look shown (through the file with metadata, as a library pick
// does) and waits for the save panel; the picture as the library keeps it.
fs::path saveAndShowPanel(FilterEditViewController& screen, ManualClock& clock, photos::PhotoLibrary& library) {
  PropertyDictionary metadata;
  metadata["{Exif}"] = PropertyValue(
      PropertyDictionary{{"DateTimeOriginal", PropertyValue(std::string("2026:12:12 10:00:00"))}});
  screen.setExifDict(metadata);
  screen.savePhoto();
  EXPECT_TRUE(test::runUntil(
      clock, [&] { return screen.saveModalAlpha()->number() == 1.0; }, 0.05));
  clock.advance(2.0);
  EXPECT_TRUE(screen.savedAsset.has_value());
  const auto asset = getAssetFromlocalIdentifier(library, screen.savedAsset);
  return asset ? library.fileOf(*asset) : fs::path();
}

TEST_F(EditScreen, ASavedLookIsNamedAfterTheOriginalAndTheCaptionShown) {
  strings = LocalizedStrings(resourceFolder() / "strings" / "en.json");
  const auto savedFiles = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp / "Pictures" / "Vortana"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  auto screen = loaded();
  screen->setOriginalName("IMG_1234");
  renderAndSettle(*screen, 2);
  ASSERT_EQ(screen->captions()[2], "MONO");
  saveAndShowPanel(*screen, clock, *library);
  EXPECT_EQ(savedFiles(), std::vector<std::string>{"IMG_1234 mono.jpg"});
  EXPECT_TRUE(fs::exists(temp / "tmp" / "vortanaWithFilter03.jpg"));  // the temporary keeps its name

  // Saved again, this time without metadata (the picture itself goes to the
  // library): the same name made unique.
  screen->closeSaveModal();
  clock.advance(1.0);
  screen->setExifDict(std::nullopt);
  screen->savePhoto();
  ASSERT_TRUE(test::runUntil(
      clock, [&] { return savedFiles().size() == 2; }, 0.05));
  EXPECT_EQ(savedFiles(), (std::vector<std::string>{"IMG_1234 mono 2.jpg", "IMG_1234 mono.jpg"}));

  // Nothing known of the original: the app's name and the look.
  auto unnamed = loaded();
  renderAndSettle(*unnamed, 0);
  saveAndShowPanel(*unnamed, clock, *library);
  EXPECT_EQ(savedFiles().back(), "Vortana warm.jpg");
}

TEST_F(EditScreen, AServiceWithoutItsApplicationOffersTheDesktopsActions) {
  struct Case {
    const char* version;
    void (FilterEditViewController::*button)();
    const char* service;
  };
  const Case cases[] = {
      {"10.3.3", &FilterEditViewController::shareInstagram, "Instagram"},
      {"10.3.3", &FilterEditViewController::shareTwitter, "Twitter"},
      {"10.3.3", &FilterEditViewController::shareFacebook, "Facebook"},
      {"11.2.1", &FilterEditViewController::shareTwitter, "Instagram"},  // the newer systems' one button
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.service);
    desktop = test::FakeDesktop{};
    DeviceProfile device = defaultDeviceProfile();
    device.systemVersion = c.version;
    auto screen = loaded(device);
    renderAndSettle(*screen, 1);
    saveAndShowPanel(*screen, clock, *library);

    ((*screen).*c.button)();
    AlertModel& offer = *screen->alert();
    ASSERT_TRUE(offer.visible());
    EXPECT_TRUE(offer.title().startsWith(c.service)) << offer.title().toStdString();
    EXPECT_EQ(offer.actions(), (QStringList{QString::fromUtf8("Open With\u2026"), "Show in Folder", "Copy", "Cancel"}));
    EXPECT_EQ(offer.cancelIndex(), 3);
    // Nothing reached the desktop yet, no service file was written, and
    // Cancel closes the offer doing nothing.
    offer.press(3);
    EXPECT_FALSE(offer.visible());
    EXPECT_TRUE(desktop.chooser.empty() && desktop.opened.empty() && desktop.shownInFolder.empty() &&
                desktop.clipboard.empty());
    EXPECT_FALSE(fs::exists(temp / "tmp" / "image.igo"));
    EXPECT_FALSE(fs::exists(temp / "tmp" / "post.jpg"));
    EXPECT_EQ(screen->saveModalAlpha()->number(), 1.0);  // the panel stays
  }
}

TEST_F(EditScreen, TheDesktopsActionsHandOnTheSavedPicture) {
  DeviceProfile device = defaultDeviceProfile();
  device.systemVersion = "10.3.3";
  auto screen = loaded(device);
  renderAndSettle(*screen, 1);
  const fs::path saved = saveAndShowPanel(*screen, clock, *library);
  ASSERT_TRUE(fs::is_regular_file(saved));
  EXPECT_EQ(saved.parent_path().filename(), "Vortana");
  AlertModel& alert = *screen->alert();
  const auto choose = [&](int action) {
    screen->shareFacebook();
    ASSERT_TRUE(alert.visible());
    alert.press(action);
  };

  // The saved picture, which outlives the screen's temporary folder.
  choose(0);
  ASSERT_EQ(desktop.chooser.size(), 1u);
  EXPECT_EQ(desktop.chooser[0].first.toStdString(), saved.string());
  EXPECT_EQ(desktop.chooser[0].second, "public.jpeg");
  choose(1);
  EXPECT_EQ(desktop.shownInFolder, std::vector<QString>{QString::fromStdString(saved.string())});
  choose(2);
  ASSERT_EQ(desktop.clipboard.size(), 1u);
  const QImage& copied = desktop.clipboard[0].first;
  ASSERT_EQ(copied.size(), QSize(screen->editImage.width(), screen->editImage.height()));
  EXPECT_EQ(copied.pixelColor(7, 9), toQImage(screen->editImage).pixelColor(7, 9));
  EXPECT_EQ(desktop.clipboard[0].second.toStdString(), saved.string());
  EXPECT_FALSE(alert.visible());

  // Removed from the library meanwhile: Open With hands on a copy without
  // metadata from the temporary folder, Show in Folder says why it cannot.
  fs::remove(saved);
  choose(0);
  ASSERT_EQ(desktop.chooser.size(), 2u);
  EXPECT_TRUE(desktop.chooser[1].first.endsWith("vortanaWithFilter02.jpg"));
  const auto copy = readFile(desktop.chooser[1].first.toStdString());
  ASSERT_TRUE(copy.ok());
  EXPECT_FALSE(readMetadata(*copy).properties.count("{Exif}"));
  choose(1);
  EXPECT_EQ(desktop.shownInFolder.size(), 1u);
  ASSERT_TRUE(alert.visible());
  EXPECT_EQ(alert.title(), "ERROR");
  EXPECT_TRUE(alert.message().contains("no longer")) << alert.message().toStdString();
  alert.press(0);

  // A desktop that cannot show its chooser: said, not silently dropped.
  desktop.chooserWorks = false;
  choose(0);
  ASSERT_TRUE(alert.visible());
  EXPECT_EQ(alert.title(), "ERROR");
}

// A worker that holds its jobs until the test lets the next one run, so
// that what shows between two of them can be seen.
class HeldWorkRunner : public WorkRunner {
 public:
  explicit HeldWorkRunner(Animator& mainQueue) : mainQueue_(mainQueue) {}
  void run(std::function<void()> work, std::function<void()> done) override {
    jobs_.push_back({std::move(work), std::move(done)});
  }
  std::size_t waiting() const { return jobs_.size(); }
  void runNext() {
    auto job = std::move(jobs_.front());
    jobs_.erase(jobs_.begin());
    if (job.first) job.first();
    mainQueue_.after(0, std::move(job.second));
  }

 private:
  Animator& mainQueue_;
  std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs_;
};

// A tapped look shows at the view's size first, with the Part's delay and
// reveal; the full-size render follows on the worker and is what the cache
// and Save take: a Save pressed before it is done waits for it behind the
// busy overlay.
TEST_F(EditScreen, ATappedLookShowsAtViewSizeAtOnceAndSaveWaitsForTheFullRender) {
  HeldWorkRunner held(clock);
  useWorker = &held;
  auto screen = make(defaultDeviceProfile(), test::gradient(1500, 2000));
  screen->viewDidLoad();
  ASSERT_EQ(held.waiting(), 1u);
  held.runNext();
  clock.advance(1.5);
  ASSERT_TRUE(screen->isReady());
  const PreviewSource* preview = screen->previewSource();
  ASSERT_NE(preview, nullptr);
  const QSize view = screen->imageViewPixels();
  EXPECT_LT(preview->editOriImageFix.width(), 1500);
  EXPECT_TRUE(preview->editOriImageFix.width() == view.width() || preview->editOriImageFix.height() == view.height());

  screen->filterGo(1);
  EXPECT_TRUE(screen->progressHUD().shown());
  clock.advance(0.121);
  ASSERT_EQ(held.waiting(), 1u);  // the preview's job
  held.runNext();
  clock.runDue();
  // The preview shows (the reveal has begun), the full render is under way.
  EXPECT_TRUE(screen->isRendering());
  EXPECT_EQ(screen->preAlpha()->number(), 0.0);
  EXPECT_EQ(held.waiting(), 1u);
  EXPECT_FALSE(fs::exists(screen->cachePath(1)));
  EXPECT_TRUE(screen->editImage.empty());
  clock.advance(1.0);
  const QString shown = screen->afterImage()->value().toString();
  ASSERT_TRUE(shown.startsWith("image://vortana/edit/after"));
  const QImage previewView = ImageStore::shared().image(shown.mid(QStringLiteral("image://vortana/").size()));
  EXPECT_TRUE(screen->saveEnabled());
  EXPECT_FALSE(screen->wipFilter);

  // Save before the full render: the overlay, and nothing filed yet.
  screen->savePhoto();
  clock.runDue();
  EXPECT_TRUE(screen->progressHUD().shown());
  EXPECT_FALSE(albumWithTitle(*library, "Vortana").has_value());
  held.runNext();  // the full render
  clock.runDue();
  EXPECT_FALSE(screen->isRendering());
  ASSERT_TRUE(fs::exists(screen->cachePath(1)));
  ASSERT_EQ(screen->editImage.width(), 1500);  // the full size is what is saved
  while (held.waiting() > 0) {
    held.runNext();
    clock.runDue();
  }
  ASSERT_TRUE(test::runUntil(
      clock, [&] { return screen->saveModalAlpha()->number() == 1.0; }, 0.05));
  const auto album = albumWithTitle(*library, "Vortana");
  ASSERT_TRUE(album.has_value());
  const auto assets = library->fetchAssets(*album, std::nullopt);
  ASSERT_EQ(assets.count(), 1u);
  const auto saved = decodeImageFile(library->root() / assets.objectAtIndex(0).file);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->image.width(), 1500);
  EXPECT_EQ(saved->image.height(), 2000);

  // What showed first is the full render as the view shows it, within a
  // few levels.
  const QImage fullView = viewCopy(screen->editImage, view.width(), view.height());
  // The two sizes may round apart by a pixel.
  ASSERT_LE(std::abs(previewView.width() - fullView.width()) + std::abs(previewView.height() - fullView.height()), 2);
  const QImage previewAtFull = previewView.scaled(fullView.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double sum = 0;
  for (int y = 0; y < fullView.height(); y += 3)
    for (int x = 0; x < fullView.width(); x += 3) {
      const QColor a = previewAtFull.pixelColor(x, y), b = fullView.pixelColor(x, y);
      sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }
  const double samples = 3.0 * ((fullView.height() + 2) / 3) * ((fullView.width() + 2) / 3);
  EXPECT_LT(sum / samples, 3.0);
}

// Mean difference per colour sample of two view pictures of one size.
double viewDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 255;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
    }
  return sum / (3.0 * a.width() * a.height());
}

QImage shownImage(const ViewValue& value) {
  return ImageStore::shared().image(value.value().toString().mid(QStringLiteral("image://vortana/").size()));
}

// The intensity slider: dragging mixes the look again at the view's size
// (0 shows the prepared picture, with the stamp) without touching the
// full render; letting go renders the full size at that intensity, drops
// the looks cached at the former one, and Save files that picture.
TEST_F(EditScreen, TheIntensitySliderMixesLiveAndSaveKeepsIt) {
  auto screen = loaded();
  screen->dragIntensity(30);  // no look yet: nothing to mix
  EXPECT_EQ(screen->intensity(), 30);
  EXPECT_TRUE(screen->afterImage()->value().toString().isEmpty());
  screen->dragIntensity(100);
  renderAndSettle(*screen, 4);
  renderAndSettle(*screen, 1);
  ASSERT_TRUE(fs::exists(screen->cachePath(4)));
  const Image fullLook = screen->editImage.copy();
  const QImage original = ImageStore::shared().image(
      screen->originalImage().mid(QStringLiteral("image://vortana/").size()));
  const QImage lookView = shownImage(*screen->afterImage());
  EXPECT_GT(viewDifference(lookView, original), 10.0);

  screen->dragIntensity(0);
  clock.runDue();
  const QImage none = shownImage(*screen->afterImage());
  EXPECT_LT(viewDifference(none, original), 2.0);  // the prepared picture, its stamp aside
  EXPECT_FALSE(screen->afterImage()->dissolve());
  screen->dragIntensity(50);
  clock.runDue();
  const QImage half = shownImage(*screen->afterImage());
  EXPECT_GT(viewDifference(half, original), 4.0);
  EXPECT_GT(viewDifference(half, lookView), 4.0);
  EXPECT_FALSE(screen->isRendering());
  EXPECT_EQ(test::maxDifference(screen->editImage, fullLook), 0);  // dragging leaves the full render

  screen->releaseIntensity(0);
  EXPECT_FALSE(fs::exists(screen->cachePath(4)));  // rendered at 100 %: dropped
  clock.runDue();
  EXPECT_FALSE(screen->isRendering());
  ASSERT_TRUE(fs::exists(screen->cachePath(1)));
  // The full-size picture at 0 %: the prepared picture (with the stamp).
  const auto cached = decodeImageFile(screen->cachePath(1));
  ASSERT_TRUE(cached.ok());
  EXPECT_GT(test::maxDifference(cached->image, fullLook), 40);

  screen->savePhoto();
  ASSERT_TRUE(test::runUntil(
      clock, [&] { return screen->saveModalAlpha()->number() == 1.0; }, 0.05));
  const auto album = albumWithTitle(*library, "Vortana");
  ASSERT_TRUE(album.has_value());
  const auto assets = library->fetchAssets(*album, std::nullopt);
  ASSERT_EQ(assets.count(), 1u);
  const auto saved = decodeImageFile(library->root() / assets.objectAtIndex(0).file);
  ASSERT_TRUE(saved.ok());
  // Seen small, so that the JPEG's smoothing of the grain does not count:
  // the saved picture is the prepared one, not the look.
  const auto small = [](const Image& picture) { return toQImage(downscaleArea(picture, 24, 32)); };
  EXPECT_LT(viewDifference(small(saved->image), small(screen->editOriImageFix)), 2.0);
  EXPECT_GT(viewDifference(small(fullLook), small(screen->editOriImageFix)), 10.0);
}

// The person's own looks follow the five on the strip, at the five's
// spacing, with their names as captions and thumbnails made as the five's
// are (the table alone), then the "+"; a table of the store that cannot be
// read is said and the others still show. Such a look renders through the
// chain of look 1 (no tone, the overlay on) and is saved under its name.
TEST_F(EditScreen, OwnLooksFollowTheFiveOnTheStrip) {
  strings = LocalizedStrings(resourceFolder() / "strings" / "en.json");
  userLooks = temp / "looks";
  const UserLookStore store(userLooks);
  // Look 1's own table, and an inverting one.
  test::writeBytes(temp / "slide.png", test::pngBytes(loadFilterArray(resourceFolder())[1]));
  test::writeFile(temp / "invert.cube", "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
  ASSERT_TRUE(store.add(temp / "slide.png", "Slide copy"));
  ASSERT_TRUE(store.add(temp / "invert.cube", "Negative"));
  const auto whole = readFile(userLooks / "Negative.png").value();
  test::writeBytes(userLooks / "Torn.png", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 200));

  auto screen = loaded();
  ASSERT_EQ(screen->lookCount(), 7);
  EXPECT_EQ(screen->captions(), (QStringList{"WARM", "SLIDE", "MONO", "CROSS", "PASTEL", "Negative", "Slide copy"}));
  EXPECT_TRUE(screen->alert()->visible());
  EXPECT_TRUE(screen->alert()->message().contains("\"Torn\"")) << screen->alert()->message().toStdString();
  screen->alert()->press(0);

  const auto& frames = screen->lookButtonFrames();
  ASSERT_EQ(frames.size(), 7u);
  const double step = frames[1].x() - frames[0].x();
  EXPECT_DOUBLE_EQ(frames[5].x() - frames[4].x(), step);
  EXPECT_DOUBLE_EQ(frames[6].x() - frames[5].x(), step);
  EXPECT_EQ(screen->captionFrames().size(), 7);
  EXPECT_DOUBLE_EQ(screen->addFrame().x() - frames[6].x(), step);
  EXPECT_EQ(screen->addFrame().size(), frames[0].size());
  EXPECT_DOUBLE_EQ(screen->lookRowWidth(), screen->addFrame().right() + frames[0].x());
  EXPECT_GT(screen->lookRowWidth(), screen->stripFrame().width());  // the row scrolls

  // Thumbnails: the copy of look 1's table shows as look 1's thumbnail; the
  // inverting table inverts the thumbnail source.
  ASSERT_EQ(screen->thumbnails().size(), 7);
  const auto thumbnail = [&](int k) {
    return ImageStore::shared().image(screen->thumbnails()[k].mid(QStringLiteral("image://vortana/").size()));
  };
  EXPECT_EQ(thumbnail(6), thumbnail(1));
  const QImage negative = thumbnail(5), plain = thumbnail(1);
  ASSERT_EQ(negative.size(), plain.size());
  EXPECT_NE(negative, plain);

  // Rendered, the copy of look 1 is look 1 (the same dust: the test's
  // random source is fixed); the intensity mixes it as any look.
  screen->setOriginalName("IMG_1234");
  renderAndSettle(*screen, 1);
  const Image lookOne = screen->editImage.copy();
  renderAndSettle(*screen, 6);
  EXPECT_EQ(screen->look(), 6);
  EXPECT_EQ(test::maxDifference(screen->editImage, lookOne), 0);
  screen->releaseIntensity(50);
  clock.runDue();
  EXPECT_GT(test::maxDifference(screen->editImage, lookOne), 10);
  screen->releaseIntensity(100);
  clock.runDue();
  EXPECT_EQ(test::maxDifference(screen->editImage, lookOne), 0);

  saveAndShowPanel(*screen, clock, *library);
  std::vector<std::string> saved;
  for (const auto& entry : fs::directory_iterator(temp / "Pictures" / "Vortana"))
    saved.push_back(entry.path().filename().string());
  EXPECT_EQ(saved, std::vector<std::string>{"IMG_1234 Slide copy.jpg"});

  // A tag past the looks is no look.
  screen->closeSaveModal();
  clock.advance(1.0);
  screen->filterGo(7);
  EXPECT_FALSE(screen->isRendering());
  EXPECT_EQ(screen->look(), 6);
}

// "+": the chosen table becomes a look named after its file (a taken or
// built-in name gets a number), its thumbnail after the others; a bad table
// is refused in the alert with the reader's reason, nothing added. Without
// a store there is no "+".
TEST_F(EditScreen, AddingALookFromAFile) {
  userLooks = temp / "looks";
  test::writeFile(temp / "bad.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 x\n");
  test::writeFile(temp / "warm.cube", "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
  auto screen = loaded();
  ASSERT_EQ(screen->lookCount(), 5);
  EXPECT_FALSE(screen->addFrame().isEmpty());
  std::vector<int> added;
  QObject::connect(screen.get(), &FilterEditViewController::lookAdded, [&added](int look) { added.push_back(look); });

  screen->addLook(QUrl::fromLocalFile(QString::fromStdString((temp / "bad.cube").string())));
  clock.runDue();
  ASSERT_TRUE(screen->alert()->visible());
  EXPECT_TRUE(screen->alert()->message().contains("bad.cube: line 4: ")) << screen->alert()->message().toStdString();
  screen->alert()->press(0);
  EXPECT_EQ(screen->lookCount(), 5);
  EXPECT_TRUE(added.empty());
  clock.advance(1.5);  // the overlay's least time

  for (const char* expected : {"warm 2", "warm 3"}) {
    screen->addLook(QUrl::fromLocalFile(QString::fromStdString((temp / "warm.cube").string())));
    clock.runDue();
    clock.advance(1.5);
    EXPECT_FALSE(screen->alert()->visible()) << screen->alert()->message().toStdString();
    EXPECT_EQ(screen->captions().back(), expected);
  }
  EXPECT_EQ(screen->lookCount(), 7);
  EXPECT_EQ(added, (std::vector<int>{5, 6}));
  EXPECT_EQ(screen->thumbnails().size(), 7);
  EXPECT_EQ(screen->lookButtonFrames().size(), 7u);
  EXPECT_DOUBLE_EQ(screen->addFrame().x() - screen->lookButtonFrames()[6].x(),
                   screen->lookButtonFrames()[1].x() - screen->lookButtonFrames()[0].x());
  const auto stored = UserLookStore(userLooks).list();
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ((*stored)[0].name, "warm 2");
  renderAndSettle(*screen, 6);
  EXPECT_EQ(screen->look(), 6);
  EXPECT_FALSE(screen->editImage.empty());

  userLooks.clear();
  auto without = loaded();
  EXPECT_TRUE(without->addFrame().isEmpty());
  without->addLook(QUrl::fromLocalFile(QString::fromStdString((temp / "warm.cube").string())));
  clock.runDue();
  EXPECT_EQ(without->lookCount(), 5);
  EXPECT_FALSE(without->progressHUD().shown());
}

// A camera shot taken in the viewfinder opens with its look tapped, at its
// intensity and with the dust the viewfinder showed (not a new draw).
TEST_F(EditScreen, AViewfinderShotOpensWithItsLookIntensityAndDust) {
  auto screen = make();
  screen->setCamPhoto(true);
  screen->setStartLook(3, 40, 5);
  screen->viewDidLoad();
  clock.runDue();
  EXPECT_EQ(screen->look(), -1);  // not while the set-up's overlay shows
  clock.advance(1.5);
  clock.advance(2.0);
  ASSERT_EQ(screen->look(), 3);
  EXPECT_EQ(screen->intensity(), 40);
  EXPECT_FALSE(screen->isRendering());

  const LookResources textures = loadLookResources(resourceFolder());
  LookInput input;
  input.editOriImageFix = &screen->editOriImageFix;
  input.filterArray = &screen->filterArray;
  input.cuFilter = 3;
  input.dustTextures = &textures.dustTextures;
  input.viTexture = &textures.viTexture;
  input.lastD = &screen->lastD;
  input.intensity = 0.4;
  input.dustRandom = 5;
  // The full render went through the render cache's JPEG: seen small, so
  // that its smoothing of the grain does not count.
  const auto small = [](const Image& picture) { return toQImage(downscaleArea(picture, 24, 32)); };
  const double withShownDust = viewDifference(small(screen->editImage), small(renderLook(input)));
  input.dustRandom = 1;  // the screen's own draw
  const double withOwnDust = viewDifference(small(screen->editImage), small(renderLook(input)));
  // Measured: 0.76 against the render with the viewfinder's dust, 1.32
  // against one with the screen's own.
  EXPECT_LT(withShownDust, 1.0);
  EXPECT_GT(withOwnDust, withShownDust + 0.3);

  // A look out of range opens nothing.
  auto other = make();
  other->setStartLook(9, 50, 1);
  other->viewDidLoad();
  clock.runDue();
  clock.advance(3.5);
  EXPECT_EQ(other->look(), -1);
  EXPECT_EQ(other->intensity(), 100);
}

}  // namespace
}  // namespace vortana
