// Where the desktop window opens: where the person left it (its size and
// place, kept in the user defaults), else 1100 × 800 in the middle of the
// screen; never larger than the screen's free area, never off it.
#pragma once

#include <QRect>

#include <optional>

namespace vortana {

class UserDefaults;

inline constexpr int kFirstWindowWidth = 1100;
inline constexpr int kFirstWindowHeight = 800;
inline constexpr int kSmallestWindowWidth = 360;
inline constexpr int kSmallestWindowHeight = 480;

// The window's place for a saved place (if any) on a screen whose free area
// is `available`.
QRect placeWindow(const std::optional<QRect>& saved, const QRect& available);

std::optional<QRect> savedWindowGeometry(const UserDefaults& defaults);
void saveWindowGeometry(UserDefaults& defaults, const QRect& geometry);

}  // namespace vortana
