/*
 * Registers the C++ side with the QML module "Vortana" 1.0. Most controller types are uncreatable:
 * views may name them and their enums but cannot construct them. ViewfinderView is the one type
 * views create themselves, and Theme comes from a QML file. registerViewSingletons exposes
 * existing objects by address; the engine does not own them, so they must outlive it, and both
 * functions must run before any QML that uses these names is loaded.
 */
#include "ui/app/ViewTypes.h"

#include <QQmlEngine>
#include <QUrl>

#include "ui/app/DeviceMenu.h"
#include "ui/app/Navigator.h"
#include "ui/camera/ViewfinderController.h"
#include "ui/camera/ViewfinderView.h"
#include "ui/edit/FilterEditViewController.h"
#include "ui/main/PhotoCell.h"
#include "ui/main/ViewController.h"
#include "ui/platform/AlertModel.h"
#include "ui/platform/ProgressHUD.h"
#include "ui/platform/ViewValue.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/settings/StoreSheet.h"

namespace vortana {
namespace {
constexpr const char* kModule = "Vortana";
// The reason QML reports if a view tries to create one of the uncreatable types.
const QString kMadeInCpp = QStringLiteral("made by the application, not by views");
}  // namespace

void registerViewTypes() {
  qmlRegisterUncreatableType<ViewController>(kModule, 1, 0, "MainScreenController", kMadeInCpp);
  qmlRegisterUncreatableType<ViewfinderController>(kModule, 1, 0, "ViewfinderController", kMadeInCpp);
  // Registered as creatable, so views can declare a ViewfinderView item themselves.
  qmlRegisterType<ViewfinderView>(kModule, 1, 0, "ViewfinderView");
  qmlRegisterUncreatableType<FilterEditViewController>(kModule, 1, 0, "EditScreenController", kMadeInCpp);
  qmlRegisterUncreatableType<SettingsViewController>(kModule, 1, 0, "SettingsScreenController", kMadeInCpp);
  qmlRegisterUncreatableType<StoreSheet>(kModule, 1, 0, "StoreSheet", kMadeInCpp);
  qmlRegisterUncreatableType<PhotoCell>(kModule, 1, 0, "PhotoCell", kMadeInCpp);
  qmlRegisterUncreatableType<ProgressHUD>(kModule, 1, 0, "ProgressHUDState", kMadeInCpp);
  qmlRegisterUncreatableType<AlertModel>(kModule, 1, 0, "AlertModel", kMadeInCpp);
  qmlRegisterUncreatableType<ViewValue>(kModule, 1, 0, "ViewValue", kMadeInCpp);
  // Every import of the module shares one Theme instance, loaded from the resource file.
  qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/Theme.qml")), kModule, 1, 0, "Theme");
}

void registerViewSingletons(ViewController& mainScreen, Navigator& navigator, DeviceMenu& device, AlertModel& rateAlert,
                            ViewfinderController& viewfinder) {
  qmlRegisterSingletonInstance(kModule, 1, 0, "MainController", &mainScreen);
  qmlRegisterSingletonInstance(kModule, 1, 0, "Navigator", &navigator);
  qmlRegisterSingletonInstance(kModule, 1, 0, "Device", &device);
  qmlRegisterSingletonInstance(kModule, 1, 0, "RateAlert", &rateAlert);
  qmlRegisterSingletonInstance(kModule, 1, 0, "Viewfinder", &viewfinder);
}

}  // namespace vortana
