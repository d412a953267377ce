// The grid's layout metrics: square item side and line spacing in points,
// keyed by the screen's size fixed to portrait and by the interface
// orientation. Portrait keys on the portrait width, landscape on the
// portrait height; an unlisted size, upside down or an unknown orientation
// give 0.
#pragma once

namespace vortana {

enum class InterfaceOrientation : int {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
};

// The screen as the metrics read it.
struct ScreenMetrics {
  double portraitWidth;
  double portraitHeight;
  InterfaceOrientation orientation;
};

namespace spacingCell {

// The pair the grid uses.
double cellItemSize(const ScreenMetrics& screen);
double minimumLineValue(const ScreenMetrics& screen);
// A second pair, kept for layouts that want larger cells.
double cellItemSizeLayer(const ScreenMetrics& screen);
double minimumLineValueLayer(const ScreenMetrics& screen);

}  // namespace spacingCell
}  // namespace vortana
