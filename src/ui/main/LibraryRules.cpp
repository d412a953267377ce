/*
 * Stateless decisions for the main screen: each function takes plain values or photo-library types
 * and returns what the album list, grid or footer should use.
 */
#include "ui/main/LibraryRules.h"

#include <algorithm>

#include "platform/foundation/VersionCompare.h"

namespace vortana {

using photos::CollectionSubtype;

std::vector<CollectionSubtype> assetCollectionSubtypes(const std::string& systemVersion) {
  std::vector<CollectionSubtype> subtypes = {
      CollectionSubtype::SmartAlbumUserLibrary, CollectionSubtype::SmartAlbumRecentlyAdded,
      CollectionSubtype::SmartAlbumFavorites,   CollectionSubtype::SmartAlbumSelfPortraits,
      CollectionSubtype::SmartAlbumScreenshots, CollectionSubtype::SmartAlbumGeneric};
  // Index 4 puts depth effect right after self-portraits; for example, version "11" orders after
  // "10" and yields seven subtypes, while "10" itself keeps six.
  if (compareNumeric(systemVersion, "10") > 0)
    subtypes.insert(subtypes.begin() + 4, CollectionSubtype::SmartAlbumDepthEffect);
  return subtypes;
}

bool isCurrentAlbumRow(const std::optional<photos::Collection>& checkCollection, int section, int row,
                       const photos::Collection& rowCollection) {
  // Once an album is picked, only the identifier matters and section and row are ignored.
  if (checkCollection) return checkCollection->localIdentifier == rowCollection.localIdentifier;
  return section == 0 && row == 0;
}

TargetSize gridThumbnailTarget(const photos::Asset& asset, double cellWidth, double cellHeight, double screenScale) {
  // The scale is capped at 2, so a 3× screen with a 100×100 cell asks for 200×200.
  const double s = std::min(screenScale, 2.0);
  TargetSize target{s * cellWidth, s * cellHeight};
  if (asset.mediaType == photos::MediaType::Image && asset.mediaSubtypes == photos::kMediaSubtypePanorama)
    target = {s * 250, s * 250};
  // Only width is compared: a 180-pixel-wide picture against a 200 target asks for 162 wide and
  // 0.9 of its height.
  if (target.width >= asset.pixelWidth) target = {asset.pixelWidth * 0.9, asset.pixelHeight * 0.9};
  return target;
}

photos::ImageVersion imageDataVersion(const photos::Asset& asset) {
  return asset.uniformTypeIdentifier == "com.compuserve.gif" ? photos::ImageVersion::Original
                                                             : photos::ImageVersion::Current;
}

std::optional<std::string> footerText(const std::optional<photos::Collection>& checkCollection,
                                      const std::vector<photos::Collection>& smartArr) {
  if (checkCollection) return checkCollection->localizedTitle;
  if (!smartArr.empty()) return smartArr.front().localizedTitle;
  return std::nullopt;
}

bool scrollButtonVisible(bool current, double viewHeight, double contentHeight, double offsetY) {
  if (contentHeight <= viewHeight) return current;
  // For example, content 3000 and view 800 keep it shown while the offset is below 600.
  return offsetY < contentHeight - 3 * viewHeight;
}

}  // namespace vortana
