// The main screen's rules that need no screen: which smart albums the list
// shows, which row is highlighted, what size a grid thumbnail is asked for,
// which version of a picture is opened, the footer's text and when the
// scroll-to-end button shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/photos/ImageManager.h"
#include "platform/photos/PhotoTypes.h"

namespace vortana {

// The smart-album subtypes of the album list, in order: the depth-effect
// albums (212) come between self-portraits and screenshots when the system
// version orders after "10".
std::vector<photos::CollectionSubtype> assetCollectionSubtypes(const std::string& systemVersion);

// A row shows the current album: the picked one, or before any pick the
// first row of the smart albums (the user library).
bool isCurrentAlbumRow(const std::optional<photos::Collection>& checkCollection, int section, int row,
                       const photos::Collection& rowCollection);

// Pixel size asked of the image manager for a grid cell: the cell at the
// screen's scale (at most 2), a panorama as a 250-point square, and 90 % of
// the picture's own size when the picture is no wider than that.
struct TargetSize {
  double width, height;
};
TargetSize gridThumbnailTarget(const photos::Asset& asset, double cellWidth, double cellHeight, double screenScale);

// GIFs are opened as first added (their current version may be a still).
photos::ImageVersion imageDataVersion(const photos::Asset& asset);

// The footer's text: the picked album's title, else the first smart
// album's, else nothing (the label keeps its text).
std::optional<std::string> footerText(const std::optional<photos::Collection>& checkCollection,
                                      const std::vector<photos::Collection>& smartArr);

// The scroll-to-end button for root view height V, content height S and
// offset Y: shown while more than two screens lie below the view; kept as
// it is when the content is no taller than the view.
bool scrollButtonVisible(bool current, double viewHeight, double contentHeight, double offsetY);

}  // namespace vortana
