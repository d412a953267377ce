/*
 * Tests the pure rules behind the library screen: fixed spacing tables looked up by screen size
 * and orientation, a grid computed for any width, the smart-album order, which album row is
 * highlighted, thumbnail request sizes, and the GIF, footer and scroll-button choices. Each rule
 * is called directly with plain values, so no view or photo library is needed.
 */
#include "ui/main/LibraryRules.h"
#include "ui/main/SpacingCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace vortana {
namespace {

using photos::CollectionSubtype;
using O = InterfaceOrientation;

TEST(SpacingCell, EveryRowOfBothTablesAndZeroOutsideThem) {
  struct Case {
    double width, height;
    O orientation;
    double item, line, itemLayer, lineLayer;
  };
  // Rows give width, height, orientation, then the four expected values; a zero column means the
  // table has no value for that screen, as the last five rows and the 834 and 1024 portrait layer
  // columns show.
  const Case cases[] = {
      {320, 568, O::Portrait, 78.5, 2, 156, 4},
      {375, 667, O::Portrait, 93, 1, 123, 4},
      {414, 736, O::Portrait, 103, 0.67, 103, 1},
      {768, 1024, O::Portrait, 153, 1, 185, 9},
      {834, 1112, O::Portrait, 166, 1, 0, 0},
      {1024, 1366, O::Portrait, 169, 2, 0, 0},
      {320, 480, O::LandscapeLeft, 118, 4, 157, 4},
      {320, 568, O::LandscapeRight, 110, 4, 138, 4},
      {375, 667, O::LandscapeLeft, 93, 3, 130, 4},
      {414, 736, O::LandscapeRight, 103, 1.8, 103, 1},
      {768, 1024, O::LandscapeLeft, 142, 5, 197, 9},
      // Unlisted sizes, upside down and unknown orientation.
      {375, 812, O::LandscapeLeft, 0, 0, 0, 0},
      {400, 700, O::Portrait, 0, 0, 0, 0},
      {375, 667, O::PortraitUpsideDown, 0, 0, 0, 0},
      {375, 667, O::Unknown, 0, 0, 0, 0},
      {834, 1112, O::LandscapeLeft, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ScreenMetrics screen{c.width, c.height, c.orientation};
    // Labels each failure with the screen size and the orientation's numeric value, since one loop
    // covers every row.
    const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " o" +
                              std::to_string(static_cast<int>(c.orientation));
    EXPECT_EQ(spacingCell::cellItemSize(screen), c.item) << where;
    EXPECT_EQ(spacingCell::minimumLineValue(screen), c.line) << where;
    EXPECT_EQ(spacingCell::cellItemSizeLayer(screen), c.itemLayer) << where;
    EXPECT_EQ(spacingCell::minimumLineValueLayer(screen), c.lineLayer) << where;
  }
}

// Every screen gets a grid: listed ones their table row exactly, any other
// width whole columns at the nearest row's spacing, filling the width.
TEST(SpacingCell, GridMetricsFillAnyWidth) {
  // On a listed screen, gridMetrics must give back exactly the table's item size and line spacing.
  for (const auto& [width, height, orientation] :
       {std::tuple{414.0, 736.0, O::Portrait}, {768.0, 1024.0, O::LandscapeLeft}, {1024.0, 1366.0, O::Portrait}}) {
    const ScreenMetrics screen{width, height, orientation};
    EXPECT_EQ(spacingCell::gridMetrics(screen).item, spacingCell::cellItemSize(screen));
    EXPECT_EQ(spacingCell::gridMetrics(screen).line, spacingCell::minimumLineValue(screen));
  }
  struct Case {
    double width, height;
    O orientation;
    double line;  // the nearest row's
    int columns;
  };
  const Case cases[] = {
      {375, 812, O::LandscapeLeft, 1.8, 8},     // the 812-point phone turned: 812 wide
      {400, 700, O::Portrait, 0.67, 4},         // between two phones
      {1100, 800, O::Portrait, 2, 6},           // a desktop window
      {2560, 1400, O::Portrait, 2, 15},         // a large one
      {375, 667, O::PortraitUpsideDown, 1, 4},  // read as portrait
      {200, 300, O::Portrait, 2, 2},            // narrower than any device
  };
  for (const Case& c : cases) {
    const auto metrics = spacingCell::gridMetrics({c.width, c.height, c.orientation});
    // Only LandscapeLeft cases are turned here, so the shown width is then the height: 375x812 is
    // laid out across 812 points.
    const double across = c.orientation == O::LandscapeLeft ? c.height : c.width;  // the width as shown
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(metrics.line, c.line);
    EXPECT_GT(metrics.item, 0);
    // The columns and their gaps must fill the width: for 2560 wide with spacing 2 and 15 columns,
    // item + 2 = 2560 / 15, so item is about 168.67.
    EXPECT_NEAR(c.columns * (metrics.item + metrics.line), across, 1e-9);
    // Rounding the width over one column's share must give the expected whole count: 812 / (99.7 +
    // 1.8) = 8.
    EXPECT_EQ(std::lround(across / (metrics.item + metrics.line)), c.columns);
  }
}

TEST(LibraryRules, SmartAlbumOrderWithAndWithoutDepthEffect) {
  const std::vector<CollectionSubtype> six = {
      CollectionSubtype::SmartAlbumUserLibrary, CollectionSubtype::SmartAlbumRecentlyAdded,
      CollectionSubtype::SmartAlbumFavorites,   CollectionSubtype::SmartAlbumSelfPortraits,
      CollectionSubtype::SmartAlbumScreenshots, CollectionSubtype::SmartAlbumGeneric};
  EXPECT_EQ(assetCollectionSubtypes("9.3"), six);
  EXPECT_EQ(assetCollectionSubtypes("10"), six);
  auto seven = six;
  // The depth-effect album goes at index 4, just before screenshots; "10.0" and later get it,
  // while "9.3" and a bare "10" keep six.
  seven.insert(seven.begin() + 4, CollectionSubtype::SmartAlbumDepthEffect);
  EXPECT_EQ(assetCollectionSubtypes("10.0"), seven);
  EXPECT_EQ(assetCollectionSubtypes("17.0"), seven);
}

TEST(LibraryRules, HighlightFollowsThePickOrTheFirstSmartAlbum) {
  photos::Collection library{"lib", "Recents", photos::CollectionType::SmartAlbum,
                             CollectionSubtype::SmartAlbumUserLibrary, ""};
  photos::Collection holidays{"hol", "Holidays", photos::CollectionType::Album, CollectionSubtype::AlbumRegular,
                              "Holidays"};
  EXPECT_TRUE(isCurrentAlbumRow(std::nullopt, 0, 0, library));
  EXPECT_FALSE(isCurrentAlbumRow(std::nullopt, 1, 0, holidays));
  EXPECT_FALSE(isCurrentAlbumRow(holidays, 0, 0, library));
  // With a pick, the highlighted row is the one whose collection equals the pick, whatever its
  // section and row; without one, only section 0, row 0 is highlighted.
  EXPECT_TRUE(isCurrentAlbumRow(holidays, 1, 3, holidays));  // wherever the rebuilt list puts it
}

TEST(LibraryRules, ThumbnailTargets) {
  struct Case {
    int pixelWidth, pixelHeight, subtypes;
    double scale;
    double width, height;
  };
  // Cell 103x103: a large picture asks for the cell times the scale, capped at 2 (206); a picture
  // smaller than that asks for 90% of its own size (150x100 gives 135x90); a panorama alone asks
  // up to 500, but any extra subtype bit makes it a regular picture.
  const Case cases[] = {
      {4032, 3024, 0, 3, 206, 206},  // scale capped at 2
      {4032, 3024, 0, 1, 103, 103},
      {150, 100, 0, 2, 135, 90},  // smaller than the cell: 90 % of its own size
      {12000, 2000, photos::kMediaSubtypePanorama, 2, 500, 500},
      {12000, 2000, photos::kMediaSubtypePanorama | 2, 2, 206, 206},  // not only a panorama
      {400, 100, photos::kMediaSubtypePanorama, 2, 360, 90},          // panorama narrower than 500
  };
  for (const Case& c : cases) {
    photos::Asset asset;
    asset.pixelWidth = c.pixelWidth;
    asset.pixelHeight = c.pixelHeight;
    asset.mediaSubtypes = c.subtypes;
    const TargetSize t = gridThumbnailTarget(asset, 103, 103, c.scale);
    EXPECT_DOUBLE_EQ(t.width, c.width) << c.pixelWidth << " " << c.subtypes;
    EXPECT_DOUBLE_EQ(t.height, c.height) << c.pixelWidth << " " << c.subtypes;
  }
}

TEST(LibraryRules, GifVersionFooterAndScrollButton) {
  photos::Asset gif;
  gif.uniformTypeIdentifier = "com.compuserve.gif";
  photos::Asset jpeg;
  jpeg.uniformTypeIdentifier = "public.jpeg";
  // A GIF is requested as its original data, any other type as its current version.
  EXPECT_EQ(imageDataVersion(gif), photos::ImageVersion::Original);
  EXPECT_EQ(imageDataVersion(jpeg), photos::ImageVersion::Current);

  const photos::Collection recents{"lib", "Recents", photos::CollectionType::SmartAlbum,
                                   CollectionSubtype::SmartAlbumUserLibrary, ""};
  const photos::Collection trip{"trip", "Trip", photos::CollectionType::Album, CollectionSubtype::AlbumRegular, "Trip"};
  // With no pick the footer shows the first collection's title; with no collections it shows
  // nothing.
  EXPECT_EQ(footerText(std::nullopt, {recents}), "Recents");
  EXPECT_EQ(footerText(trip, {recents}), "Trip");
  EXPECT_FALSE(footerText(std::nullopt, {}).has_value());

  // A 667-point view: shown while more than 2001 points lie below the view.
  EXPECT_TRUE(scrollButtonVisible(false, 667, 5000, 2998));
  EXPECT_FALSE(scrollButtonVisible(true, 667, 5000, 2999));
  // When the content is no taller than the view, the button keeps whatever state it was given.
  EXPECT_FALSE(scrollButtonVisible(false, 667, 667, 0));  // short content keeps the state
  EXPECT_TRUE(scrollButtonVisible(true, 667, 600, 0));
}

}  // namespace
}  // namespace vortana
