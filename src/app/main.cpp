// vortana-app [FILE] [--device NAME] [--library DIR]: the application
// window: the main screen with the photo library, and with a FILE the
// picture opened on the edit screen over it.
//
// --screenshot PNG [--albums | --look K [--save]]: once the screen is
// ready (the main screen, with --albums its album list; with a FILE the
// edit screen after look K has rendered, and with --save once the result
// is in the album and the save panel shows), saves the window to PNG and
// quits. An error alert on the way is printed and the exit status is 1.
// For the docs, and for checking the road without a person at the window.
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

#include "app/AppDelegate.h"
#include "app/DeviceMenu.h"
#include "app/Navigator.h"
#include "app/Handoff.h"
#include "app/StoreImageProvider.h"
#include "engine/EditSetup.h"
#include "engine/FilterEditViewController.h"
#include "library/ViewController.h"
#include "platform/image/Decode.h"
#include "platform/foundation/MemoryPolicy.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/QtAnimator.h"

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
  if (!hasDisplay()) {
    std::fprintf(stderr,
                 "vortana-app: no display. Run it in a desktop session, or under a virtual one:\n"
                 "  xvfb-run -s '-screen 0 1400x1400x24' build/bin/vortana-app PICTURE\n"
                 "The command-line tool works without one: build/bin/vortana render PICTURE -o OUT.jpg\n");
    return 3;
  }
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Vortana"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Film looks for your photos."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The picture to open."));
  const QCommandLineOption deviceOption(QStringLiteral("device"), QStringLiteral("Device screen, e.g. iphone-8-plus, ipad-landscape."), QStringLiteral("NAME"));
  const QCommandLineOption libraryOption(QStringLiteral("library"), QStringLiteral("Photo library folder."), QStringLiteral("DIR"));
  const QCommandLineOption screenshotOption(QStringLiteral("screenshot"), QStringLiteral("Save the window to PNG and quit."), QStringLiteral("PNG"));
  const QCommandLineOption lookOption(QStringLiteral("look"), QStringLiteral("Look to tap before the screenshot."), QStringLiteral("K"));
  const QCommandLineOption saveOption(QStringLiteral("save"), QStringLiteral("Save the look before the screenshot."));
  const QCommandLineOption albumsOption(QStringLiteral("albums"), QStringLiteral("Show the album list before the screenshot."));
  parser.addOptions({deviceOption, libraryOption, screenshotOption, lookOption, saveOption, albumsOption});
  parser.process(app);

  DeviceProfile device = defaultDeviceProfile();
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

  const std::filesystem::path root = parser.isSet(libraryOption)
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
  UserDefaults defaults(UserDefaults::standardPath());
  GrainCache grain;
  const std::filesystem::path resources = resourceFolder();
  const LocalizedStrings strings(resources / "strings" / "en.json");

  // The permission alert's OK: the library folder's place, where another
  // can be chosen (--library).
  const auto openLibraryFolder = [root] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(root.parent_path().string())));
  };

  // The edit screen, made anew for each visit.
  Navigator navigator([&]() {
    EditScreenServices services;
    services.animator = &animator;
    services.worker = &worker;
    services.desktop = &desktop;
    services.library = library.get();
    services.defaults = &defaults;
    services.grain = &grain;
    services.resources = resources;
    services.strings = strings;
    services.temporaryDirectory = temp;
    services.device = device;
    auto screen = std::make_unique<FilterEditViewController>(std::move(services));
    QObject::connect(screen.get(), &FilterEditViewController::openLibrarySettings, openLibraryFolder);
    return screen;
  });

  // The main screen, for the whole run.
  MainScreenServices mainServices;
  mainServices.animator = &animator;
  mainServices.worker = &worker;
  mainServices.library = library.get();
  mainServices.strings = strings;
  mainServices.device = device;
  ViewController main(std::move(mainServices));
  QObject::connect(&main, &ViewController::editSegue, [&navigator](const PickedPicture& picture) {
    auto decoded = decodeImage(picture.data);
    navigator.openEdit([&](FilterEditViewController& edit) {
      if (decoded) edit.setEditOriImage(std::move(decoded->image));
      edit.setImageDate(picture.assetDate);
      edit.setExifDict(picture.exifDic);
    });
  });

  DeviceMenu deviceMenu(device, [&](const DeviceProfile& profile) {
    device = profile;
    main.setDevice(profile);
    if (navigator.edit() != nullptr) navigator.edit()->setDevice(profile);
  });

  QQmlApplicationEngine engine;
  engine.addImageProvider(QStringLiteral("vortana"), new StoreImageProvider);
  engine.rootContext()->setContextProperty(QStringLiteral("main"), &main);
  engine.rootContext()->setContextProperty(QStringLiteral("navigator"), &navigator);
  engine.rootContext()->setContextProperty(QStringLiteral("device"), &deviceMenu);
  main.awakeFromNib();
  engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  main.viewDidLoad();

  QObject::connect(&main, &ViewController::openLibrarySettings, openLibraryFolder);

  // A picture named on the command line opens on the edit screen at once;
  // one that cannot be opened says why there.
  const QStringList files = parser.positionalArguments();
  FilterEditViewController* opened = nullptr;
  if (!files.isEmpty()) {
    auto handoff = handoffForFile(files.first().toStdString());
    QString openError;
    if (!handoff) {
      openError = QString::fromStdString(handoff.error().message);
      std::fprintf(stderr, "vortana-app: %s\n", qPrintable(openError));
    }
    opened = &navigator.openEdit([&](FilterEditViewController& edit) {
      if (handoff) {
        edit.setEditOriImage(std::move(handoff->editOriImage));
        edit.setImageDate(handoff->imageDate);
        edit.setExifDict(std::move(handoff->exifDict));
      }
      if (!openError.isEmpty())
        QObject::connect(&edit, &FilterEditViewController::ready, [&edit, openError] { edit.errorAlertShow(openError); });
    });
  }

  if (parser.isSet(screenshotOption)) {
    const QString png = parser.value(screenshotOption);
    const auto shoot = [window, png] {
      QTimer::singleShot(1800, window, [window, png] {
        window->grabWindow().save(png);
        QCoreApplication::quit();
      });
    };
    if (opened == nullptr) {
      if (parser.isSet(albumsOption)) main.changeAlbum();
      shoot();  // the main screen
    } else {
      FilterEditViewController& edit = *opened;
      const int look = parser.isSet(lookOption) ? parser.value(lookOption).toInt() : -1;
      QObject::connect(&edit, &FilterEditViewController::ready, [&edit, look, shoot] {
        if (look < 0) {
          shoot();
          return;
        }
        QTimer::singleShot(1500, [&edit, look] { edit.filterGo(look); });  // after the overlay's second
      });
      if (parser.isSet(saveOption)) {
        QObject::connect(&edit, &FilterEditViewController::rendered, [&edit](int) {
          QTimer::singleShot(1500, [&edit] { edit.savePhoto(); });  // after the reveal
        });
        QObject::connect(edit.saveModalAlpha(), &ViewValue::changed, [&edit, shoot] {
          if (edit.saveModalAlpha()->number() == 1.0) shoot();
        });
      } else {
        QObject::connect(&edit, &FilterEditViewController::rendered, [shoot](int) { shoot(); });
      }
      QObject::connect(edit.alert(), &AlertModel::changed, [&edit] {
        if (!edit.alert()->visible()) return;
        std::fprintf(stderr, "vortana-app: %s: %s\n", qPrintable(edit.alert()->title()),
                     qPrintable(edit.alert()->message()));
        QCoreApplication::exit(1);
      });
    }
  }

  const int status = QGuiApplication::exec();
  // Renders still running finish, and the pool's threads end (with their
  // per-thread library state) before the screen and the library go.
  QThreadPool::globalInstance()->waitForDone();
  return status;
}
