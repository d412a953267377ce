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
// The grid's item side and line spacing for any screen: the table's row
// where the screen is listed; for any other size (a desktop window, a
// device the tables do not know) the nearest row's line spacing, with the
// item side that fills the width with whole columns at that spacing.
// Upside down and unknown orientations read as portrait.
struct GridMetrics {
  double item;
  double line;
};
GridMetrics gridMetrics(const ScreenMetrics& screen);

// A second pair, kept for layouts that want larger cells.
double cellItemSizeLayer(const ScreenMetrics& screen);
double minimumLineValueLayer(const ScreenMetrics& screen);

}  // namespace spacingCell
}  // namespace vortana
