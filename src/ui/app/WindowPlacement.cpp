/*
 * Chooses the desktop window's rectangle from a saved place or a centred default, and stores and
 * reads that place as four integers under one user-defaults key.
 */
#include "ui/app/WindowPlacement.h"

#include <algorithm>
#include <sstream>

#include "platform/foundation/UserDefaults.h"

namespace vortana {
namespace {
const std::string kKey = "windowGeometry";
}  // namespace

QRect placeWindow(const std::optional<QRect>& saved, const QRect& available) {
  // Never below the smallest window size, even when the free area is smaller than that.
  const int maxWidth = std::max(kSmallestWindowWidth, available.width());
  const int maxHeight = std::max(kSmallestWindowHeight, available.height());
  // A saved place smaller than the minimum, or one wholly off the free area, is ignored and the
  // default is used instead.
  if (saved && saved->width() >= kSmallestWindowWidth && saved->height() >= kSmallestWindowHeight &&
      saved->intersects(available)) {
    QRect place(saved->topLeft(), QSize(std::min(saved->width(), maxWidth), std::min(saved->height(), maxHeight)));
    // Kept on the screen: moved back inside where it would hang off.
    place.moveLeft(
        std::clamp(place.left(), available.left(), std::max(available.left(), available.right() + 1 - place.width())));
    place.moveTop(
        std::clamp(place.top(), available.top(), std::max(available.top(), available.bottom() + 1 - place.height())));
    return place;
  }
  QRect place(0, 0, std::min(kFirstWindowWidth, maxWidth), std::min(kFirstWindowHeight, maxHeight));
  place.moveCenter(available.center());
  return place;
}

std::optional<QRect> savedWindowGeometry(const UserDefaults& defaults) {
  const auto text = defaults.stringForKey(kKey);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  int x = 0, y = 0, width = 0, height = 0;
  // The text "x y w h" must hold four integers; anything short of that gives no saved place.
  if (!(in >> x >> y >> width >> height)) return std::nullopt;
  return QRect(x, y, width, height);
}

void saveWindowGeometry(UserDefaults& defaults, const QRect& geometry) {
  (void)defaults.setString(kKey, std::to_string(geometry.x()) + " " + std::to_string(geometry.y()) + " " +
                                     std::to_string(geometry.width()) + " " + std::to_string(geometry.height()));
}

}  // namespace vortana
