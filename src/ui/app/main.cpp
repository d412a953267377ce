// vortana-app [FILE] [--device NAME] [--library DIR]: the application
// window: the main screen with the photo library, and with a FILE the
// picture opened on the edit screen over it.
//
// --script "STEPS": taps through the app as a person would, step by step
// ("open 0; look 2; save; shot out.png; quit"; see ScriptDriver.h), for
// the end-to-end tests and the screenshots.
//
// --camera-file VIDEO: a video file, played in a loop, stands in for the
// camera (tests and screenshots on machines without one).
//
// --store-lookup URL: the store lookup service the rating prompt and the
// store sheets ask, instead of the deployment's (a local server, say).
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QQmlApplicationEngine>
#include <QScreen>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ui/app/AppDelegate.h"
#include "ui/app/RateAlert.h"
#include "ui/app/DeviceMenu.h"
#include "ui/app/Navigator.h"
#include "ui/app/ScriptDriver.h"
#include "ui/app/ViewTypes.h"
#include "ui/app/WindowPlacement.h"
#include "ui/app/Handoff.h"
#include "ui/app/StoreImageProvider.h"
#include "engine/EditSetup.h"
#include "looks/UserLooks.h"
#include "ui/camera/ViewfinderController.h"
#include "ui/edit/FilterEditViewController.h"
#include "ui/main/ViewController.h"
#include "platform/image/Decode.h"
#include "platform/foundation/LocaleInfo.h"
#include "platform/foundation/MemoryPolicy.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/photos/PhotoLibrary.h"
#include "ui/platform/ApplicationLifecycle.h"
#include "ui/platform/QtAnimator.h"
#include "settings/RatePrompt.h"
#include "settings/StoreLookup.h"

using namespace vortana;

namespace {

bool hasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  keepLargeAllocations();
  // The version needs no display, so that scripts and packagers can ask anywhere.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--version" || arg == "-V" || arg == "-v") {
      std::printf("vortana-app %s\n", VORTANA_VERSION);
      return 0;
    }
  }
  if (!hasDisplay()) {
    std::fprintf(stderr,
                 "vortana-app: no display. Run it in a desktop session, or under a virtual one:\n"
                 "  xvfb-run -s '-screen 0 1400x1400x24' build/bin/vortana-app PICTURE\n"
                 "The command-line tool works without one: build/bin/vortana render PICTURE -o OUT.jpg\n");
    return 3;
  }
  // The names the desktop knows the application by, set before any window:
  // the window's class ("vortana", the desktop entry's StartupWMClass) and
  // its app id (the desktop entry's name). Qt keeps its own caches under
  // ~/.cache/<name>, beside the app's own ~/.config/vortana.
  QGuiApplication::setApplicationName(QStringLiteral("vortana"));
  QGuiApplication::setApplicationVersion(QStringLiteral(VORTANA_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("app.vortana.Vortana"));
  QGuiApplication app(argc, argv);
  {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
      icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
  }

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Film looks for your photos."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The picture to open."));
  const QCommandLineOption deviceOption(QStringLiteral("device"),
                                        QStringLiteral("Device screen, e.g. iphone-8-plus, ipad-landscape."),
                                        QStringLiteral("NAME"));
  const QCommandLineOption libraryOption(QStringLiteral("library"), QStringLiteral("Photo library folder."),
                                         QStringLiteral("DIR"));
  const QCommandLineOption scriptOption(QStringLiteral("script"),
                                        QStringLiteral("Steps to run, separated by ';' (see ScriptDriver.h)."),
                                        QStringLiteral("STEPS"));
  const QCommandLineOption lookupOption(
      QStringLiteral("store-lookup"),
      QStringLiteral(
          "The store lookup service the rating prompt and the store sheets ask (e.g. http://127.0.0.1:8080)."),
      QStringLiteral("URL"));
  const QCommandLineOption cameraFileOption(QStringLiteral("camera-file"),
                                            QStringLiteral("A video file, played in a loop, in place of the camera."),
                                            QStringLiteral("VIDEO"));
  parser.addOptions({deviceOption, libraryOption, scriptOption, lookupOption, cameraFileOption});
  parser.process(app);

  // A desktop window where it was left (or a first size that fits the
  // screen); --device shows one device screen instead.
  UserDefaults defaults(UserDefaults::standardPath());
  const QScreen* primaryScreen = QGuiApplication::primaryScreen();
  const QRect windowPlace = placeWindow(savedWindowGeometry(defaults), primaryScreen != nullptr
                                                                           ? primaryScreen->availableGeometry()
                                                                           : QRect(0, 0, 1280, 900));
  DeviceProfile device = desktopProfile(windowPlace.width(), windowPlace.height());
  if (parser.isSet(deviceOption)) {
    const auto named = deviceProfileNamed(parser.value(deviceOption).toStdString());
    if (!named) {
      std::fprintf(stderr, "vortana-app: unknown device \"%s\"; known:", qPrintable(parser.value(deviceOption)));
      for (const DeviceProfile& p : deviceProfiles()) std::fprintf(stderr, " %s", p.name.c_str());
      std::fprintf(stderr, " (add -landscape to turn)\n");
      return 2;
    }
    device = *named;
  }

  const std::filesystem::path temp = temporaryDirectory();
  AppDelegate delegate(temp);
  delegate.didFinishLaunching();

  std::filesystem::path root = parser.isSet(libraryOption)
                                   ? std::filesystem::path(parser.value(libraryOption).toStdString())
                                   : photos::PhotoLibrary::defaultRoot();
  std::unique_ptr<photos::PhotoLibrary> library;
  if (auto opened = photos::PhotoLibrary::open(root, photos::PhotoLibrary::defaultCatalogue(root))) {
    library = std::move(*opened);
  } else {
    std::fprintf(stderr, "vortana-app: the photo library at %s could not be opened: %s\n", root.c_str(),
                 opened.error().message.c_str());
  }

  QtAnimator animator;
  QtWorkRunner worker(animator);
  XdgDesktopServices desktop;
  const std::filesystem::path resources = resourceFolder();
  const LocalizedStrings strings(resources / "strings" / "en.json");
  Deployment deployment = Deployment::load(resources / "deployment.json");
  if (parser.isSet(lookupOption)) deployment.lookupHost = parser.value(lookupOption).toStdString();

  // The permission alert's OK: the library folder's place, where another
  // can be chosen (--library).
  const auto openLibraryFolder = [&root] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(root.parent_path().string())));
  };

  // The edit screen, made anew for each visit.
  Navigator navigator(
      [&]() {
        EditScreenServices services;
        services.animator = &animator;
        services.worker = &worker;
        services.desktop = &desktop;
        services.library = library.get();
        services.defaults = &defaults;
        services.resources = resources;
        services.strings = strings;
        services.temporaryDirectory = temp;
        services.device = device;
        services.userLooks = UserLookStore::defaultFolder();  // shared with `vortana looks`
        auto screen = std::make_unique<FilterEditViewController>(std::move(services));
        QObject::connect(screen.get(), &FilterEditViewController::openLibrarySettings, openLibraryFolder);
        return screen;
      },
      [&]() {
        SettingsServices services;
        services.defaults = &defaults;
        services.desktop = &desktop;
        services.strings = strings;
        services.deployment = deployment;
        services.device = device;
        services.shortVersion = VORTANA_VERSION;
        services.worker = &worker;
        services.storeCountry = appStoreCountryFor(currentCountryCode());
        return std::make_unique<SettingsViewController>(std::move(services));
      },
      [&device] { return device.idiom == InterfaceIdiom::Pad; });

  // The main screen, for the whole run.
  MainScreenServices mainServices;
  mainServices.animator = &animator;
  mainServices.worker = &worker;
  mainServices.library = library.get();
  mainServices.strings = strings;
  mainServices.device = device;
  mainServices.defaults = &defaults;
  mainServices.temporaryDirectory = temp;
  const QString cameraFile = parser.isSet(cameraFileOption)
                                 ? QFileInfo(parser.value(cameraFileOption)).absoluteFilePath()
                                 : QString();
  if (!cameraFile.isEmpty() && !QFileInfo(cameraFile).isReadable()) {
    std::fprintf(stderr, "vortana-app: cannot read the camera file %s\n", qPrintable(cameraFile));
    return 2;
  }
  mainServices.cameraAvailable = [cameraFile] {
    return !cameraFile.isEmpty() || !QMediaDevices::videoInputs().isEmpty();
  };
  ViewController main(std::move(mainServices));

  // The camera view's live look, and its shots handed to the main screen.
  ViewfinderServices finderServices;
  finderServices.animator = &animator;
  finderServices.resources = resources;
  finderServices.defaults = &defaults;
  finderServices.strings = strings;
  finderServices.userLooks = UserLookStore::defaultFolder();
  finderServices.shotFile = main.shotFile().toStdString();
  finderServices.frameShot = [&main](Image frame, LookChoice look) { main.takeFrame(std::move(frame), look); };
  finderServices.fileShot = [&main](const QString& file, LookChoice look) { main.takeShotFile(file, look); };
  finderServices.failed = [&main] { main.imagePickerControllerDidCancel(); };
  ViewfinderController viewfinder(std::move(finderServices));
  viewfinder.setCameraFile(cameraFile);
  QObject::connect(&main, &ViewController::cameraPresented, &viewfinder, &ViewfinderController::start);
  QObject::connect(&main, &ViewController::cameraDismissed, &viewfinder, &ViewfinderController::stop);
  QObject::connect(&main, &ViewController::editSegue, [&navigator, &main, &strings](const PickedPicture& picture) {
    // A camera shot comes upright; a library pick as the picture's data,
    // which must decode: one that does not says why and opens nothing.
    std::optional<Image> decodedPick;
    if (!picture.upright) {
      auto decoded = decodeImage(picture.data);
      if (!decoded) {
        main.alert()->present(QStringLiteral("Cannot Open the Picture"),
                              QString::fromStdString(decoded.error().message),
                              {{QString::fromStdString(strings.text("OK")), AlertModel::Style::Cancel, {}}});
        return;
      }
      decodedPick = std::move(decoded->image);
    }
    navigator.openEdit([&](FilterEditViewController& edit) {
      if (picture.upright) {
        edit.setEditOriImage(std::move(*picture.upright));
        edit.setCamPhoto(true);
      } else {
        edit.setEditOriImage(std::move(*decodedPick));
      }
      edit.setImageDate(picture.assetDate);
      edit.setExifDict(picture.exifDic);
      edit.setOriginalName(picture.name);
      if (picture.look) edit.setStartLook(picture.look->look, picture.look->intensity, picture.look->dustRandom);
    });
  });

  DeviceMenu deviceMenu(device, [&](const DeviceProfile& profile) {
    device = profile;
    main.setDevice(profile);
    if (navigator.edit() != nullptr) navigator.edit()->setDevice(profile);
  });

  // The rating prompt: made now, configured by the delegate class, and
  // acting once the event loop runs (at launch, and on each return from
  // the background).
  ApplicationLifecycle lifecycle(NotificationCenter::defaultCenter());
  RateAlert rateAlert;
  {
    RatePromptPlatform platform;
    platform.defaults = &defaults;
    platform.notifications = &NotificationCenter::defaultCenter();
    platform.mainQueue = &animator;
    platform.now = [] {
      return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    platform.openURL = [&desktop](const std::string& url) {
      return openStoreUrl(desktop, QString::fromStdString(url));
    };
    platform.applicationState = [&lifecycle] { return lifecycle.state(); };
    platform.alerts = &rateAlert;
    platform.shortVersion = VORTANA_VERSION;
    platform.displayName = "Vortana";
    platform.bundleName = "vortana";
    platform.localeCountryCode = currentCountryCode();
    platform.preferredLanguages = preferredLanguages();
    platform.systemVersion = device.systemVersion;
    platform.lookupHost = deployment.lookupHost;
    platform.storeHost = deployment.storeHost;
    platform.componentBundle = resources / "RatePrompt.bundle";
    platform.mainTable = strings;
    RatePrompt::setSharedPlatform(std::move(platform));
    AppDelegate::initialize(RatePrompt::sharedInstance());
  }

  QQmlApplicationEngine engine;
  engine.addImageProvider(QStringLiteral("vortana"), new StoreImageProvider);
  registerViewTypes();
  registerViewSingletons(main, navigator, deviceMenu, *rateAlert.model(), viewfinder);
  main.awakeFromNib();
  engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (device.resizable) window->setGeometry(windowPlace);
  lifecycle.watch(*window);
  main.viewDidLoad();

  // Another folder for the library, chosen in the app: remembered, opened,
  // and the main screen starts over on it.
  QObject::connect(&main, &ViewController::useLibraryFolder, [&](const QString& folder) {
    const std::filesystem::path chosen = folder.toStdString();
    auto reopened = photos::PhotoLibrary::open(chosen, photos::PhotoLibrary::defaultCatalogue(chosen));
    if (!reopened) {
      main.alert()->present(QStringLiteral("ERROR"), QString::fromStdString(reopened.error().message),
                            {{QString::fromStdString(strings.text("OK")), AlertModel::Style::Cancel, {}}});
      return;
    }
    (void)photos::PhotoLibrary::setChosenRoot(chosen);
    root = chosen;
    main.setLibrary(reopened->get());
    library = std::move(*reopened);
  });
  QObject::connect(&main, &ViewController::settingsRequested, &navigator, &Navigator::openSettings);

  // A picture named on the command line, chosen with Open… or dropped on
  // the window opens on the edit screen; one that cannot be opened says why
  // there.
  navigator.setFileOpener([&navigator](const std::filesystem::path& file) {
    auto handoff = handoffForFile(file);
    QString openError;
    if (!handoff) {
      openError = QString::fromStdString(handoff.error().message);
      std::fprintf(stderr, "vortana-app: %s\n", qPrintable(openError));
    }
    navigator.openEdit([&](FilterEditViewController& edit) {
      if (handoff) {
        edit.setEditOriImage(std::move(handoff->editOriImage));
        edit.setImageDate(handoff->imageDate);
        edit.setExifDict(std::move(handoff->exifDict));
        edit.setOriginalName(std::move(handoff->name));
      }
      if (!openError.isEmpty())
        QObject::connect(&edit, &FilterEditViewController::ready,
                         [&edit, openError] { edit.errorAlertShow(openError); });
    });
  });
  if (const QStringList files = parser.positionalArguments(); !files.isEmpty())
    navigator.openFile(QUrl::fromLocalFile(QFileInfo(files.first()).absoluteFilePath()));

  // A script drives the app as a person would (tests, screenshots).
  std::unique_ptr<ScriptDriver> driver;
  if (parser.isSet(scriptOption)) {
    driver = std::make_unique<ScriptDriver>(parser.value(scriptOption).split(QLatin1Char(';')), main, navigator,
                                            *window);
    driver->watchAlert(rateAlert.model());
    driver->watchViewfinder(&viewfinder);
    driver->start();
  }

  // The window's last size and place as the person left it (not full screen
  // or maximised), for the next start.
  QRect lastPlace = window->geometry();
  const auto remember = [&] {
    if (window->visibility() == QWindow::Windowed) lastPlace = window->geometry();
  };
  QObject::connect(window, &QWindow::visibilityChanged, remember);
  QObject::connect(window, &QWindow::widthChanged, remember);
  QObject::connect(window, &QWindow::heightChanged, remember);
  QObject::connect(window, &QWindow::xChanged, remember);
  QObject::connect(window, &QWindow::yChanged, remember);

  const int status = QGuiApplication::exec();
  if (device.resizable) saveWindowGeometry(defaults, lastPlace);
  // Renders still running finish, and the pool's threads end (with their
  // per-thread library state) before the screen and the library go.
  QThreadPool::globalInstance()->waitForDone();
  // The prompt goes before the main queue it posts to.
  RatePrompt::endSharedInstance();
  return status;
}
