/*
 * Gives the grid's square item side and line spacing from fixed tables. The tables come in two
 * sets, each with a portrait and a landscape table. A size is matched exactly on one key: the
 * portrait width in portrait, the portrait height in either landscape. Only gridMetrics also
 * handles sizes the tables lack, by taking the nearest row and deriving an item side that fills
 * the width with whole columns.
 */
#include "ui/main/SpacingCell.h"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <span>

namespace vortana::spacingCell {
namespace {

// key is the screen dimension matched, item the cell side and line the spacing between cells.
struct Row {
  double key, item, line;
};

const Row kPortrait[] = {{320, 78.5, 2}, {375, 93, 1}, {414, 103, 0.67}, {768, 153, 1}, {834, 166, 1}, {1024, 169, 2}};
const Row kLandscape[] = {{480, 118, 4}, {568, 110, 4}, {667, 93, 3}, {736, 103, 1.8}, {1024, 142, 5}};
const Row kPortraitLayer[] = {{320, 156, 4}, {375, 123, 4}, {414, 103, 1}, {768, 185, 9}};
const Row kLandscapeLayer[] = {{480, 157, 4}, {568, 138, 4}, {667, 130, 4}, {736, 103, 1}, {1024, 197, 9}};

// Returns a pointer into a static table, or nullptr when nothing matches. The match is exact
// double equality, so 375.5 does not match a 375 key. Upside down and unknown orientations always
// give nullptr.
template <std::size_t P, std::size_t L>
const Row* lookup(const ScreenMetrics& screen, const Row (&portrait)[P], const Row (&landscape)[L]) {
  switch (screen.orientation) {
    case InterfaceOrientation::Portrait:
      for (const Row& row : portrait)
        if (row.key == screen.portraitWidth) return &row;
      return nullptr;
    case InterfaceOrientation::LandscapeLeft:
    case InterfaceOrientation::LandscapeRight:
      for (const Row& row : landscape)
        if (row.key == screen.portraitHeight) return &row;
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

double cellItemSize(const ScreenMetrics& screen) {
  const Row* row = lookup(screen, kPortrait, kLandscape);
  return row != nullptr ? row->item : 0;
}

double minimumLineValue(const ScreenMetrics& screen) {
  const Row* row = lookup(screen, kPortrait, kLandscape);
  return row != nullptr ? row->line : 0;
}

GridMetrics gridMetrics(const ScreenMetrics& screen) {
  if (const Row* listed = lookup(screen, kPortrait, kLandscape)) return {listed->item, listed->line};
  const bool landscape = screen.orientation == InterfaceOrientation::LandscapeLeft ||
                         screen.orientation == InterfaceOrientation::LandscapeRight;
  const double width = landscape ? screen.portraitHeight : screen.portraitWidth;
  // Zero, negative and NaN widths all fail this test and give {0, 0}.
  if (!(width > 0)) return {0, 0};
  const Row* nearest = nullptr;
  // Ties keep the earlier row, because the comparison is strict.
  for (const Row& row : landscape ? std::span<const Row>(kLandscape) : std::span<const Row>(kPortrait))
    if (nearest == nullptr || std::abs(row.key - width) < std::abs(nearest->key - width)) nearest = &row;
  // Whole columns of about the nearest row's cell; the view counts
  // floor(width / item) columns, which is `columns` for this item side.
  const double columns = std::max(1.0, std::round(width / (nearest->item + nearest->line)));
  return {std::max(1.0, width / columns - nearest->line), nearest->line};
}

double cellItemSizeLayer(const ScreenMetrics& screen) {
  const Row* row = lookup(screen, kPortraitLayer, kLandscapeLayer);
  return row != nullptr ? row->item : 0;
}

double minimumLineValueLayer(const ScreenMetrics& screen) {
  const Row* row = lookup(screen, kPortraitLayer, kLandscapeLayer);
  return row != nullptr ? row->line : 0;
}

}  // namespace vortana::spacingCell
