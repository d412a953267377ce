// The device screen a window shows: its size in points, its idiom and scale,
// and what the device reports about itself. The screens' layout tables key
// on it exactly as on a device.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vortana {

enum class InterfaceIdiom : int { Phone = 0, Pad = 1 };

struct DeviceProfile {
  std::string name;  // "iphone-8-plus", as --device takes it
  std::string modelIdentifier;
  double width = 0;  // points, portrait
  double height = 0;
  InterfaceIdiom idiom = InterfaceIdiom::Phone;
  double scale = 2;
  std::string systemVersion = "17.0";
  bool landscape = false;
  bool resizable = false;  // a desktop window: its size follows the window

  // Size of the screen as shown (landscape swaps the sides).
  double screenWidth() const { return landscape ? height : width; }
  double screenHeight() const { return landscape ? width : height; }
  // The status and navigation bars above a screen's view: 64 points, 88 on
  // the 812-point phone, 32 on a phone turned sideways (no status bar).
  double topBarHeight() const {
    if (idiom == InterfaceIdiom::Phone && landscape) return 32;
    return height == 812 ? 88 : 64;
  }
  // The height of a screen's own view, below the bars.
  double viewHeight() const { return screenHeight() - topBarHeight(); }
  // A system newer than version 11, on which several screens change: the
  // safe-area insets of the grid and albums, and sharing to Instagram in
  // place of the older share buttons.
  bool systemAfter11() const;
  // The bottom safe area a newer system adds to a scroll view's own insets
  // on the 812-point phone (34 points, 21 turned): the screens' insets are
  // stated without it, and the window, which has no system to add it, adds
  // it to them so that nothing ends under the toolbar.
  double bottomSafeArea() const {
    if (idiom != InterfaceIdiom::Phone || height != 812 || !systemAfter11()) return 0;
    return landscape ? 21 : 34;
  }
};

// Phones 320 × 568, 375 × 667, 414 × 736, 375 × 812; tablets 768 × 1024,
// 834 × 1112, 1024 × 1366. The default is the 414 × 736 phone.
const std::vector<DeviceProfile>& deviceProfiles();
const DeviceProfile& defaultDeviceProfile();
// A desktop window of the given size in points: laid out as a tablet where
// it is wide enough, resizable, identified by the machine itself.
DeviceProfile desktopProfile(double width, double height);
// A profile by name, with "-landscape" appended for the turned screen.
std::optional<DeviceProfile> deviceProfileNamed(const std::string& name);

}  // namespace vortana
