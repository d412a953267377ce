// What the views see of the C++ side, under the QML module "Vortana": the
// screens' controllers and their parts as named types, so that views declare
// typed properties and name enum values instead of numbers; the objects that
// live as long as the window as singletons; and the palette as one Theme.
#pragma once

namespace vortana {

class AlertModel;
class DeviceMenu;
class Navigator;
class ViewController;
class ViewfinderController;

void registerViewTypes();
void registerViewSingletons(ViewController& mainScreen, Navigator& navigator, DeviceMenu& device,
                            AlertModel& rateAlert, ViewfinderController& viewfinder);

}  // namespace vortana
